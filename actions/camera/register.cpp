/*
 * Adds the camera component and the camera actions to the catalog it is given, naming each by its
 * type.
 */
#include "actions/camera/register.hpp"

#include "actions/camera/drag_camera.hpp"
#include "actions/camera/get_camera_based_speed_direction.hpp"
#include "actions/camera/mouse_3d_plane_drag.hpp"
#include "actions/camera/screen_to_3d_plane_point.hpp"
#include "actions/camera/targets_tracking_ortho_camera.hpp"
#include "platform/engine/camera.hpp"
#include "platform/fsm/catalog.hpp"

// Defined by its qualified name, so it must match its declaration in actions/camera/register.hpp.
void swkit::registerCameraActions(Catalog& c) {
  c.addComponent<Camera>();
  // A new action in this family needs its header included above as well as a line here.
  c.addAction<DragCamera>();
  c.addAction<TargetsTrackingOrthoCamera>();
  c.addAction<ScreenTo3dPlanePoint>();
  c.addAction<mouse3dPlaneDrag>();
  c.addAction<GetCameraBasedSpeedDirection>();
}
