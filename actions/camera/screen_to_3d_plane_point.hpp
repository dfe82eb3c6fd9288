#pragma once
// ScreenTo3dPlanePoint: projects a screen position onto a plane in the world.

#include "actions/camera/plane_projection.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

/// Writes where the camera's ray through a screen point meets a plane: the ground of an object
/// (through its position, its up axis as normal) or a plane given by a point and a normal.
class ScreenTo3dPlanePoint final : public StateAction, public PlaneProjection {
public:
  static constexpr const char* kTypeName = "ScreenTo3dPlanePoint";

  SceneObjectVar camera;  ///< object whose camera casts the ray (empty: the owner's, else the main camera)
  bool groundAsTransform = false;  ///< editor flag; no step reads it
  SceneObjectVar groundTransform;  ///< ground object: the plane follows it
  Vector3Var groundPoint;          ///< a point of the plane, when there is no ground object
  Vector3Var groundNormal;         ///< normal of the plane, when there is no ground object
  Vector3Var screenPoint;          ///< screen position in pixels (z ignored)
  Vector3Var worldPointResult;     ///< output: the projected world point
  bool everyFrame = false;         ///< keep projecting while the state is active

  void reset() override;
  void enter() override;
  void update() override;

  static void describe(Describe<ScreenTo3dPlanePoint>& d);

  // ---- state ---------------------------------------------------------------------------------
  Ref<Camera> _camera;                ///< the camera resolved on entry
  Ref<SceneObject> _groundTransform;  ///< ground object of the latest entry that had one; never cleared

private:
  void project();
};

}  // namespace swkit
