#include "actions/camera/screen_to_3d_plane_point.hpp"

#include "platform/engine/engine.hpp"

namespace swkit {

void ScreenTo3dPlanePoint::reset() {
  camera.makeCleared();
  groundAsTransform = false;
  groundTransform = SceneObjectVar::none();
  groundPoint = Vector3Var::constant(Vector3(0, 1, 0));
  groundNormal.makeCleared();
  // screenPoint and everyFrame keep what they hold.
  worldPointResult.makeCleared();
}

void ScreenTo3dPlanePoint::enter() {
  // The camera: the chosen object's, else the owner's, else the scene's main camera.
  Camera* cam = nullptr;
  if (SceneObject* o = camera.value().get()) cam = o->component<Camera>();
  if (!cam && owner()) cam = owner()->component<Camera>();
  if (!cam) cam = Camera::mainCamera(engine());
  _camera = cam;

  if (SceneObject* g = groundTransform.value().get()) {
    _groundTransform = g;
    setPlane(g->transform.up(), g->transform.position());
  } else {
    setPlane(groundNormal.value(), groundPoint.value());
  }
  project();
  if (!everyFrame) finish();
}

void ScreenTo3dPlanePoint::update() {
  // A ground object stored by any entry still leads while it exists.
  if (const SceneObject* g = _groundTransform.get())
    setPlane(g->transform.up(), g->transform.position());
  else
    setPlane(groundNormal.value(), groundPoint.value());
  project();
}

void ScreenTo3dPlanePoint::project() {
  // Without a camera (none found, or destroyed since entry) the result keeps its last value.
  if (const Camera* cam = _camera.get())
    worldPointResult.setValue(computeWorldPosition(*cam, screenPoint.value()));
}

void ScreenTo3dPlanePoint::describe(Describe<ScreenTo3dPlanePoint>& d) {
  d.category("Camera").description("Project a screen point on a 3d plane.");
  d.param("camera", &ScreenTo3dPlanePoint::camera).tooltip(kProjectionCameraTooltip).mustCarry<Camera>();
  d.param("groundAsTransform", &ScreenTo3dPlanePoint::groundAsTransform).section("Ground");
  d.param("groundTransform", &ScreenTo3dPlanePoint::groundTransform)
      .tooltip("The ground transform, Y axis will be the ground normal.");
  d.param("groundPoint", &ScreenTo3dPlanePoint::groundPoint).tooltip("The ground position,").hint("variable");
  d.param("groundNormal", &ScreenTo3dPlanePoint::groundNormal).tooltip("The ground normal,").hint("variable");
  d.param("screenPoint", &ScreenTo3dPlanePoint::screenPoint)
      .section("Screen Point")
      .tooltip("The screen point")
      .hint("variable");
  d.param("worldPointResult", &ScreenTo3dPlanePoint::worldPointResult)
      .section("Result")
      .tooltip("The resulting world point")
      .hint("variable")
      .output();
  d.param("everyFrame", &ScreenTo3dPlanePoint::everyFrame)
      .tooltip("Repeat every frame while the state is active.");
}

}  // namespace swkit
