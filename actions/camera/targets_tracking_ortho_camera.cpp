#include "actions/camera/targets_tracking_ortho_camera.hpp"

#include <algorithm>
#include <limits>

#include "platform/engine/engine.hpp"

namespace swkit {

void TargetsTrackingOrthoCamera::reset() {
  target.makeCleared();
  orthoSizeMin = FloatVar::constant(1);
  orthoSizeMax = FloatVar::constant(100);
  boundingBoxPadding = FloatVar::constant(2);
  zoomSpeed = FloatVar::constant(20);
  // targets and tag keep what they hold.
  useTag = BoolVar::constant(false);
  updateTypeSelect = updateType::LateUpdate;
  everyFrame = BoolVar::constant(true);
}

void TargetsTrackingOrthoCamera::init() {
  // The choice is read at init, so a later change to LateUpdate makes no request by itself.
  if (updateTypeSelect != updateType::Update) requestLateUpdate();
}

void TargetsTrackingOrthoCamera::enter() {
  // A failed entry leaves no camera from an earlier one behind: later steps then do nothing.
  _camera = nullptr;
  SceneObject* obj = target.value().get();
  if (!obj) return;
  Camera* cam = obj->component<Camera>();
  if (!cam) {
    logError(std::string("Missing component: ") + Camera::kTypeName + " on: " + obj->name());
    return;
  }
  _camera = cam;
  // Only a notice: the action goes on and writes position and size to such a camera too.
  if (!cam->orthographic) logInfo(kNotOrthographic);
  if (!useTag.value() && targets.empty()) goDebug();
  update();
  if (everyFrame.value())
    update();
  else
    finish();
}

void TargetsTrackingOrthoCamera::update() {
  if (updateTypeSelect == updateType::Update) trackingStep();
}

void TargetsTrackingOrthoCamera::lateUpdate() {
  if (updateTypeSelect != updateType::Update) trackingStep();
}

void TargetsTrackingOrthoCamera::trackingStep() {
  Camera* cam = _camera.get();
  if (!cam) return;  // no camera (none at entry, or destroyed since): nothing to frame with
  Bounds box = CalculateBounds();
  // No target gave a position: the box has no centre, so the camera stays as it is.
  if (!(minX <= maxX && minY <= maxY)) return;
  Vector3 pos = CalculateCameraPosition(box);
  if (isFinite(pos)) cam->transform().setPosition(pos);
  float size = CalculateCameraPosAndSize(box);
  if (std::isfinite(size)) cam->orthographicSize = size;
}

// The running extreme stays the first argument: std::min and std::max then return it when the new
// coordinate is NaN, so such a position cannot spoil the box.
void TargetsTrackingOrthoCamera::fold(const SceneObject& o) {
  tempPlayer = o.transform.position();
  minX = std::min(minX, tempPlayer.x);
  minY = std::min(minY, tempPlayer.y);
  maxX = std::max(maxX, tempPlayer.x);
  maxY = std::max(maxY, tempPlayer.y);
}

void TargetsTrackingOrthoCamera::lookUpTag(std::string_view t) {
  // Each object found is folded as it is found: one pass over the group, no second one over the
  // references just made.
  players.clear();
  engine().forEachTagged(tagCursor_, t, [this](SceneObject& o) {
    players.emplace_back(&o);
    fold(o);
    return false;
  });
}

TargetsTrackingOrthoCamera::Bounds TargetsTrackingOrthoCamera::CalculateBounds() {
  constexpr float inf = std::numeric_limits<float>::infinity();
  minX = inf;
  maxX = -inf;
  minY = inf;
  maxY = -inf;
  if (!targets.empty()) {
    for (const SceneObjectVar& t : targets)
      if (const SceneObject* o = t.value().get()) fold(*o);
  } else {
    // The lookup runs on every such step, so objects that gain or lose the tag count at once.
    if (!tag.isNone() && !tag.value().empty()) {
      useTag.setValue(true);
      lookUpTag(tag.value());
    } else {
      lookUpTag(Camera::kMainCameraTag);
      goDebug();
    }
    if (players.empty()) {
      lookUpTag(Camera::kMainCameraTag);
      goDebug();
    }
  }
  float pad = boundingBoxPadding.value();
  return {minX - pad, maxX + pad, minY - pad, maxY + pad};
}

Vector3 TargetsTrackingOrthoCamera::CalculateCameraPosition(const Bounds& box) const {
  Vector2 c = box.centre();
  const Camera* cam = _camera.get();
  return {c.x, c.y, cam ? cam->transform().position().z : 0.0f};
}

float TargetsTrackingOrthoCamera::CalculateCameraPosAndSize(const Bounds& box) const {
  const Camera* cam = _camera.get();
  if (!cam) return orthoSizeMin.value();
  Vector3 v = cam->toViewport(box.topRight());
  // With the camera centred and unrotated, a box 20 wide and 8 high at aspect 2 needs a view
  // height of 10 for its width and 8 for its height, so fit is 10 and goal 5.
  float fit = v.x >= v.y ? std::abs(box.width()) / cam->aspect() : std::abs(box.height());
  float goal = fit * 0.5f;
  // From size 10 toward goal 5, a smoothedDelta of 0.02 and zoomSpeed 20 give t = 0.4 and size 8.
  // Capping t at 1 prevents overshoot.
  float t = clamp01(engine().time.smoothedDelta * zoomSpeed.value());
  float size = lerp(cam->orthographicSize, goal, t);
  return clamp(size, orthoSizeMin.value(), orthoSizeMax.value());
}

// The finish() call does not return from the caller, so a step that calls this still folds what it
// found.
void TargetsTrackingOrthoCamera::goDebug() {
  logInfo(kNoTarget);
  finish();
}

void TargetsTrackingOrthoCamera::describe(Describe<TargetsTrackingOrthoCamera>& d) {
  // Without targets of its own it looks objects up by tag, anywhere in the scene.
  d.touches(
      [](const TargetsTrackingOrthoCamera& a) { return a.targets.empty() ? Access::Scene : Access::Home; });
  d.category("Camera").description(
      "Keeps every target on screen with an orthographic camera. Give the targets all by one tag or in the "
      "array.");
  d.param("target", &TargetsTrackingOrthoCamera::target)
      .section("Camera")
      .title("Camera")
      .tooltip("The object to use as the camera (should have an orthographic Camera component).")
      .required()
      .mustCarry<Camera>();
  d.param("orthoSizeMin", &TargetsTrackingOrthoCamera::orthoSizeMin)
      .title("Camera Min size.")
      .tooltip("The camera size.");
  d.param("orthoSizeMax", &TargetsTrackingOrthoCamera::orthoSizeMax).title("Camera Max size.");
  d.param("boundingBoxPadding", &TargetsTrackingOrthoCamera::boundingBoxPadding).section("Camera Buffer");
  d.param("zoomSpeed", &TargetsTrackingOrthoCamera::zoomSpeed);
  d.param("targets", &TargetsTrackingOrthoCamera::targets).section("Targets").readsOnly();
  d.param("useTag", &TargetsTrackingOrthoCamera::useTag).title("or by Tag");
  d.param("tag", &TargetsTrackingOrthoCamera::tag);
  d.param("updateTypeSelect", &TargetsTrackingOrthoCamera::updateTypeSelect)
      .section("Camera Update Function");
  d.param("everyFrame", &TargetsTrackingOrthoCamera::everyFrame);
}

}  // namespace swkit
