#pragma once
// Cameras: perspective or orthographic projection of the scene onto the full screen.
//
// Spaces: screen points are pixels (origin bottom-left, x right, y up); viewport points are 0..1
// across the view; in both, z is the depth in world units along the camera's forward axis. The
// camera sits at its object's world position and looks along the object's forward axis (+Z),
// with the object's up axis as the view's up; the object's scale plays no part.
//
// Every mapping below goes through viewMatrix() and projectionMatrix(), the same two matrices a
// renderer draws with, so a picked pixel and a drawn pixel agree.

#include <string_view>

#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

class Camera final : public Component {
public:
  static constexpr const char* kTypeName = "Camera";
  std::string_view typeName() const override { return kTypeName; }

  /// The tag of the object whose camera is the scene's main camera.
  static constexpr std::string_view kMainCameraTag = "MainCamera";

  float verticalFov = 60;      ///< vertical field of view in degrees (perspective)
  bool orthographic = false;   ///< orthographic instead of perspective projection
  float orthographicSize = 5;  ///< half the view's height in world units (orthographic)
  float nearPlane = 0.3f;      ///< distance of the near plane from the camera
  float farPlane = 1000;       ///< distance of the far plane from the camera
  float aspectOverride = 0;    ///< width over height; 0 or less follows the screen

  /// Width over height: the override when set, else the screen's (1 for an empty screen).
  float aspect() const;
  void setAspect(float a) { aspectOverride = a; }
  /// Goes back to following the screen's width over height.
  void resetAspect() { aspectOverride = 0; }

  /// The part of the screen the camera draws to: always the full screen, in pixels.
  Rect screenRect() const;
  int screenWidth() const;
  int screenHeight() const;

  /// World to camera space (left-handed: x right, y up, z forward along the camera's view),
  /// built with glm::lookAtLH from the object's position, forward and up axes.
  Matrix4 viewMatrix() const;
  /// Camera space to OpenGL clip space (x, y and z in -1..1 after the divide by w, near plane at
  /// z = -1), from the camera's own field of view or size, near and far planes and aspect(). For
  /// perspective, clip w is the depth along forward; orthographic, it is 1.
  Matrix4 projectionMatrix() const;

  /// The ray through a screen point: origin on the near plane, unit direction (the point's z is
  /// ignored).
  Ray rayThroughScreen(Vector3 screen) const;
  /// The same through a viewport point.
  Ray rayThroughViewport(Vector3 viewport) const;

  /// World point to viewport (x, y 0..1 across the view, z the depth along forward). For a
  /// perspective camera a point at depth 0 has no projection: x and y are then not finite.
  Vector3 toViewport(Vector3 world) const;
  Vector3 toScreen(Vector3 world) const;
  /// Viewport or screen point with z as depth along forward, back to the world.
  Vector3 fromViewport(Vector3 viewport) const;
  Vector3 fromScreen(Vector3 screen) const;
  Vector3 screenToViewport(Vector3 screen) const;
  Vector3 viewportToScreen(Vector3 viewport) const;

  /// The first enabled camera, in scene order, on an active object tagged "MainCamera"; nullptr
  /// when there is none. Goes through the tag index (the objects tagged "MainCamera" only) and
  /// allocates nothing.
  static Camera* mainCamera(const Engine& engine);

  static void describe(Describe<Camera>& d);

private:
  /// Camera-space point of a viewport point whose z is its depth, through the projection.
  static Vector3 viewportToView(const Matrix4& projection, Vector3 viewport);
  /// The inverse of this camera's view matrix.
  Matrix4 cameraToWorld(const Matrix4& view) const;
};

}  // namespace swkit
