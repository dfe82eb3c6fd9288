#pragma once
// Parsing JSON from outside (scene files, traces, content-pack assets) with a bound on how deep
// arrays and objects nest. Everything that walks a parsed document (the scene loader, dumps,
// copies) recurses once per level, so a document nested thousands deep would exhaust the stack;
// the parser refuses it first, naming where the nesting went past the bound.

#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/engine/reflect.hpp"

namespace swkit {

/// Deepest nesting of arrays and objects accepted from outside, counting the outermost value.
inline constexpr int kJsonMaxDepth = 512;

/// A document nested deeper than the bound. `path` is the JSON path of the first array or object
/// past it ("/objects/0/children/0/..."), as the scene loader's errors name places.
class JsonNestingError : public std::runtime_error {
public:
  JsonNestingError(std::string where, int bound);
  const std::string path;
  const int limit;
};

/// Parses JSON text as Json::parse does (the same Json::parse_error for malformed text, the
/// same document for good text), nested at most `maxDepth` levels deep (JsonNestingError past it).
Json parseBoundedJson(std::string_view text, int maxDepth = kJsonMaxDepth);

}  // namespace swkit
