#pragma once
// UTF-8 text: the one validator (save files, content packs) and cuts on character boundaries.

#include <cstddef>
#include <string_view>

namespace swkit {

/// True when the bytes are well-formed UTF-8: no overlong forms, no surrogate code points,
/// nothing above U+10FFFF, no cut sequence. Plain ASCII runs are checked eight bytes at a time.
bool isValidUtf8(std::string_view bytes);

/// The number of characters (code points) in UTF-8 text.
std::size_t utf8Length(std::string_view text);

/// The byte length of the first `count` characters of UTF-8 text (the whole text when it has no
/// more); the cut never falls inside a multi-byte sequence.
std::size_t utf8PrefixBytes(std::string_view text, std::size_t count);

}  // namespace swkit
