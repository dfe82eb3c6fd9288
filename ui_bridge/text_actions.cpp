#include "ui_bridge/text_actions.hpp"

#include <iterator>

#include "ui_bridge/widget_action_internal.hpp"

namespace swkit {

using detail::kEveryFrame;

namespace {

struct NamedColor {
  std::string_view name;  // lower case
  Color color;
};

/// The colour names, shared by every instance; a constant, so it is built once, before any use.
constexpr NamedColor kColorNames[] = {
    {"black", {0, 0, 0, 1}},         {"white", {1, 1, 1, 1}},
    {"red", {1, 0, 0, 1}},           {"green", {0, 1, 0, 1}},
    {"blue", {0, 0, 1, 1}},          {"yellow", {1, 235.0f / 255.0f, 4.0f / 255.0f, 1}},
    {"cyan", {0, 1, 1, 1}},          {"magenta", {1, 0, 1, 1}},
    {"clear", {0, 0, 0, 0}},         {"gray", {0.5f, 0.5f, 0.5f, 1}},
    {"grey", {0.5f, 0.5f, 0.5f, 1}},
};

// Lower-casing without a culture: ASCII letters fold, every other byte (UTF-8 included) stays.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

namespace detail {
bool textEquals(std::string_view a, std::string_view b, bool caseSensitive) {
  if (a.size() != b.size()) return false;
  if (caseSensitive) return a == b;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}
}  // namespace detail

// ---- ColorFromString --------------------------------------------------------------------------

std::optional<Color> ColorFromString::colorOfName(std::string_view name) {
  for (const NamedColor& c : kColorNames)
    if (detail::textEquals(name, c.name, false)) return c.color;
  return std::nullopt;
}

void ColorFromString::reset() {
  ColorString.makeCleared();
  color.makeCleared();
  DefaultColor.makeCleared();
  everyFrame = false;
}
void ColorFromString::DoColorFromString() {
  if (ColorString.isCleared() || color.isCleared()) return;
  if (auto c = colorOfName(ColorString.value()))
    color.setValue(*c);
  else if (!DefaultColor.isCleared())
    color.setValue(DefaultColor.value());
}
void ColorFromString::enter() {
  DoColorFromString();
  if (!everyFrame) finish();
}
void ColorFromString::update() { DoColorFromString(); }
void ColorFromString::describe(Describe<ColorFromString>& d) {
  d.category("Color").description("Sets a color variable based on a string value");
  d.param("ColorString", &ColorFromString::ColorString).required().tooltip("String to read the value from");
  d.param("color", &ColorFromString::color)
      .required()
      .hint("variable")
      .output()
      .tooltip("The color variable to updated");
  // The one optional slot whose absence means something: a default left out of the stored data
  // stays cleared (it is not filled with an empty constant), so an unknown name then leaves the
  // colour as it was instead of making it transparent black.
  d.param("DefaultColor", &ColorFromString::DefaultColor)
      .tooltip("Default color to assign if no match")
      .staysClearedWhenMissing();
  d.param("everyFrame", &ColorFromString::everyFrame).tooltip(kEveryFrame);
}

// ---- StringCompareMulti -----------------------------------------------------------------------

void StringCompareMulti::reset() {
  StringVariable.makeCleared();
  CompareTos.clear();
  CompareEvents.clear();
  NoMatchEvent = {};
  // CaseSensitive keeps what it holds.
  everyFrame = false;
}
void StringCompareMulti::DoCompare() {
  if (StringVariable.isCleared()) return;
  bool caseSensitive = !CaseSensitive.isCleared() && CaseSensitive.value();
  const std::string& text = StringVariable.value();
  for (size_t i = 0; i < CompareTos.size(); ++i) {
    if (!detail::textEquals(text, CompareTos[i].value(), caseSensitive)) continue;
    // A row without an event (the lists differ in length) matches and sends nothing.
    if (i < CompareEvents.size()) sendEvent(CompareEvents[i]);
    return;
  }
  if (!NoMatchEvent.empty()) sendEvent(NoMatchEvent);
}
void StringCompareMulti::enter() {
  DoCompare();
  if (!everyFrame) finish();
}
void StringCompareMulti::update() { DoCompare(); }
void StringCompareMulti::describe(Describe<StringCompareMulti>& d) {
  d.category("String").description("Compares a string value to multiple options");
  d.param("StringVariable", &StringCompareMulti::StringVariable).required().tooltip("String to check");
  d.param("CompareTos", &StringCompareMulti::CompareTos)
      .section("Strings")
      .title("CompareTo")
      .hint("variable")
      .tooltip("String to compare to");
  d.param("CompareEvents", &StringCompareMulti::CompareEvents)
      .title("CompareEvent")
      .tooltip("Event to raise on match");
  d.param("NoMatchEvent", &StringCompareMulti::NoMatchEvent)
      .tooltip("Event to raise if no matches are found");
  d.param("CaseSensitive", &StringCompareMulti::CaseSensitive).tooltip("When true, compare strings on case");
  d.param("everyFrame", &StringCompareMulti::everyFrame).tooltip(kEveryFrame);
}

}  // namespace swkit
