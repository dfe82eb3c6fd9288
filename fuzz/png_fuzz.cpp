// Any bytes as a PNG image: decodes within the size limit or is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/engine/codec/codec_error.hpp"
#include "platform/engine/codec/png.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  swkit::codec::PngLimits limits;
  limits.maxPixels = 1024 * 1024;
  try {
    auto img = swkit::codec::decodePng(std::span<const uint8_t>(data, size), limits);
    if (static_cast<size_t>(img.width) * static_cast<size_t>(img.height) > limits.maxPixels) std::abort();
    if (img.rgba.size() != static_cast<size_t>(img.width) * static_cast<size_t>(img.height) * 4) std::abort();
  } catch (const swkit::codec::CodecError&) {}
  return 0;
}
