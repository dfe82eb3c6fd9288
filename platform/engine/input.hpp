#pragma once
// Pointer, touch and key input, set each frame from the scene's input timeline.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine/math.hpp"

namespace swkit {

/// Keys by code. Mouse buttons are keys too (Mouse0..Mouse2), as engines usually list them.
enum class KeyCode : uint16_t {
  None = 0,
  Backspace, Tab, Return, Escape, Space, Delete,
  UpArrow, DownArrow, RightArrow, LeftArrow,
  Alpha0, Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt,
  Mouse0, Mouse1, Mouse2,
  Count
};

/// The key's name as scene files and listings spell it ("Space", "A", "Mouse0").
std::string_view keyName(KeyCode k);
/// The key of a name (case-insensitive; "mouse0" works too), if there is one.
std::optional<KeyCode> keyFromName(std::string_view name);

enum class TouchPhase : uint8_t { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
  int fingerId = 0;
  Vector2 position{0};
  Vector2 deltaPosition{0};
  TouchPhase phase = TouchPhase::Began;
};

/// The input state of the current frame.
class Input {
 public:
  /// Pointer position in screen pixels (origin bottom-left); z is always 0.
  Vector3 mousePosition{0};
  /// Touches in order, touch 0 first.
  std::vector<Touch> touches;

  bool getKey(KeyCode k) const { return held_[index(k)]; }
  bool getKeyDown(KeyCode k) const { return down_[index(k)]; }
  bool getKeyUp(KeyCode k) const { return up_[index(k)]; }
  /// Mouse buttons by index 0..2.
  bool getMouseButton(int b) const { return validButton(b) && getKey(button(b)); }
  bool getMouseButtonDown(int b) const { return validButton(b) && getKeyDown(button(b)); }
  bool getMouseButtonUp(int b) const { return validButton(b) && getKeyUp(button(b)); }
  int touchCount() const { return static_cast<int>(touches.size()); }
  const Touch& getTouch(int i) const { return touches.at(static_cast<size_t>(i)); }
  bool anyKey() const;

  /// Timeline operations.
  void press(KeyCode k) {
    if (!held_[index(k)]) down_[index(k)] = true;
    held_[index(k)] = true;
  }
  void release(KeyCode k) {
    if (held_[index(k)]) up_[index(k)] = true;
    held_[index(k)] = false;
  }
  /// Clears the this-frame flags and advances touch phases; called at the start of a frame.
  void beginFrame();

 private:
  static size_t index(KeyCode k) { return static_cast<size_t>(k) < kCount ? static_cast<size_t>(k) : 0; }
  static bool validButton(int b) { return b >= 0 && b <= 2; }
  static KeyCode button(int b) { return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + b); }
  static constexpr size_t kCount = static_cast<size_t>(KeyCode::Count);
  std::array<bool, kCount> held_{};
  std::array<bool, kCount> down_{};
  std::array<bool, kCount> up_{};
};

/// Simulated time; nothing reads the wall clock.
struct Time {
  float time = 0;             ///< seconds since the first frame
  float deltaTime = 0;        ///< seconds of the current frame
  float smoothDeltaTime = 0;  ///< smoothed deltaTime
  float fixedDeltaTime = 0.02f;  ///< length of a fixed step
  float fixedTime = 0;        ///< time of the last fixed step
  int frameCount = 0;         ///< frames started so far (the first frame is 1)
  bool inFixedStep = false;   ///< true while fixed steps run
};

/// Screen size in pixels.
struct Screen {
  int width = 1920;
  int height = 1080;
  float dpi = 160;
};

}  // namespace swkit
