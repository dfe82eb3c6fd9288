/*
 * Hashes bytes with OpenSSL's one-shot digest call and spells the result as lowercase hex; the
 * text overload reinterprets its characters as bytes and forwards to the byte overload.
 */
#include "platform/engine/codec/md5.hpp"

#include "platform/engine/codec/codec_error.hpp"

#include <openssl/evp.h>

namespace swkit::codec {

std::string md5Hex(std::span<const std::uint8_t> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    throw CodecError("MD5: digest failed");
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // The high nibble goes first, so byte 0x3A becomes "3a".
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0F]);
  }
  return out;
}

std::string md5Hex(std::string_view text) {
  return md5Hex(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace swkit::codec
