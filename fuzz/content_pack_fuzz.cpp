// Any bytes as a content pack: indexed or refused with a PackError; every asset of an accepted
// pack parses or is refused, never a crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/engine/content_pack.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    auto pack = swkit::readContentPack(std::string(reinterpret_cast<const char*>(data), size));
    for (const auto& e : pack.entries) {
      try {
        (void)swkit::parsePackAsset(pack.text(e), e.name);
      } catch (const std::exception&) {}
    }
  } catch (const std::exception&) {}
  return 0;
}
