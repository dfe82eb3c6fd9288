#pragma once
// Morphs: a bank of named channels, each blending the mesh towards its morph targets by a
// percentage.
//
//   { "type": "PlicoMorph", "chanBank": [ { "name": "Smile", "Percent": 0 }, { "name": "Blink" } ] }

#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

class DeformPass;

/// One channel of a morph bank.
struct PlicoMorphChan {
  std::string name;   ///< channel name
  float Percent = 0;  ///< blend towards the channel's target, percent (100: the target shape; not clamped)
  std::vector<Vector3> target;  ///< the fully morphed shape, one position per mesh vertex (empty: none)
};

/// The channel operations of every morph kind.
class PlicoMorphBase : public Component {
public:
  std::vector<PlicoMorphChan> chanBank;  ///< channels in bank order, applied in that order

  /// The first channel in bank order whose name equals `name` exactly; nullptr when none does.
  PlicoMorphChan* GetChannel(std::string_view name);
  /// The percent of the channel at position `i`; 0 when `i` is outside the bank.
  float GetPercent(int i) const;
  /// Stores `percent` unchanged in the channel at position `i`; a position outside the bank is ignored.
  void SetPercent(int i, float percent);

  /// Moves the points towards each channel's target by its percent, in bank order.
  void deform(DeformPass& pass);

protected:
  template <class T>
  static void describeMorph(Describe<T>& d) {
    d.field("chanBank", &PlicoMorphBase::chanBank).tooltip("Channels in bank order");
  }
};

class PlicoMorph final : public PlicoMorphBase {
public:
  static constexpr const char* kTypeName = "PlicoMorph";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<PlicoMorph>& d);
};

template <>
struct FieldTraits<PlicoMorphChan> {
  static std::string_view kind() { return "PlicoMorphChan"; }
  static void load(PlicoMorphChan& ch, const Json& j, LoadContext& c);
  /// The target is written only when there is one.
  static Json dump(const PlicoMorphChan& ch);
};

}  // namespace swkit
