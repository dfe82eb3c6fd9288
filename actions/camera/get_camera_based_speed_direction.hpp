#pragma once
// GetCameraBasedSpeedDirection: turns a stick input into camera-relative motion terms.

#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

/// Turns a two-axis input into a direction on the ground plane as the main camera sees it, a speed
/// (0 or 1) and the signed angle in degrees from a target's facing to that direction.
class GetCameraBasedSpeedDirection final : public StateAction {
public:
  static constexpr const char* kTypeName = "GetCameraBasedSpeedDirection";

  FloatVar horizontalInput;    ///< input along the camera's right axis
  FloatVar verticalInput;      ///< input along the camera's forward axis
  bool everyFrame = false;     ///< keep computing while the state is active
  Vector3Var worldSpaceInput;  ///< output: unit input direction on the ground plane, or zero
  OwnerDefault target;         ///< the object whose facing the direction is measured from
  FloatVar speed;              ///< output: 0 or 1
  FloatVar direction;          ///< output: signed angle in degrees, -180 to 180

  void reset() override;
  void enter() override;
  void update() override;

  void ConvertJoystickToWorldSpace();
  void ComputeSpeedDirection();

  static void describe(Describe<GetCameraBasedSpeedDirection>& d);

  // ---- state ---------------------------------------------------------------------------------
  Ref<SceneObject> _target;  ///< the target stored by the latest entry that resolved one
  Vector3 _directionWS{0};   ///< the last flattened, normalised input direction
};

}  // namespace swkit
