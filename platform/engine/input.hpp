#pragma once
// Pointer, touch and key input, set each frame from the scene's input timeline.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine/math.hpp"

namespace swkit {

/// Keys. The three mouse buttons are keys too, so a key gate and a button share one table.
enum class Key : uint16_t {
  None = 0,
  Backspace,
  Tab,
  Return,
  Escape,
  Space,
  Delete,
  Up,
  Down,
  Right,
  Left,
  Digit0,
  Digit1,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9,
  A,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  LeftShift,
  RightShift,
  LeftControl,
  RightControl,
  LeftAlt,
  RightAlt,
  MouseLeft,
  MouseRight,
  MouseMiddle,
  Count
};

/// The key's name as scene files and listings spell it ("Space", "A", "MouseLeft").
std::string_view keyName(Key k);
/// The key of a name (case-insensitive: "mouseleft" works too), if there is one.
std::optional<Key> keyFromName(std::string_view name);

enum class TouchPhase : uint8_t { Start, Move, Hold, End, Cancel };

struct Touch {
  int id = 0;
  Vector2 position{0};
  Vector2 delta{0};
  TouchPhase phase = TouchPhase::Start;
};

/// The input state of the current frame.
class Input {
public:
  /// Pointer position in screen pixels (origin bottom-left); z is always 0.
  Vector3 pointer{0};
  /// Touches in order, touch 0 first.
  std::vector<Touch> touches;

  bool held(Key k) const { return held_[index(k)]; }
  bool pressed(Key k) const { return down_[index(k)]; }
  bool released(Key k) const { return up_[index(k)]; }
  /// Mouse buttons by index 0..2.
  bool buttonHeld(int b) const { return validButton(b) && held(button(b)); }
  bool buttonPressed(int b) const { return validButton(b) && pressed(button(b)); }
  bool buttonReleased(int b) const { return validButton(b) && released(button(b)); }
  /// Whether any key or mouse button is held.
  bool anyHeld() const;

  /// Timeline operations.
  void press(Key k) {
    if (!held_[index(k)]) down_[index(k)] = true;
    held_[index(k)] = true;
  }
  void release(Key k) {
    if (held_[index(k)]) up_[index(k)] = true;
    held_[index(k)] = false;
  }
  /// Clears the this-frame flags and advances touch phases; called at the start of a frame.
  void beginFrame();

private:
  static size_t index(Key k) { return static_cast<size_t>(k) < kCount ? static_cast<size_t>(k) : 0; }
  static bool validButton(int b) { return b >= 0 && b <= 2; }
  static Key button(int b) { return static_cast<Key>(static_cast<int>(Key::MouseLeft) + b); }
  static constexpr size_t kCount = static_cast<size_t>(Key::Count);
  std::array<bool, kCount> held_{};
  std::array<bool, kCount> down_{};
  std::array<bool, kCount> up_{};
};

/// Simulated time; nothing reads the wall clock.
struct Time {
  float elapsed = 0;         ///< seconds since the first frame
  float frameDelta = 0;      ///< seconds of the current frame
  float smoothedDelta = 0;   ///< frameDelta, smoothed over recent frames
  float fixedStep = 0.02f;   ///< length of one fixed step
  float fixedElapsed = 0;    ///< time of the last fixed step
  int frame = 0;             ///< frames started so far (the first frame is 1)
  bool inFixedStep = false;  ///< true while fixed steps run
};

/// Screen size in pixels.
struct Screen {
  int width = 1920;
  int height = 1080;
  float dpi = 160;
};

}  // namespace swkit
