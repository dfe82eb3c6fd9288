#pragma once
// Pictures drawn with OpenGL offscreen: an EGL context on Mesa's software rasteriser (llvmpipe),
// found among the EGL devices by its EGL_MESA_device_software extension, so no display, no GPU
// and no environment variable is needed, and the same scene gives the same pixels on every
// machine with the same Mesa. Drawing: the draw list's triangles, each in its colour, lit by a
// light from above and one from the eye, both sides of every surface, with 4x multisampling.

#include <memory>
#include <string>

#include "platform/engine/codec/png.hpp"
#include "platform/engine/math.hpp"

namespace swkit {

struct DrawList;
struct RenderView;

/// The largest picture side (the size a picture may ask for).
inline constexpr int kMaxPictureSide = 16384;

class OffscreenRenderer {
public:
  /// A context with a picture of `width` x `height` pixels (1..kMaxPictureSide each); nullptr
  /// with `error` set when there is no software EGL device or the picture cannot be made.
  static std::unique_ptr<OffscreenRenderer> create(int width, int height, std::string& error);
  ~OffscreenRenderer();
  OffscreenRenderer(const OffscreenRenderer&) = delete;
  OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

  /// Draws the list as the view sees it over `background`; rows top to bottom, alpha opaque.
  codec::Image draw(const DrawList& list, const RenderView& view, Color background = kBackground);
  /// The OpenGL renderer's name ("llvmpipe (LLVM ...)").
  const std::string& rendererName() const { return rendererName_; }

  static constexpr Color kBackground{0.15f, 0.17f, 0.20f, 1};

private:
  struct Gl;
  OffscreenRenderer();
  std::unique_ptr<Gl> gl_;
  std::string rendererName_;
};

}  // namespace swkit
