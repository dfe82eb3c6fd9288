#pragma once

#include "platform/save/tag_block.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace swkit::save {

// Where one block sits in a buffer of save data.
struct BlockSpan {
  // The block's tag.
  std::string tag;
  // Dictionary or list.
  BlockKind kind = BlockKind::Dictionary;
  // Offset of the block's tag marker in the buffer.
  std::size_t offset = 0;
  // Bytes from the tag marker up to and including the terminator.
  std::size_t size = 0;
};

// Readers of save data: a buffer holding zero or more tag blocks back to back (a save file, or
// the body of a download). Every reader checks the whole buffer, bounds first, before it gives
// anything back: a block cut short throws SaveError Truncated, anything else that is not the
// layout (wrong marker, type code or reserved byte, block length that disagrees with the
// content, invalid UTF-8, duplicate keys or tags, bytes after the last block) throws SaveError
// Corrupt. Messages give the byte offset and, once known, the tag. An empty buffer holds no
// blocks.

// Every block of the buffer in order.
std::vector<BlockSpan> scanBlocks(std::span<const std::uint8_t> data);

// The tags of the buffer's blocks in order.
std::vector<std::string> blockTags(std::span<const std::uint8_t> data);

// Every block of the buffer, decoded, in order.
std::vector<TagBlock> readBlocks(std::span<const std::uint8_t> data);

// The block of the tag; SaveError MissingTag when there is none.
TagBlock readBlock(std::span<const std::uint8_t> data, std::string_view tag);

// The dictionary of the tag; SaveError MissingTag when there is no block for the tag, WrongKind
// when the tag's block is a list.
TextDictionary readDictionary(std::span<const std::uint8_t> data, std::string_view tag);

// The list of the tag; SaveError MissingTag when there is no block for the tag, WrongKind when
// the tag's block is a dictionary.
TextList readList(std::span<const std::uint8_t> data, std::string_view tag);

}  // namespace swkit::save
