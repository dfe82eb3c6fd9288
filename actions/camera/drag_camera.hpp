#pragma once
// DragCamera: pans a camera object with the mouse or one finger, or moves it in depth.

#include "platform/engine/input.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/basic_actions.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

/// Mouse buttons by the engine's indices.
enum class ClickVariable : int { Left = 0, Right = 1, Middle = 2 };

template <>
struct EnumNames<ClickVariable> {
  static constexpr const char* kName = "ClickVariable";
  static constexpr std::pair<const char*, int> items[] = {{"Left", 0}, {"Right", 1}, {"Middle", 2}};
};

/// A press fixes a point; while the pointer is held more than a dead zone away from it, every late
/// update moves the camera object against the pointer by the offset times speed over the screen
/// width. Works in screen pixels and world axes; ignores the camera's orientation and the time step.
class DragCamera final : public StateAction {
public:
  static constexpr const char* kTypeName = "DragCamera";

  SceneObjectVar cameraObj;  ///< the object whose world position is moved
  FloatVar speed;            ///< gain of the displacement
  IntVar smoothControl;      ///< divides the screen width to give the dead zone
  bool touchInput = false;   ///< touch control instead of mouse control
  bool zoomOnly = false;     ///< depth mode: vertical offsets move along world z
  Key key = Key::None;       ///< key that must be held for a mouse drag (None: no gate)
  ClickVariable mouseButton = ClickVariable::Left;  ///< mouse button that drags
  BoolVar cameraMoving;  ///< output: true while the action is displacing the camera
  BoolVar disable;       ///< while true no input is read and nothing moves
  BoolVar disableExit;   ///< when true at a late update the action finishes

  void reset() override;
  void init() override;
  void enter() override;
  void lateUpdate() override;
  /// Recomputes the key gate from `key`, as entry does.
  void setKey();

  static void describe(Describe<DragCamera>& d);

  // ---- state (survives into later entries of the state) ----------------------------------------
  bool active = false;  ///< a drag is in progress
  Vector3 swipePos{0};  ///< pointer position where the current drag began (pixels, z 0)
  Vector3 dragPos{0};   ///< pointer position of this late update during a pan; the press point after a drag
  int mouseInt = 0;     ///< mouse-button index taken from mouseButton on entry
  bool useKey = false;  ///< key is not None
  bool storeResult = false;  ///< whether key was held at the last late update

  void MouseControl();
  void TouchControl();
  void dragCameraAction();

private:
  void startDrag(Vector3 at);
  void endDrag();
  /// Sets cameraMoving and moves the camera object by `delta` (world units).
  void move(Vector3 delta);
};

}  // namespace swkit
