/*
 * Moves a camera object by how far the pointer has strayed from where a drag began. Entry latches
 * the mouse button and the key gate. Each late update then runs touch or mouse control, which
 * opens or closes the drag through startDrag and endDrag and afterwards calls dragCameraAction, so
 * the moves always see the drag state of the same frame. The two stored points, swipePos and
 * dragPos, carry the drag between these steps.
 */
#include "actions/camera/drag_camera.hpp"

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"

namespace swkit {

void DragCamera::reset() {
  cameraObj.makeCleared();
  speed = FloatVar::constant(1.2f);
  smoothControl = IntVar::constant(25);
  touchInput = true;
  zoomOnly = false;
  key = Key::None;
  // mouseButton keeps what it holds.
  cameraMoving = BoolVar::constant(false);
  disable = BoolVar::constant(false);
  disableExit = BoolVar::constant(false);
  active = false;
  mouseInt = 0;
  storeResult = false;
}

void DragCamera::init() { requestLateUpdate(); }

// A key changed while the state is active gates nothing until this runs again.
void DragCamera::setKey() { useKey = key != Key::None; }

void DragCamera::enter() {
  setKey();
  int b = static_cast<int>(mouseButton);
  if (b >= 0 && b <= 2) mouseInt = b;  // anything else leaves the previous button
}

void DragCamera::lateUpdate() {
  // Sampled before the controls run, because MouseControl tests storeResult and not the input.
  if (useKey) storeResult = engine().input.held(key);
  // Either flag skips the controls and leaves the drag state as it stands; only disableExit also
  // finishes the action.
  if (!disable.value() && !disableExit.value()) {
    if (touchInput)
      TouchControl();
    else
      MouseControl();
  }
  if (disableExit.value()) finish();
}

void DragCamera::startDrag(Vector3 at) {
  swipePos = at;
  active = true;
  cameraMoving.setValue(false);
}

void DragCamera::endDrag() {
  active = false;
  // With both points equal the offset is zero, so the dragCameraAction call that follows a release
  // moves nothing.
  dragPos = swipePos;
  cameraMoving.setValue(false);
}

void DragCamera::MouseControl() {
  const Input& in = engine().input;
  bool down = in.buttonPressed(mouseInt);
  bool up = in.buttonReleased(mouseInt);
  if (useKey) {
    if (down && !active && storeResult) startDrag(in.pointer);
    // Without the key held this ends the drag on every late update, active or not.
    if (up || !storeResult) endDrag();
    dragCameraAction();
    return;
  }
  if (down && !active) startDrag(in.pointer);
  // Tested after the press, so a click that starts and ends within one frame does not leave the
  // drag active.
  if (up) endDrag();
  dragCameraAction();
}

void DragCamera::TouchControl() {
  const Input& in = engine().input;
  if (in.touches.size() > 0 && !active) startDrag(Vector3(in.touches[0].position, 0));
  // A drag lasts until no touch is left, and without touches this runs on every late update.
  if (in.touches.size() == 0) endDrag();
  dragCameraAction();
}

void DragCamera::move(Vector3 delta) {
  // Once raised, the flag stays true until the next startDrag or endDrag, even if the pointer
  // returns to the dead zone.
  cameraMoving.setValue(true);
  SceneObject* cam = cameraObj.value().get();
  if (!cam) return;  // no camera object: the drag is tracked, nothing moves
  Vector3 p = cam->transform.position() + delta;
  if (isFinite(p)) cam->transform.setPosition(p);
}

void DragCamera::dragCameraAction() {
  const Input& in = engine().input;
  bool pan = active && !zoomOnly;
  if (pan) {
    if (!touchInput)
      dragPos = in.pointer;
    else if (in.touches.size() > 0)
      dragPos = Vector3(in.touches[0].position, 0);
  }

  // The dead zone is the screen width over smoothControl in integers; without a positive width and
  // smoothControl there is no dead zone to measure against, so nothing moves.
  int width = engine().screen.width;
  int smooth = smoothControl.value();
  if (width <= 0 || smooth <= 0) return;
  // With a width of 1920, smoothControl 25 and speed 1.2, dead is 76 (76.8 cut by the integer
  // division) and divisor is 1600.
  const float dead = static_cast<float>(width / smooth);
  const float divisor = static_cast<float>(width) / speed.value();

  if (pan) {
    // The axes are tested separately, so a diagonal drag can move twice in one update. With the
    // numbers above, a pointer 160 pixels right of the press point shifts the camera by -0.1 in x
    // on each late update.
    if (swipePos.x < dragPos.x - dead) move(-Vector3((dragPos.x - swipePos.x) / divisor, 0, 0));
    if (swipePos.x > dragPos.x + dead) move(Vector3((swipePos.x - dragPos.x) / divisor, 0, 0));
    if (swipePos.y > dragPos.y + dead) move(Vector3(0, (swipePos.y - dragPos.y) / divisor, 0));
    if (swipePos.y < dragPos.y - dead) move(-Vector3(0, (dragPos.y - swipePos.y) / divisor, 0));
    return;
  }
  // Depth mode compares the two stored points only; the pointer is not read.
  if (swipePos.y > dragPos.y + dead) move(Vector3(0, 0, (swipePos.y - dragPos.y) / divisor));
  if (swipePos.y < dragPos.y - dead) move(-Vector3(0, 0, (dragPos.y - swipePos.y) / divisor));
}

void DragCamera::describe(Describe<DragCamera>& d) {
  d.category("Camera").description("Drag Camera with mouse or touch.");
  d.param("cameraObj", &DragCamera::cameraObj)
      .section("Setup")
      .title("Camera")
      .tooltip("The main camera (should have a Camera component).")
      .required()
      .mustCarry<Camera>();
  d.param("speed", &DragCamera::speed).tooltip("Movement speed.").required();
  d.param("smoothControl", &DragCamera::smoothControl)
      .title("Smoothness")
      .tooltip("How smooth it should be. Highest number = Higher smoothness.")
      .required();
  d.param("touchInput", &DragCamera::touchInput).section("Options").tooltip("Use touch and not mouse");
  d.param("zoomOnly", &DragCamera::zoomOnly).title("Z Axis Only").tooltip("Only use Z axis");
  d.param("key", &DragCamera::key).section("Mouse Input Options").tooltip("Use a key. None = Off");
  // Read on entry only, so a change takes effect at the next entry.
  d.param("mouseButton", &DragCamera::mouseButton);
  d.param("cameraMoving", &DragCamera::cameraMoving).output();
  d.param("disable", &DragCamera::disable).tooltip("Disable Action");
  d.param("disableExit", &DragCamera::disableExit).title("Disable and Finish Action");
}

}  // namespace swkit
