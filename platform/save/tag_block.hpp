#pragma once

#include "platform/engine/codec/super_fast_hash.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace swkit::save {

// Bytes of a save file or of a web transfer body.
using Bytes = std::vector<std::uint8_t>;

// A dictionary block's content: text keys to text values, in the order they are stored. Keys
// are unique.
using TextDictionary = std::vector<std::pair<std::string, std::string>>;

// A list block's content: texts in order.
using TextList = std::vector<std::string>;

// The two block kinds, with their collection-kind byte.
enum class BlockKind : std::uint8_t {
  Dictionary = 0x52,
  List = 0x53,
};

// One tag block of a save file.
struct TagBlock {
  // The tag that names the block; unique within a file.
  std::string tag;
  // The dictionary or the list held by the block.
  std::variant<TextDictionary, TextList> content;

  // Which of the two kinds content holds.
  BlockKind kind() const {
    return std::holds_alternative<TextDictionary>(content) ? BlockKind::Dictionary : BlockKind::List;
  }
};

// Fixed bytes of the block layout.
namespace layout {
// First byte of every block.
inline constexpr std::uint8_t kTagMarker = 0x7E;
// Byte after the collection kind.
inline constexpr std::uint8_t kTypeMarker = 0xFF;
// Last byte of every block.
inline constexpr std::uint8_t kTerminator = 0x7B;
// Type code of text keys and values: the save library's hash of its text type name.
inline constexpr std::uint32_t kTextTypeCode = codec::superFastHash(u"System.String");
static_assert(kTextTypeCode == 0xFDE9F1EE, "the text type code is fixed by the file format");
// Reserved zero bytes before the count: two in a dictionary block, one in a list block.
inline constexpr std::size_t kDictionaryReserved = 2;
inline constexpr std::size_t kListReserved = 1;
}  // namespace layout

// "dictionary" or "list", for messages.
const char* blockKindName(BlockKind kind);

}  // namespace swkit::save
