#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace swkit::codec {

// MD5 digest of the bytes as 32 lowercase hexadecimal characters.
std::string md5Hex(std::span<const std::uint8_t> bytes);

// MD5 digest of the text's bytes (UTF-8 as stored) as 32 lowercase hexadecimal characters.
std::string md5Hex(std::string_view text);

}  // namespace swkit::codec
