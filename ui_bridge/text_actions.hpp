#pragma once
// Two general text actions: a colour from its name, and the event of the first matching text.

#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine/math.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

/// Sets a colour variable from a colour name ("red", "Grey"...), or from a default.
class ColorFromString final : public StateAction {
public:
  static constexpr const char* kTypeName = "ColorFromString";
  StringVar ColorString;    ///< colour name
  ColorVar color;           ///< receives the colour
  ColorVar DefaultColor;    ///< used when the name is not known
  bool everyFrame = false;  ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;

  /// The colour of a name, compared after lower-casing; none for an unknown name.
  static std::optional<Color> colorOfName(std::string_view name);

  static void describe(Describe<ColorFromString>& d);

private:
  void DoColorFromString();
};

/// Compares a text with a list of texts and sends the event of the first match.
class StringCompareMulti final : public StateAction {
public:
  static constexpr const char* kTypeName = "StringCompareMulti";
  StringVar StringVariable;               ///< text to compare
  std::vector<StringVar> CompareTos;      ///< candidate texts, in order
  std::vector<StateEvent> CompareEvents;  ///< event of the candidate in the same row
  StateEvent NoMatchEvent;                ///< sent when nothing matches
  BoolVar CaseSensitive;                  ///< compare with case
  bool everyFrame = false;                ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<StringCompareMulti>& d);

private:
  void DoCompare();
};

namespace detail {
/// Equality of two texts, with case or after lower-casing both.
bool textEquals(std::string_view a, std::string_view b, bool caseSensitive);
}  // namespace detail

}  // namespace swkit
