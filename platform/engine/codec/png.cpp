/*
 * Converts between raw 8-bit RGBA pixels and PNG files through libspng. Both directions create a
 * context held by a smart pointer, configure it, and pass libspng's return codes through one
 * helper that turns failures into CodecError, so the context is freed on error paths too. Encoding
 * lets the library collect its output in memory and copies that into a vector. Decoding reads the
 * header first and refuses too many pixels before it allocates the pixel buffer.
 */
#include "platform/engine/codec/png.hpp"

#include "platform/engine/codec/codec_error.hpp"

#include <spng.h>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>

namespace swkit::codec {
namespace {

struct ContextDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// libspng allocates the finished PNG with malloc and hands it over to the caller, so it must go
// back through free, not delete.
struct BufferDeleter {
  void operator()(void* buffer) const { std::free(buffer); }
};

void check(int rc, const char* what) {
  if (rc != 0) {
    throw CodecError(std::string(what) + ": " + spng_strerror(rc));
  }
}

}  // namespace

std::vector<std::uint8_t> encodePng(const Image& image) {
  if (image.width <= 0 || image.height <= 0) {
    throw CodecError("PNG encode: invalid image size " + std::to_string(image.width) + "x" +
                     std::to_string(image.height));
  }
  // The sides are widened before multiplying, so the product is not computed in int; a 2x3 image
  // needs 24 bytes.
  const std::size_t expected = std::size_t(image.width) * std::size_t(image.height) * 4;
  if (image.rgba.size() != expected) {
    throw CodecError("PNG encode: a " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                     " image needs " + std::to_string(expected) + " RGBA bytes, got " +
                     std::to_string(image.rgba.size()));
  }
  Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) {
    throw CodecError("PNG encode: out of memory");
  }
  check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1), "PNG encode");
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(image.width);
  ihdr.height = static_cast<std::uint32_t>(image.height);
  ihdr.bit_depth = 8;
  ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  check(spng_set_ihdr(ctx.get(), &ihdr), "PNG encode");
  // Finalizing writes the closing IEND chunk within this call; the buffer fetched below has to be
  // a complete file.
  check(
      spng_encode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE),
      "PNG encode");
  std::size_t size = 0;
  int rc = 0;
  std::unique_ptr<void, BufferDeleter> buffer(spng_get_png_buffer(ctx.get(), &size, &rc));
  check(rc, "PNG encode");
  if (!buffer) {
    throw CodecError("PNG encode: no output");
  }
  const auto* begin = static_cast<const std::uint8_t*>(buffer.get());
  return std::vector<std::uint8_t>(begin, begin + size);
}

Image decodePng(std::span<const std::uint8_t> bytes, const PngLimits& limits) {
  Context ctx(spng_ctx_new(0));
  if (!ctx) {
    throw CodecError("PNG decode: out of memory");
  }
  // libspng takes per-side limits; the pixel-count limit below is the one that binds.
  constexpr std::uint64_t kSideMax = std::numeric_limits<std::int32_t>::max();
  // No side of a non-empty image can exceed its pixel count, so the pixel limit also serves as the
  // side limit. The cap at 2^31-1 keeps the later casts of width and height to int in range.
  const auto side = static_cast<std::uint32_t>(std::min(limits.maxPixels, kSideMax));
  check(spng_set_image_limits(ctx.get(), side, side), "PNG decode");
  check(spng_set_chunk_limits(ctx.get(), limits.maxChunkSize, limits.maxChunkCache), "PNG decode");
  check(spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()), "PNG decode");

  spng_ihdr ihdr{};
  check(spng_get_ihdr(ctx.get(), &ihdr), "PNG decode");
  // Widening one factor makes this a 64-bit product, which two 32-bit sides cannot overflow. With
  // the default limit of 16777216, 4096x4097 gives 16781312 and is refused.
  const std::uint64_t pixels = std::uint64_t{ihdr.width} * ihdr.height;
  if (pixels > limits.maxPixels) {
    throw CodecError("PNG decode: image of " + std::to_string(ihdr.width) + "x" +
                     std::to_string(ihdr.height) + " exceeds the limit of " +
                     std::to_string(limits.maxPixels) + " pixels");
  }
  std::size_t size = 0;
  check(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size), "PNG decode");
  Image image;
  image.width = static_cast<int>(ihdr.width);
  image.height = static_cast<int>(ihdr.height);
  image.rgba.resize(size);
  // The TRNS flag applies a tRNS chunk's transparency to the alpha channel; without it those
  // pixels would come out opaque.
  check(spng_decode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS),
        "PNG decode");
  // The image is complete once the pixel data is inflated; reading on to IEND also checks the
  // last data chunk's CRC and refuses a file cut after its pixels.
  check(spng_decode_chunks(ctx.get()), "PNG decode");
  return image;
}

}  // namespace swkit::codec
