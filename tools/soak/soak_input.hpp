#pragma once
// The soak scene's input: the pointer, Space, one finger and the notification machines' buttons,
// driven in the engine's input step on the schedule of kInputPeriod (soak_scene.hpp). Used by the
// soak run and the scale benchmark.

#include <cmath>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/ui/notification.hpp"
#include "tools/soak/soak_scene.hpp"

namespace swkit::soak {

/// Drives the pointer, Space, one finger and the notification machines' buttons in the engine's
/// input step, on the schedule of kInputPeriod. Touches keep their storage, so it allocates
/// nothing.
class SoakInput final : public EngineService {
public:
  explicit SoakInput(Engine& e) : EngineService(e) { e.input.touches.reserve(4); }

  /// Objects whose button notifications the machines hear.
  std::vector<Ref<SceneObject>> buttons;

  void applyInput() override {
    Input& in = engine_.input;
    const int frame = engine_.frame();
    const int phase = frame % kInputPeriod;
    const float a = static_cast<float>(frame) * 0.05f;
    const Vector2 centre(static_cast<float>(engine_.screen.width) * 0.5f,
                         static_cast<float>(engine_.screen.height) * 0.5f);
    in.pointer = Vector3(centre + Vector2(std::cos(a), std::sin(a)) * 300.0f, 0);
    if (phase == kMouseDown) in.press(Key::MouseLeft);
    if (phase == kMouseUp) {
      in.release(Key::MouseLeft);
      in.press(Key::Space);
    }
    if (phase == kMouseUp + 1) in.release(Key::Space);

    if (phase >= kTouchDown && phase < kTouchUp) {
      const Vector2 p = centre + Vector2(std::sin(a), std::cos(a)) * 200.0f;
      if (in.touches.empty()) {
        in.touches.push_back(Touch{0, p, Vector2(0), TouchPhase::Start});
      } else {
        Touch& t = in.touches.front();
        t.delta = p - t.position;
        t.position = p;
        t.phase = TouchPhase::Move;
      }
    } else if (phase == kTouchUp && !in.touches.empty()) {
      in.touches.front().phase = TouchPhase::End;
    }

    if (phase == kButtonDown || phase == kButtonUp) {
      UINotification n;
      n.kind = UINotificationKind::Press;
      n.flag = phase == kButtonDown;
      for (const Ref<SceneObject>& b : buttons)
        if (SceneObject* o = b.get()) notify(*o, n);
    }
  }
};

}  // namespace swkit::soak
