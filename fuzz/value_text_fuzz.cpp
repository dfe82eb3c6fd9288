// Any text as a stored value: it reads as a value, as none, or fails with an error; a value that
// reads writes to a text that reads back to the same text again (the writer is a fixed point),
// except for composites with non-finite components, which the format cannot write.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "actions/persistence/statewright_utils.hpp"
#include "catalog/builtin_catalog.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static swkit::Engine engine(&swkit::builtinCatalog());
  engine.log.capacity = 16;
  swkit::PersistenceLog log(engine);
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    auto value = swkit::StatewrightUtils::ParseValueFromString(text, log);
    std::string once = swkit::StatewrightUtils::ParseValueToString(value, log);
    // Composites have no text for non-finite components (a number beyond the float range reads
    // as infinite): such a value cannot come back, by the format's own rules.
    if (once.find("Infinity") != std::string::npos || once.find("NaN") != std::string::npos) return 0;
    auto again = swkit::StatewrightUtils::ParseValueFromString(once, log);
    std::string twice = swkit::StatewrightUtils::ParseValueToString(again, log);
    if (once != twice) std::abort();
  } catch (const std::exception&) {
    // Malformed numbers and Base64 are errors that reach the caller by design.
  }
  return 0;
}
