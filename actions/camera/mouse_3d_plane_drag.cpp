#include "actions/camera/mouse_3d_plane_drag.hpp"

#include "platform/engine/engine.hpp"

namespace swkit {

void mouse3dPlaneDrag::reset() {
  camera = nullptr;
  groundPoint.makeCleared();
  groundNormal.makeCleared();
  // screenPoint keeps what it holds.
  worldPointResult.makeCleared();
  deltaDragResult.makeCleared();
  deltaPositionResult.makeCleared();
}

void mouse3dPlaneDrag::enter() {
  // An empty camera (never set, or destroyed) is filled in once and kept for later entries.
  if (!camera) {
    Camera* cam = owner() ? owner()->component<Camera>() : nullptr;
    camera = cam ? cam : Camera::mainCamera(engine());
  }
  setPlane(groundNormal.value(), groundPoint.value());
  // Without a camera there is no point to start from; the drag then reports no movement.
  if (const Camera* cam = camera.get()) {
    _lastPos = computeWorldPosition(*cam, screenPoint.value());
    startPosition = _lastPos - groundPoint.value();
  }
  deltaPositionResult.setValue(Vector3(0));
  deltaDragResult.setValue(Vector3(0));
}

void mouse3dPlaneDrag::update() {
  setPlane(groundNormal.value(), groundPoint.value());
  const Camera* cam = camera.get();
  if (!cam) return;  // camera gone: the outputs keep their last values
  Vector3 p = computeWorldPosition(*cam, screenPoint.value());
  deltaPositionResult.setValue(p - _lastPos);
  _lastPos = p;
  worldPointResult.setValue(p);
  deltaDragResult.setValue((worldPointResult.value() - groundPoint.value()) - startPosition);
}

void mouse3dPlaneDrag::exit() {
  worldPointResult.setValue(Vector3(0));
  deltaDragResult.setValue(Vector3(0));
}

void mouse3dPlaneDrag::describe(Describe<mouse3dPlaneDrag>& d) {
  d.category("Camera").description("drag around on a 3d plane.");
  d.param("camera", &mouse3dPlaneDrag::camera).tooltip(kProjectionCameraTooltip);
  d.param("groundPoint", &mouse3dPlaneDrag::groundPoint).tooltip("The ground position").hint("variable");
  d.param("groundNormal", &mouse3dPlaneDrag::groundNormal).tooltip("The ground normal").hint("variable");
  d.param("screenPoint", &mouse3dPlaneDrag::screenPoint).tooltip("The screen point").hint("variable");
  d.param("worldPointResult", &mouse3dPlaneDrag::worldPointResult)
      .tooltip("The resulting world point")
      .hint("variable")
      .output();
  d.param("deltaDragResult", &mouse3dPlaneDrag::deltaDragResult)
      .tooltip("The resulting drag in world space")
      .hint("variable")
      .output();
  d.param("deltaPositionResult", &mouse3dPlaneDrag::deltaPositionResult)
      .tooltip("The resulting delta movement in world space")
      .hint("variable")
      .output();
}

}  // namespace swkit
