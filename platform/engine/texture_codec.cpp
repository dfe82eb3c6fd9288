/*
 * Moves pixels between textures and PNG bytes through a temporary codec image, flipping the row
 * order on the way in both directions. Encoding reports failure by throwing, while loading turns
 * codec errors into false and touches the texture only once the decoded image has passed its
 * checks.
 */
#include "platform/engine/texture_codec.hpp"

#include <cstring>

#include "platform/engine/codec/codec_error.hpp"

namespace swkit {

namespace {
// Copies rows in reverse order: textures keep rows bottom to top, images top to bottom.
void flipRows(const std::uint8_t* from, std::uint8_t* to, int width, int height) {
  // Both buffers must hold height full rows and must not overlap. With height 3, row 0 goes to row
  // 2 and row 1 stays in place.
  const size_t row = static_cast<size_t>(width) * 4;
  for (int y = 0; y < height; ++y)
    std::memcpy(to + static_cast<size_t>(height - 1 - y) * row, from + static_cast<size_t>(y) * row, row);
}
}  // namespace

std::vector<std::uint8_t> encodeToPng(const Texture2D& texture) {
  codec::Image image;
  image.width = texture.width();
  image.height = texture.height();
  if (image.width <= 0 || image.height <= 0) throw codec::CodecError("the texture has no pixels to encode");
  image.rgba.resize(texture.pixels().size());
  flipRows(texture.pixels().data(), image.rgba.data(), image.width, image.height);
  return codec::encodePng(image);
}

bool loadImage(Texture2D& texture, std::span<const std::uint8_t> bytes, const codec::PngLimits& limits) {
  codec::Image image;
  try {
    image = codec::decodePng(bytes, limits);
  } catch (const codec::CodecError&) {
    return false;
  }
  // flipRows works on raw pointers, so the buffer must hold exactly four bytes for each pixel
  // before it is read.
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4)
    return false;
  // Sizes the destination for the copy, and comes after every early return so a refused image
  // leaves the texture unchanged.
  texture.resize(image.width, image.height);
  flipRows(image.rgba.data(), texture.pixels().data(), image.width, image.height);
  return true;
}

}  // namespace swkit
