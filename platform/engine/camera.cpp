#include "platform/engine/camera.hpp"

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "platform/engine/engine.hpp"

namespace swkit {

float Camera::aspect() const {
  if (aspectOverride > 0) return aspectOverride;
  const Screen& s = engine().screen;
  // The casts come before the division: in integers 1920 by 1080 would give 1 instead of about
  // 1.78.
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

Vector3 Camera::viewportToView(const Matrix4& p, Vector3 v) {
  // Clip w and the x and y rows of the projection depend on the depth alone, so a viewport point
  // with its depth solves for camera-space x and y directly (no 4x4 inverse, no depth-buffer z).
  const float d = v.z;
  const float w = p[2][3] * d + p[3][3];
  const float nx = v.x * 2.0f - 1.0f, ny = v.y * 2.0f - 1.0f;
  return {(nx * w - p[2][0] * d - p[3][0]) / p[0][0], (ny * w - p[2][1] * d - p[3][1]) / p[1][1], d};
}

Matrix4 Camera::cameraToWorld(const Matrix4& view) const {
  // The view is a rotation and a move, so its inverse is the transposed rotation and the eye.
  Matrix4 m(glm::transpose(glm::mat3(view)));
  m[3] = Vector4(transform().position(), 1.0f);
  return m;
}

Ray Camera::rayThroughViewport(Vector3 viewport) const {
  const Matrix4 proj = projectionMatrix();
  const Matrix4 toWorld = cameraToWorld(viewMatrix());
  Ray r;
  if (orthographic) {
    r.origin = Vector3(toWorld * Vector4(viewportToView(proj, {viewport.x, viewport.y, nearPlane}), 1.0f));
    r.direction = glm::normalize(Vector3(toWorld[2]));
  } else {
    // Through the eye: the view point at unit depth gives the direction, scaled by the near
    // distance it gives the origin on the near plane.
    const Vector3 atUnit = viewportToView(proj, {viewport.x, viewport.y, 1.0f});
    r.origin = Vector3(toWorld * Vector4(atUnit * nearPlane, 1.0f));
    r.direction = glm::normalize(glm::mat3(toWorld) * atUnit);
  }
  return r;
}

Ray Camera::rayThroughScreen(Vector3 screen) const { return rayThroughViewport(screenToViewport(screen)); }

Vector3 Camera::toViewport(Vector3 world) const {
  const Vector4 view = viewMatrix() * Vector4(world, 1.0f);
  const Vector4 clip = projectionMatrix() * view;
  // Perspective clip w is the depth, so a point at depth 0 has no finite projection.
  return {clip.x / clip.w * 0.5f + 0.5f, clip.y / clip.w * 0.5f + 0.5f, view.z};
}

Vector3 Camera::toScreen(Vector3 world) const { return viewportToScreen(toViewport(world)); }

Vector3 Camera::fromViewport(Vector3 viewport) const {
  const Vector3 view = viewportToView(projectionMatrix(), viewport);
  return Vector3(cameraToWorld(viewMatrix()) * Vector4(view, 1.0f));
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
  // Each match overwrites found, so getting the first camera rests on true ending the walk.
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
