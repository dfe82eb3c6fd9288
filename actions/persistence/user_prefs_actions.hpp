#pragma once
// The typed preference actions: store state-machine values of richer kinds in the device
// preference store under keys of the designer's choice, and read them back into variables.
// Floats, integers and texts are plain entries; booleans, vectors, rectangles, quaternions and
// colours go through UserPrefsX.

#include <string>
#include <vector>

#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"
#include "platform/fsm/slots.hpp"

namespace swkit {

/// The kind's name in messages: "Float", "Material", "SceneObject"...
std::string_view varKindTitle(VarKind k);

/// Writes each key and value pair into the preference store, then finishes.
class UserPrefxSetValue final : public StateAction {
public:
  static constexpr const char* kTypeName = "UserPrefxSetValue";
  std::vector<StringVar> keys;  ///< preference keys (case-sensitive), paired with values by index
  std::vector<AnyVar> values;   ///< the value to store under each key

  void reset() override;
  void enter() override;
  /// The editor's check: "UserPrefsx does not support " + kind for the first unsupported pair,
  /// else the empty text.
  std::string ErrorCheck() const;
  static void describe(Describe<UserPrefxSetValue>& d);
};

/// Reads each key from the preference store into the variable the paired value names, then
/// finishes.
class UserPrefsxGetValue final : public StateAction {
public:
  static constexpr const char* kTypeName = "UserPrefsxGetValue";
  std::vector<StringVar> keys;  ///< preference keys (case-sensitive), paired with values by index
  std::vector<AnyVar> values;   ///< the kind to read and the variable that receives it

  void reset() override;
  void enter() override;
  std::string ErrorCheck() const;
  static void describe(Describe<UserPrefsxGetValue>& d);
};

}  // namespace swkit
