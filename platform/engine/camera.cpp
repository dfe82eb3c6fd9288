#include "platform/engine/camera.hpp"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "platform/engine/engine.hpp"

namespace swkit {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
}  // namespace

float Camera::aspect() const {
  if (aspectOverride > 0) return aspectOverride;
  const Screen& s = engine().screen;
  return s.height > 0 ? static_cast<float>(s.width) / static_cast<float>(s.height) : 1.0f;
}

Rect Camera::screenRect() const {
  return {0, 0, static_cast<float>(screenWidth()), static_cast<float>(screenHeight())};
}
int Camera::screenWidth() const { return engine().screen.width; }
int Camera::screenHeight() const { return engine().screen.height; }

Matrix4 Camera::viewMatrix() const {
  const Transform& t = transform();
  // Rotation from looking along forward at the origin, then the move to the eye: the same as
  // lookAtLH(eye, eye + forward, up) without losing forward's digits to a far-off eye.
  return glm::translate(glm::lookAtLH(Vector3(0), t.forward(), t.up()), -t.position());
}

Matrix4 Camera::projectionMatrix() const {
  const float a = aspect();
  if (orthographic) {
    const float h = orthographicSize, w = orthographicSize * a;
    return glm::orthoLH_NO(-w, w, -h, h, nearPlane, farPlane);
  }
  return glm::perspectiveLH_NO(glm::radians(verticalFov), a, nearPlane, farPlane);
}

float Camera::tanHalfFov() const { return std::tan(verticalFov * 0.5f * kDegToRad); }

Vector3 Camera::viewportToLocal(Vector3 v) const {
  // Viewport 0..1 maps to -1..1 across the view at the given depth.
  float nx = v.x * 2.0f - 1.0f;
  float ny = v.y * 2.0f - 1.0f;
  float halfH = orthographic ? orthographicSize : tanHalfFov() * v.z;
  return {nx * halfH * aspect(), ny * halfH, v.z};
}

Ray Camera::rayThroughViewport(Vector3 viewport) const {
  const Transform& t = transform();
  Quaternion rot = t.rotation();
  Vector3 pos = t.position();
  Ray r;
  if (orthographic) {
    r.origin = pos + rot * viewportToLocal({viewport.x, viewport.y, nearPlane});
    r.direction = rot * Vector3(0, 0, 1);
  } else {
    // Through the eye: the view point at unit depth gives the direction, scaled by the near
    // distance it gives the origin on the near plane.
    Vector3 atUnit = viewportToLocal({viewport.x, viewport.y, 1.0f});
    r.origin = pos + rot * (atUnit * nearPlane);
    r.direction = rot * glm::normalize(atUnit);
  }
  return r;
}

Ray Camera::rayThroughScreen(Vector3 screen) const { return rayThroughViewport(screenToViewport(screen)); }

Vector3 Camera::toViewport(Vector3 world) const {
  const Transform& t = transform();
  Vector3 local = glm::conjugate(t.rotation()) * (world - t.position());
  float halfH = orthographic ? orthographicSize : tanHalfFov() * local.z;
  float halfW = halfH * aspect();
  return {local.x / halfW * 0.5f + 0.5f, local.y / halfH * 0.5f + 0.5f, local.z};
}

Vector3 Camera::toScreen(Vector3 world) const { return viewportToScreen(toViewport(world)); }

Vector3 Camera::fromViewport(Vector3 viewport) const {
  const Transform& t = transform();
  return t.position() + t.rotation() * viewportToLocal(viewport);
}

Vector3 Camera::fromScreen(Vector3 screen) const { return fromViewport(screenToViewport(screen)); }

Vector3 Camera::screenToViewport(Vector3 s) const {
  Rect r = screenRect();
  return {r.width > 0 ? (s.x - r.x) / r.width : 0.0f, r.height > 0 ? (s.y - r.y) / r.height : 0.0f, s.z};
}

Vector3 Camera::viewportToScreen(Vector3 v) const {
  Rect r = screenRect();
  return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Camera* Camera::mainCamera(const Engine& engine) {
  Camera* found = nullptr;
  engine.forEachTagged(kMainCameraTag, [&](SceneObject& o) {
    for (Component* c : o.components()) {
      if (c->destroying() || !c->enabled()) continue;
      if (auto* cam = dynamic_cast<Camera*>(c)) {
        found = cam;
        return true;
      }
    }
    return false;
  });
  return found;
}

void Camera::describe(Describe<Camera>& d) {
  d.category("Rendering")
      .description("Projects the scene onto the screen, in perspective or orthographically.");
  d.field("verticalFov", &Camera::verticalFov).tooltip("Vertical field of view in degrees (perspective)");
  d.field("orthographic", &Camera::orthographic).tooltip("Orthographic instead of perspective projection");
  d.field("orthographicSize", &Camera::orthographicSize)
      .tooltip("Half the view's height in world units (orthographic)");
  d.field("near", &Camera::nearPlane).tooltip("Distance of the near plane");
  d.field("far", &Camera::farPlane).tooltip("Distance of the far plane");
  d.field("aspect", &Camera::aspectOverride).tooltip("Width over height; 0 follows the screen");
}

}  // namespace swkit
