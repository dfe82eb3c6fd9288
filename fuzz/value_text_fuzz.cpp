// Any text as a stored value: it reads as a value, as none, or fails with an error; a value that
// reads writes to a text that reads back to the same text again (the writer is a fixed point),
// except for composites with non-finite components, which the format cannot write.
//
// The composite scanner is also held against a plain std::regex of its pattern, for every
// composite kind, on the text itself and on the text behind each kind's "name(": both must give
// the same verdict, and on a match the same floats as strtof of each captured number.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <regex>
#include <string>

#include "actions/persistence/statewright_utils.hpp"
#include "catalog/builtin_catalog.hpp"

namespace {

struct CompositeKind {
  const char* name;
  size_t count;
  std::regex pattern;
};

std::regex compositePattern(const std::string& name, size_t count) {
  const std::string number = R"(([-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?))";
  std::string p = R"(\s*)" + name + R"(\()";
  for (size_t i = 0; i < count; ++i) p += (i ? "," : "") + number;
  p += R"(\))";
  return std::regex(p, std::regex::ECMAScript);
}

CompositeKind* compositeKinds() {
  static CompositeKind kinds[] = {
      {"vector2", 2, compositePattern("vector2", 2)},       {"vector3", 3, compositePattern("vector3", 3)},
      {"vector4", 4, compositePattern("vector4", 4)},       {"rect", 4, compositePattern("rect", 4)},
      {"quaternion", 4, compositePattern("quaternion", 4)}, {"color", 4, compositePattern("color", 4)},
  };
  return kinds;
}

void compareWithRegex(const std::string& text, const CompositeKind& kind) {
  float mine[4] = {0, 0, 0, 0};
  const bool matched = swkit::valuetext::matchComposite(text, kind.name, mine, kind.count);
  std::smatch m;
  const bool expected = std::regex_search(text, m, kind.pattern, std::regex_constants::match_continuous);
  if (matched != expected) std::abort();
  if (!matched) return;
  for (size_t i = 0; i < kind.count; ++i) {
    // Group 2i+1 is the number, 2i+2 its exponent. strtof rounds to nearest and gives an infinity
    // or a zero beyond the float range, as float content reads.
    const std::string number = m[2 * i + 1].str();
    const float reference = std::strtof(number.c_str(), nullptr);
    if (std::bit_cast<std::uint32_t>(reference) != std::bit_cast<std::uint32_t>(mine[i])) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static swkit::Engine engine(&swkit::builtinCatalog());
  engine.log.capacity = 16;
  swkit::PersistenceLog log(engine);
  std::string text(reinterpret_cast<const char*>(data), size);

  // std::regex recurses per character; texts the scanner meets are short.
  if (size <= 512) {
    for (size_t k = 0; k < 6; ++k) {
      const CompositeKind& kind = compositeKinds()[k];
      compareWithRegex(text, kind);
      compareWithRegex(std::string(kind.name) + "(" + text, kind);
    }
  }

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
