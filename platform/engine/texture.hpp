#pragma once
// Textures and materials: engine objects that variables and deformers reference.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"

namespace swkit {

/// A 2D texture of RGBA8 pixels, rows bottom to top.
class Texture2D : public Object {
public:
  static constexpr const char* kTypeName = "Texture2D";
  std::string_view typeName() const override { return kTypeName; }
  Texture2D() = default;
  Texture2D(int w, int h) { resize(w, h); }

  int width() const { return width_; }
  int height() const { return height_; }
  /// Replaces the size; pixels become transparent black.
  void resize(int w, int h) {
    width_ = w > 0 ? w : 0;
    height_ = h > 0 ? h : 0;
    pixels_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
  }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  std::vector<uint8_t>& pixels() { return pixels_; }
  Color getPixel(int x, int y) const;
  void setPixel(int x, int y, Color c);

private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> pixels_;
};

/// A material: a colour and an optional main texture.
class Material : public Object {
public:
  static constexpr const char* kTypeName = "Material";
  std::string_view typeName() const override { return kTypeName; }
  Color color = Color::white();
  Ref<Texture2D> mainTexture;
};

}  // namespace swkit
