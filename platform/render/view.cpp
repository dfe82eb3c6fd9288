/*
 * Turns a scene camera, or the bounds of a draw list when there is no camera, into the matrices
 * and eye position a picture is drawn with. The camera functions put the picture's size into the
 * engine's shared screen while they read the camera, and a guard object restores it on return. The
 * framing function touches no engine state and works from the list's bounds alone.
 */
#include "platform/render/view.hpp"

#include <cmath>

#include <fmt/format.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/draw_list.hpp"

namespace swkit {

namespace {

// The scene's screen as the picture's while the camera's matrices are read.
class PictureScreen {
public:
  PictureScreen(Engine& e, int width, int height) : screen_(e.screen), saved_(e.screen) {
    screen_.width = width;
    screen_.height = height;
  }
  // Runs after the return value is built, so matrices read in a return statement still see the
  // picture's size.
  ~PictureScreen() { screen_ = saved_; }
  PictureScreen(const PictureScreen&) = delete;
  PictureScreen& operator=(const PictureScreen&) = delete;

private:
  Screen& screen_;
  Screen saved_;
};

}  // namespace

std::string cameraProblem(const Camera& camera, int width, int height) {
  PictureScreen s(camera.engine(), width, height);
  const float a = camera.aspect();
  const float n = camera.nearPlane, f = camera.farPlane;
  // The comparisons here are negated so that NaN, which fails every ordering test, is reported
  // too.
  if (!(a > 0) || !std::isfinite(a)) return fmt::format("its aspect ({}) is not a positive finite number", a);
  if (!std::isfinite(n) || !std::isfinite(f))
    return fmt::format("its near ({}) and far ({}) planes are not finite", n, f);
  if (!(n < f)) return fmt::format("its near plane ({}) is not in front of its far plane ({})", n, f);
  if (camera.orthographic) {
    if (!(camera.orthographicSize > 0) || !std::isfinite(camera.orthographicSize))
      return fmt::format("its orthographic size ({}) is not above zero", camera.orthographicSize);
  } else {
    if (!(n > 0)) return fmt::format("its near plane ({}) is not in front of the eye", n);
    if (!(camera.verticalFov > 0 && camera.verticalFov < 180))
      return fmt::format("its field of view ({}) is not between 0 and 180 degrees", camera.verticalFov);
  }
  return {};
}

RenderView cameraView(Camera& camera, int width, int height) {
  PictureScreen s(camera.engine(), width, height);
  return {camera.viewMatrix(), camera.projectionMatrix(), camera.transform().position()};
}

RenderView framingView(const DrawList& list, int width, int height) {
  const Vector3 lo = list.boundsMin, hi = list.boundsMax;
  const Vector3 centre = 0.5f * (lo + hi);
  float radius = 0.5f * glm::length(hi - lo);
  // A box shrunk to a point would put the near and far planes together; with radius 1 the distance
  // becomes 0.1 and the planes 0.001 and 2.1.
  if (!(radius > 1e-6f) || !std::isfinite(radius)) radius = 1;
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float fov = glm::radians(40.0f);
  const float tanV = std::tan(0.5f * fov), tanH = tanV * aspect;
  // The eye looks at the centre from above and in front; it stands back as far as the box's
  // farthest-out corner needs, across and up the view.
  const Vector3 back = glm::normalize(Vector3(0.45f, 0.55f, -1.0f));
  const Vector3 forward = -back;
  // Left-handed order, matching lookAtLH below; forward is never parallel to the world's up, so
  // the cross product is not zero.
  const Vector3 right = glm::normalize(glm::cross(Vector3(0, 1, 0), forward));
  const Vector3 up = glm::cross(forward, right);
  float distance = 0;
  for (int corner = 0; corner < 8; ++corner) {
    // The three bits of the index pick the high or low side per axis: 5 (binary 101) gives hi.x,
    // lo.y, hi.z.
    const Vector3 p((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z);
    const Vector3 d = p - centre;
    const float z = glm::dot(d, forward);
    // A corner nearer to the eye than the centre has negative z and needs more distance: one unit
    // up with z = -1 needs 1 / 0.364 + 1, about 3.75.
    distance =
        std::max({distance, std::abs(glm::dot(d, right)) / tanH - z, std::abs(glm::dot(d, up)) / tanV - z});
  }
  distance = std::max(1.08f * distance, 0.1f * radius);
  const Vector3 eye = centre + distance * back;
  RenderView v;
  v.view = glm::lookAtLH(eye, centre, Vector3(0, 1, 0));
  // The box lies within one radius of the centre, so two leave slack; the floor of 1% of the
  // distance keeps the near plane in front of the eye.
  v.projection = glm::perspectiveLH_NO(fov, aspect, std::max(distance - 2 * radius, 0.01f * distance),
                                       distance + 2 * radius);
  v.eye = eye;
  return v;
}

}  // namespace swkit
