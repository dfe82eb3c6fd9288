/*
 * Turns a two-axis input into a ground direction relative to the main camera, then into a speed
 * and a signed turning angle for a target. Both entry and update run the same two steps, and
 * ConvertJoystickToWorldSpace must come first because ComputeSpeedDirection reads the _directionWS
 * it leaves behind.
 */
#include "actions/camera/get_camera_based_speed_direction.hpp"

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"

namespace swkit {

void GetCameraBasedSpeedDirection::reset() {
  horizontalInput.makeCleared();
  verticalInput.makeCleared();
  everyFrame = false;
  worldSpaceInput.makeCleared();
  // target keeps what it holds.
  speed.makeCleared();
  direction.makeCleared();
}

void GetCameraBasedSpeedDirection::enter() {
  if (SceneObject* o = resolve(target)) _target = o;  // an entry without a target keeps the earlier one
  ConvertJoystickToWorldSpace();
  ComputeSpeedDirection();
  if (!everyFrame) finish();
}

// Has no everyFrame test of its own; enter finishes the action when one pass is enough.
void GetCameraBasedSpeedDirection::update() {
  ConvertJoystickToWorldSpace();
  ComputeSpeedDirection();
}

void GetCameraBasedSpeedDirection::ConvertJoystickToWorldSpace() {
  Vector3 v(horizontalInput.value(), 0, verticalInput.value());
  // The main camera is looked up on every step; without one the input is read in world axes.
  const Camera* cam = Camera::mainCamera(engine());
  Vector3 r = cam ? rotate(cam->transform().rotation(), v) : v;
  // Dropping y before normalising keeps the camera's pitch from shortening the result: looking 60
  // degrees down, a forward input of 1 flattens to length 0.5 and is scaled back to 1.
  Vector3 flat(r.x, 0, r.z);
  float len = glm::length(flat);
  // The stick's deflection is lost here, so a half push gives the same unit vector as a full one.
  // The threshold avoids dividing by a length near zero.
  _directionWS = len > 1e-5f ? flat / len : Vector3(0);
  worldSpaceInput.setValue(_directionWS);
}

void GetCameraBasedSpeedDirection::ComputeSpeedDirection() {
  const SceneObject* t = _target.get();
  // Without a target, speed and direction keep their last values, though worldSpaceInput has
  // already been written.
  if (!t) return;
  speed.setValue(clamp01(glm::length(_directionWS)));
  if (speed.value() > 0.01f) {
    Vector3 f = t->transform.forward();
    float a = angleBetween(f, _directionWS);
    float s = f.z * _directionWS.x - f.x * _directionWS.z;  // y of cross(f, direction)
    // The angle itself has no sign, so s supplies it. Facing +z, an input toward +x gives s = 1
    // and 90, one toward -x gives s = -1 and -90; straight behind, s is 0 and the result is +180.
    direction.setValue(s < 0 ? -a : a);
  } else {
    direction.setValue(0);
  }
}

void GetCameraBasedSpeedDirection::describe(Describe<GetCameraBasedSpeedDirection>& d) {
  d.category("Camera").description(
      "Convert input to worldspace ( based in main camera) and to Speed and Direction");
  d.param("horizontalInput", &GetCameraBasedSpeedDirection::horizontalInput).tooltip("The Horizontal input");
  d.param("verticalInput", &GetCameraBasedSpeedDirection::verticalInput).tooltip("The Vertical input");
  d.param("everyFrame", &GetCameraBasedSpeedDirection::everyFrame)
      .tooltip("Repeat every frame. Useful when value is subject to change over time.");
  d.param("worldSpaceInput", &GetCameraBasedSpeedDirection::worldSpaceInput)
      .section("Results")
      .tooltip("The input values as worldspace coordinates")
      .output();
  d.param("target", &GetCameraBasedSpeedDirection::target)
      .tooltip("The target to express speed and direction from");
  d.param("speed", &GetCameraBasedSpeedDirection::speed).output();
  d.param("direction", &GetCameraBasedSpeedDirection::direction).output();
}

}  // namespace swkit
