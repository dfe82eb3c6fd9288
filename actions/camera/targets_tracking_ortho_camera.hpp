#pragma once
// TargetsTrackingOrthoCamera: keeps a group of objects framed by an orthographic camera.

#include <vector>

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

/// The pass that tracks: the every-frame pass or the pass after the frame's updates.
enum class updateType : int { Update = 0, LateUpdate = 1 };

template <>
struct EnumNames<updateType> {
  static constexpr const char* kName = "updateType";
  static constexpr std::pair<const char*, int> items[] = {{"Update", 0}, {"LateUpdate", 1}};
};

/// Each tracking step boxes the targets' world x and y, pads the box, centres the camera on it
/// (keeping the camera's z) and eases the orthographic size toward the size that fits the box.
class TargetsTrackingOrthoCamera final : public StateAction {
public:
  static constexpr const char* kTypeName = "TargetsTrackingOrthoCamera";
  static constexpr const char* kNotOrthographic =
      "<color=#6B8E23ff> You need a orthographic camera.Please review!</color>";
  static constexpr const char* kNoTarget =
      "<color=#6B8E23ff> You always need one target or you will get problems!</color>";

  SceneObjectVar target;                ///< object carrying the orthographic camera
  FloatVar orthoSizeMin;                ///< lower clamp of the orthographic size
  FloatVar orthoSizeMax;                ///< upper clamp of the orthographic size
  FloatVar boundingBoxPadding;          ///< world units added on every side of the targets' box
  FloatVar zoomSpeed;                   ///< rate of the size easing, per second of smoothed frame time
  std::vector<SceneObjectVar> targets;  ///< tracked objects, in order
  BoolVar useTag;                       ///< tag mode (raised by the tag lookup)
  StringVar tag;                        ///< tag whose objects are tracked when targets is empty
  updateType updateTypeSelect = updateType::Update;  ///< pass that tracks
  BoolVar everyFrame;                                ///< keep tracking while the state is active

  /// The padded box of one step.
  struct Bounds {
    float left, right, bottom, top;
    float width() const { return right - left; }
    float height() const { return top - bottom; }
    Vector2 centre() const { return {(left + right) / 2, (bottom + top) / 2}; }
    Vector3 topRight() const { return {right, top, 0}; }
  };

  void reset() override;
  void init() override;
  void enter() override;
  void update() override;
  void lateUpdate() override;

  Bounds CalculateBounds();
  Vector3 CalculateCameraPosition(const Bounds& box) const;
  float CalculateCameraPosAndSize(const Bounds& box) const;
  /// The no-target notice: logs it and finishes.
  void goDebug();

  static void describe(Describe<TargetsTrackingOrthoCamera>& d);

  // ---- state ---------------------------------------------------------------------------------
  Ref<Camera> _camera;                           ///< the target's camera, resolved on entry
  float minX = 0, maxX = 0, minY = 0, maxY = 0;  ///< running extremes of the current step
  std::vector<Ref<SceneObject>> players;         ///< objects found by the last tag lookup
  Vector3 tempPlayer{0};                         ///< position being folded into the extremes

private:
  void trackingStep();
  void fold(const SceneObject& o);
  /// Every active object carrying `t` into players, each folded into the extremes.
  void lookUpTag(std::string_view t);
  Engine::TagCursor tagCursor_;  ///< the tag's group, kept between steps
};

}  // namespace swkit
