// Any text as Base64: decodes or is refused; what decodes encodes back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/engine/codec/base64.hpp"
#include "platform/engine/codec/codec_error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    auto bytes = swkit::codec::decodeBase64(text);
    if (swkit::codec::encodeBase64(bytes) != text) std::abort();
  } catch (const swkit::codec::CodecError&) {}
  return 0;
}
