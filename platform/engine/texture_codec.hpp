#pragma once
// PNG encoding of textures and loading image bytes into a texture.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/engine/codec/png.hpp"
#include "platform/engine/texture.hpp"

namespace swkit {

/// What loadImage accepts from bytes it does not trust: at most 4096 * 4096 pixels.
inline codec::PngLimits imageLimits() { return codec::PngLimits{}; }

/// The texture as PNG bytes (8-bit RGBA). Throws codec::CodecError for a texture without pixels.
std::vector<std::uint8_t> encodeToPng(const Texture2D& texture);

/// Loads PNG bytes into the texture, which takes the image's size and pixels. Returns false and
/// leaves the texture as it was when the bytes are not a valid image or exceed the limits.
bool loadImage(Texture2D& texture, std::span<const std::uint8_t> bytes,
               const codec::PngLimits& limits = imageLimits());

}  // namespace swkit
