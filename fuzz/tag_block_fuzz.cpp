// Any bytes as save data: every block reads or fails with a SaveError; what reads writes back
// to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/save/block_reader.hpp"
#include "platform/save/block_writer.hpp"
#include "platform/save/save_error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  try {
    auto blocks = swkit::save::readBlocks(bytes);
    for (const auto& b : blocks) {
      auto again = swkit::save::encodeBlock(b);
      auto back = swkit::save::readBlocks(again);
      if (back.size() != 1 || swkit::save::encodeBlock(back[0]) != again) std::abort();
    }
  } catch (const swkit::save::SaveError&) {}
  return 0;
}
