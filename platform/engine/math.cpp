/*
 * Converts between Euler angles and quaternions, builds axis and look rotations, and measures
 * angles and ray hits. Callers work in degrees and glm in radians, so kDeg converts on the way in
 * and out.
 */
#include "platform/engine/math.hpp"

#include <glm/gtx/euler_angles.hpp>

namespace swkit {

namespace {
constexpr float kDeg = 3.14159265358979323846f / 180.0f;

float wrapDegrees(float d) {
  float r = std::fmod(d, 360.0f);
  // fmod keeps the sign of d: -90 is still -90 here and becomes 270.
  if (r < 0) r += 360.0f;
  // Adding 360 to a tiny negative remainder such as -1e-6 rounds to exactly 360, which must become
  // 0.
  if (r >= 360.0f) r -= 360.0f;
  return r + 0.0f;  // no negative zero
}
}  // namespace

Quaternion quaternionFromEuler(Vector3 e) {
  // z first, then x, then y: q = qy * qx * qz.
  Quaternion qx = glm::angleAxis(e.x * kDeg, Vector3(1, 0, 0));
  Quaternion qy = glm::angleAxis(e.y * kDeg, Vector3(0, 1, 0));
  Quaternion qz = glm::angleAxis(e.z * kDeg, Vector3(0, 0, 1));
  return qy * qx * qz;
}

Vector3 eulerFromQuaternion(const Quaternion& q) {
  glm::mat4 m = glm::mat4_cast(glm::normalize(q));
  float y = 0, x = 0, z = 0;
  // The YXZ order matches the product qy * qx * qz in quaternionFromEuler; another order would not
  // invert it.
  glm::extractEulerAngleYXZ(m, y, x, z);
  return {wrapDegrees(x / kDeg), wrapDegrees(y / kDeg), wrapDegrees(z / kDeg)};
}

Quaternion angleAxis(float degrees, Vector3 axis) {
  if (glm::length(axis) == 0) return identityQuaternion();
  return glm::angleAxis(degrees * kDeg, glm::normalize(axis));
}

Quaternion lookRotation(Vector3 forward, Vector3 up) {
  if (glm::length(forward) < 1e-12f) return identityQuaternion();
  Vector3 f = glm::normalize(forward);
  Vector3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) {
    // forward is parallel to up: pick any right vector
    r = glm::cross(std::abs(f.x) < 0.9f ? Vector3(1, 0, 0) : Vector3(0, 0, 1), f);
  }
  r = glm::normalize(r);
  Vector3 u = glm::cross(f, r);
  glm::mat3 m(r, u, f);  // columns: right, up, forward
  return glm::normalize(glm::quat_cast(m));
}

float angleBetween(Vector3 from, Vector3 to) {
  float d = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
  if (d < 1e-15f) return 0;
  // Rounding can push the ratio just past 1, where acos returns NaN.
  float c = clamp(glm::dot(from, to) / d, -1.0f, 1.0f);
  return std::acos(c) / kDeg;
}

bool raycast(const Plane& plane, const Ray& ray, float& enter) {
  float vdot = glm::dot(ray.direction, plane.normal);
  float ndot = -glm::dot(ray.origin, plane.normal) - plane.distance;
  if (approximately(vdot, 0.0f)) {
    enter = 0;
    return false;
  }
  // For the plane y = 0 and a ray from (0, 5, 0) along (0, -1, 0), ndot is -5 and vdot is -1, so
  // enter is 5.
  enter = ndot / vdot;
  return enter > 0;
}

}  // namespace swkit
