#pragma once
// Value types and math helpers. Conventions: metres and degrees, x right, y up, z forward
// (left-handed); a positive angle about an axis turns clockwise when looking along the axis.

#define GLM_FORCE_XYZW_ONLY
#define GLM_FORCE_CTOR_INIT
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>

namespace swkit {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Quaternion = glm::quat;
using Matrix4 = glm::mat4;

/// A rectangle by position and size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  float xMin() const { return x; }
  float yMin() const { return y; }
  float xMax() const { return x + width; }
  float yMax() const { return y + height; }
  bool contains(Vector2 p) const { return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height; }
  bool operator==(const Rect&) const = default;
};

/// A colour with float channels, 0 to 1 by convention (never clamped).
struct Color {
  float r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Color&) const = default;
  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
};

/// The identity rotation.
inline Quaternion identityQuaternion() { return Quaternion(1.0f, 0.0f, 0.0f, 0.0f); }

/// Rotation from Euler angles in degrees: about z, then x, then y (each about the world axes).
Quaternion quaternionFromEuler(Vector3 degrees);
/// Euler angles in degrees (each in [0, 360)) of a rotation, the inverse of quaternionFromEuler.
Vector3 eulerFromQuaternion(const Quaternion& q);
/// Rotation of `degrees` about `axis` (normalised here).
Quaternion angleAxis(float degrees, Vector3 axis);
/// Rotation that looks along `forward` with `up` as close to up as possible.
Quaternion lookRotation(Vector3 forward, Vector3 up = Vector3(0, 1, 0));
/// Rotates a vector by a quaternion.
inline Vector3 rotate(const Quaternion& q, Vector3 v) { return q * v; }

/// The engine's approximate float equality: relative to the larger magnitude, with a floor near zero.
inline bool approximately(float a, float b) {
  float m = std::max(std::abs(a), std::abs(b));
  return std::abs(b - a) < std::max(1e-6f * m, std::numeric_limits<float>::epsilon() * 8.0f);
}
/// Unsigned angle between two vectors in degrees (0 when either is near zero).
float angleBetween(Vector3 from, Vector3 to);
inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
inline float lerp(float a, float b, float t) { return a + (b - a) * clamp01(t); }
inline Vector3 lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * clamp01(t); }
inline bool isFinite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

/// A plane by unit normal and distance: points p with dot(normal, p) + distance == 0.
struct Plane {
  Vector3 normal{0, 1, 0};
  float distance = 0;
  Plane() = default;
  Plane(Vector3 inNormal, Vector3 inPoint) { setNormalAndPosition(inNormal, inPoint); }
  void setNormalAndPosition(Vector3 inNormal, Vector3 inPoint) {
    normal = glm::length(inNormal) > 0 ? glm::normalize(inNormal) : Vector3(0);
    distance = -glm::dot(normal, inPoint);
  }
};

/// A ray from an origin along a unit direction.
struct Ray {
  Vector3 origin{0};
  Vector3 direction{0, 0, 1};
  Vector3 getPoint(float d) const { return origin + direction * d; }
};

/// Intersects a ray with a plane. Returns false when the ray is parallel to the plane (enter = 0)
/// or the plane lies behind the origin (enter = the negative distance along the ray).
bool raycast(const Plane& plane, const Ray& ray, float& enter);

}  // namespace swkit
