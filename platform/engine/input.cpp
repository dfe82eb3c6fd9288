/*
 * Translates key codes to and from names through one table, and rolls the input state over between
 * frames. beginFrame has to run before the frame's press and release calls, because it clears the
 * flags they set; held keys carry over untouched.
 */
#include "platform/engine/input.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace swkit {

namespace {
// Indexed by the Key value, so the order must follow the enum. The size check below catches a
// missing name, but not two swapped ones.
constexpr std::string_view kNames[] = {
    "None",    "Backspace", "Tab",       "Return",     "Escape",     "Space",       "Delete",
    "Up",      "Down",      "Right",     "Left",       "Digit0",     "Digit1",      "Digit2",
    "Digit3",  "Digit4",    "Digit5",    "Digit6",     "Digit7",     "Digit8",      "Digit9",
    "A",       "B",         "C",         "D",          "E",          "F",           "G",
    "H",       "I",         "J",         "K",          "L",          "M",           "N",
    "O",       "P",         "Q",         "R",          "S",          "T",           "U",
    "V",       "W",         "X",         "Y",          "Z",          "F1",          "F2",
    "F3",      "F4",        "F5",        "F6",         "F7",         "F8",          "F9",
    "F10",     "F11",       "F12",       "LeftShift",  "RightShift", "LeftControl", "RightControl",
    "LeftAlt", "RightAlt",  "MouseLeft", "MouseRight", "MouseMiddle"};
static_assert(std::size(kNames) == static_cast<size_t>(Key::Count), "one name per key code");

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char above 127 can be, hence
           // the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::string_view keyName(Key k) {
  auto i = static_cast<size_t>(k);
  return i < std::size(kNames) ? kNames[i] : "None";
}

std::optional<Key> keyFromName(std::string_view name) {
  // Starts at 1, so "None" yields nullopt rather than Key::None.
  for (size_t i = 1; i < std::size(kNames); ++i)
    if (equalNoCase(kNames[i], name)) return static_cast<Key>(i);
  return std::nullopt;
}

bool Input::anyHeld() const {
  return std::any_of(held_.begin(), held_.end(), [](bool b) { return b; });
}

void Input::beginFrame() {
  down_.fill(false);
  up_.fill(false);
  // Touches that ended last frame are gone; the others stand still until moved.
  std::erase_if(touches,
                [](const Touch& t) { return t.phase == TouchPhase::End || t.phase == TouchPhase::Cancel; });
  // Runs after the erase: an ended touch set to Hold first would never be removed.
  for (Touch& t : touches) {
    t.phase = TouchPhase::Hold;
    t.delta = Vector2(0);
  }
}

}  // namespace swkit
