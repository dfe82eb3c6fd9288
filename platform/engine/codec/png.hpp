#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace swkit::codec {

// An 8-bit RGBA image, rows top to bottom, four bytes per pixel.
struct Image {
  // Width in pixels.
  int width = 0;
  // Height in pixels.
  int height = 0;
  // width * height * 4 bytes: red, green, blue, alpha of each pixel, row after row.
  std::vector<std::uint8_t> rgba;
};

// What decodePng accepts from bytes it does not trust.
struct PngLimits {
  // Largest width * height accepted; larger images are refused before any pixel is decoded.
  std::uint64_t maxPixels = std::uint64_t{4096} * 4096;
  // Largest single chunk accepted, in bytes.
  std::size_t maxChunkSize = std::size_t{8} << 20;
  // Largest total of ancillary chunk data kept while decoding, in bytes.
  std::size_t maxChunkCache = std::size_t{32} << 20;
};

// Encodes an image as PNG (8-bit RGBA, no interlacing). Throws CodecError when the size is not
// positive or rgba does not hold width * height * 4 bytes.
std::vector<std::uint8_t> encodePng(const Image& image);

// Decodes PNG bytes of any colour type and bit depth to 8-bit RGBA. Throws CodecError for data
// that is not a valid PNG, is truncated or corrupt, or exceeds the limits.
Image decodePng(std::span<const std::uint8_t> bytes, const PngLimits& limits = {});

}  // namespace swkit::codec
