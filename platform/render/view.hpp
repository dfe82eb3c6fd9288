#pragma once
// Where a picture is seen from: a camera of the scene, through its own view and projection
// matrices, or, for a scene without one, a view that frames everything drawn.

#include <string>

#include "platform/engine/math.hpp"

namespace swkit {

class Camera;
struct DrawList;

/// World to camera space and camera space to OpenGL clip space, and where the eye is.
struct RenderView {
  Matrix4 view{1.0f};
  Matrix4 projection{1.0f};
  Vector3 eye{0};
};

/// What keeps the camera from making a picture of `width` x `height` pixels: an aspect that is
/// not a positive finite number, a field of view or size out of range, a near plane not in front of the far
/// plane (or, for perspective, not in front of the eye). Empty when nothing does.
std::string cameraProblem(const Camera& camera, int width, int height);

/// The camera's matrices for a picture of `width` x `height` pixels: Camera::viewMatrix() and
/// Camera::projectionMatrix() with the picture as the screen (a camera whose aspect is set keeps
/// it). The scene's own screen is left as it was.
RenderView cameraView(Camera& camera, int width, int height);

/// A perspective view from above and in front (-z) of everything in the list, framing it whole.
RenderView framingView(const DrawList& list, int width, int height);

}  // namespace swkit
