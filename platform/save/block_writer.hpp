#pragma once

#include "platform/save/tag_block.hpp"

#include <string_view>

namespace swkit::save {

// Writers of tag blocks in the save-file layout:
//
//   0x7E, tag text, block length (int32), collection kind (0x52 dictionary, 0x53 list), 0xFF,
//   value type code, [key type code, dictionary only], reserved zeros (2 or 1), count (int32),
//   the texts, 0x7B
//
// Integers are little-endian; a text is its UTF-8 byte count as an unsigned base-128 varint
// followed by the bytes; the block length counts every byte after its own field. Every writer
// throws SaveError (InvalidInput) for a text that is not valid UTF-8, for duplicate dictionary
// keys and for a block too large for its 32-bit length; nothing is appended then.

// Appends the dictionary block of the tag to out.
void appendDictionaryBlock(Bytes& out, std::string_view tag, const TextDictionary& entries);

// Appends the list block of the tag to out.
void appendListBlock(Bytes& out, std::string_view tag, const TextList& elements);

// Appends the block, whichever its kind.
void appendBlock(Bytes& out, const TagBlock& block);

// The dictionary block of the tag on its own.
Bytes encodeDictionaryBlock(std::string_view tag, const TextDictionary& entries);

// The list block of the tag on its own.
Bytes encodeListBlock(std::string_view tag, const TextList& elements);

// The block on its own, whichever its kind.
Bytes encodeBlock(const TagBlock& block);

}  // namespace swkit::save
