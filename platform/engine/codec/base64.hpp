#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace swkit::codec {

// Base64 with the standard alphabet ("A-Z", "a-z", "0-9", "+", "/"), "=" padding to a
// multiple of four characters and no line breaks.
std::string encodeBase64(std::span<const std::uint8_t> bytes);

// Strict decoder: the text must be exactly what encodeBase64 produces for some bytes. White
// space, characters outside the alphabet, a length that is not a multiple of four, padding
// anywhere but at the end (at most two "=") and non-zero bits in the last character before the
// padding are refused by throwing CodecError, whose message names the fault and its offset.
// The empty text decodes to no bytes.
std::vector<std::uint8_t> decodeBase64(std::string_view text);

}  // namespace swkit::codec
