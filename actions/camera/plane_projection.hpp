#pragma once
// The pointer-to-plane projection step shared by ScreenTo3dPlanePoint and mouse3dPlaneDrag.

#include "platform/engine/camera.hpp"
#include "platform/engine/math.hpp"

namespace swkit {

/// Tooltip of the camera parameter of the projecting actions.
inline constexpr const char* kProjectionCameraTooltip =
    "The camera, leave empty if you want to use the camera this fsm is attached to or if you want to use the "
    "main "
    "camera";

/// A plane to project onto and the record of the last projection.
struct PlaneProjection {
  Plane groundPlane;        ///< the current plane (unit normal n, distance d: n·X + d = 0)
  Ray _ray_;                ///< the last ray cast
  float _hitDistance_ = 0;  ///< the last distance along that ray

  /// The plane through `point` with `normal` scaled to unit length (a zero normal stays zero).
  void setPlane(Vector3 normal, Vector3 point) { groundPlane.setNormalAndPosition(normal, point); }

  /// Where the camera's ray through the screen point (pixels; z ignored) meets groundPlane. The
  /// intersection's yes/no answer is not consulted: a ray parallel to the plane gives its own
  /// origin on the near plane, and a plane behind the camera gives the point on the ray's backward
  /// extension (a negative distance).
  Vector3 computeWorldPosition(const Camera& camera, Vector3 screenPoint) {
    const Ray ray = camera.rayThroughScreen(screenPoint);
    // The engine's ray-plane intersection (raycast), kept in registers: q = D·n; a q of
    // (approximately) zero gives distance 0, else the distance is (-O·n - d) / q.
    const float q = glm::dot(ray.direction, groundPlane.normal);
    const float distance = approximately(q, 0.0f)
                               ? 0.0f
                               : (-glm::dot(ray.origin, groundPlane.normal) - groundPlane.distance) / q;
    _ray_ = ray;
    _hitDistance_ = distance;
    return ray.getPoint(distance);
  }
};

}  // namespace swkit
