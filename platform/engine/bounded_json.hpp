#pragma once
// Parsing JSON from outside (scene files, traces, content-pack assets) with a bound on how deep
// arrays and objects nest. Everything that walks a parsed document (the scene loader, dumps,
// copies) recurses once per level, so a document nested thousands deep would exhaust the stack;
// the parser refuses it first, naming where the nesting went past the bound.

#include <cstddef>
#include <memory>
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

/// Bytes a text handed to JsonReader::read should have readable past its end (its capacity
/// beyond its size); a text without them is copied once.
inline constexpr std::size_t kJsonReadPadding = 64;

/// A document read once by the fast reader (simdjson) and turned into Json values on demand,
/// one piece at a time: a scene of 100,000 objects is then never one tree of Json values, which
/// would cost more to build and free than the scene itself, and leave its memory behind.
///
/// read() takes the text only when the fast reader does: malformed text, nesting past the bound,
/// an integer outside 64 bits or a byte-order mark make it return false, and parseBoundedJson
/// then gives the document or the exact error. A document it takes gives the same values as
/// the library's parser: the same types, numbers and key order, a repeated key in its first place
/// with its last value ("-0" alone is an unsigned zero here, a signed one there: the same value).
class JsonReader {
public:
  JsonReader();
  ~JsonReader();
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;

  /// Reads `text`, which must outlive the reader; `capacity` is the bytes readable from its
  /// start (kJsonReadPadding past its size saves a copy).
  bool read(std::string_view text, std::size_t capacity, int maxDepth = kJsonMaxDepth);
  /// The whole document.
  Json document() const;
  /// The document, but when its top level is an object whose member `key` is an array, that
  /// member is given as an empty array and its elements are held back for element(): the
  /// member's length is then heldBack(), else 0 with held() false.
  Json documentHoldingBack(std::string_view key);
  bool held() const;
  std::size_t heldBack() const;
  /// Element `i` of the held-back array.
  Json element(std::size_t i) const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace swkit
