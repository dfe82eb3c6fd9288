#pragma once
// mouse3dPlaneDrag: reports a screen position's point on a plane, its movement and the drag.

#include "actions/camera/plane_projection.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

/// While its state is active, projects a screen position onto a plane every frame and reports the
/// point, its movement since the previous frame and the drag since entry relative to the plane's
/// point. Reads no buttons: the machine enters the state when a drag begins and leaves it when it ends.
class mouse3dPlaneDrag final : public StateAction, public PlaneProjection {
public:
  static constexpr const char* kTypeName = "mouse3dPlaneDrag";

  Ref<Camera> camera;              ///< camera that casts the ray; filled in on entry when empty
  Vector3Var groundPoint;          ///< point of the plane
  Vector3Var groundNormal;         ///< normal of the plane
  Vector3Var screenPoint;          ///< screen position in pixels (z ignored)
  Vector3Var worldPointResult;     ///< output: projected point of this frame
  Vector3Var deltaDragResult;      ///< output: drag since entry, relative to the plane's point
  Vector3Var deltaPositionResult;  ///< output: movement of the projected point since the previous frame

  void reset() override;
  void enter() override;
  void update() override;
  void exit() override;

  static void describe(Describe<mouse3dPlaneDrag>& d);

  // ---- state ---------------------------------------------------------------------------------
  Vector3 startPosition{0};  ///< projected point at entry minus the plane's point at entry
  Vector3 _lastPos{0};       ///< projected point of the previous frame
};

}  // namespace swkit
