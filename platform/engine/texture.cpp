/*
 * Converts single pixels between float colours and stored bytes, four per pixel and row after row.
 * Coordinates outside the texture read as clear and write nothing.
 */
#include "platform/engine/texture.hpp"

#include <cmath>

namespace swkit {

Color Texture2D::getPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return Color::clear();
  // Widened before multiplying so large textures don't overflow int. At width 4, pixel (1, 2)
  // starts at byte (2 * 4 + 1) * 4 = 36.
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
  return {pixels_[i] / 255.0f, pixels_[i + 1] / 255.0f, pixels_[i + 2] / 255.0f, pixels_[i + 3] / 255.0f};
}

void Texture2D::setPixel(int x, int y, Color c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
  // Clamping keeps the result within a byte; 0.5 gives 127.5, which rounds to 128.
  auto q = [](float v) { return static_cast<uint8_t>(std::lround(clamp01(v) * 255.0f)); };
  pixels_[i] = q(c.r);
  pixels_[i + 1] = q(c.g);
  pixels_[i + 2] = q(c.b);
  pixels_[i + 3] = q(c.a);
}

}  // namespace swkit
