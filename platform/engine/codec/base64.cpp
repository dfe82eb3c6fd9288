/*
 * Converts bytes to Base64 text and back, refusing text the encoder could not have written. Both
 * directions share one alphabet: the encoder indexes it, and the decoder uses a reverse table
 * built from it at compile time. Decoding checks the length, sets the end padding aside, then
 * gathers six bits per character and emits a byte whenever eight are there.
 */
#include "platform/engine/codec/base64.hpp"

#include "platform/engine/codec/codec_error.hpp"

#include <array>
#include <string>

namespace swkit::codec {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Cannot clash with a real entry, as those run from 0 to 63.
constexpr std::uint8_t kInvalid = 0xFF;

// Every entry starts as kInvalid because zero is a real value, that of 'A'.
constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) {
    entry = kInvalid;
  }
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecodeTable = makeDecodeTable();

// Quotes visible ASCII; a space, control character or byte from 0x7F up is given in hex, so a
// newline reads "byte 0x0A".
std::string describeChar(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x21 && byte < 0x7F) {
    return std::string("'") + c + "'";
  }
  constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 0x0F];
}

}  // namespace

std::string encodeBase64(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // For example, "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
    const std::uint32_t triple =
        (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(triple >> 18) & 0x3F]);
    out.push_back(kAlphabet[(triple >> 12) & 0x3F]);
    out.push_back(kAlphabet[(triple >> 6) & 0x3F]);
    out.push_back(kAlphabet[triple & 0x3F]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // Eight bits fill one character and part of a second, whose low four bits stay zero: "M" gives
    // "TQ==".
    const std::uint32_t triple = std::uint32_t{bytes[i]} << 16;
    out.push_back(kAlphabet[(triple >> 18) & 0x3F]);
    out.push_back(kAlphabet[(triple >> 12) & 0x3F]);
    out.append("==");
  } else if (rest == 2) {
    const std::uint32_t triple = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
    out.push_back(kAlphabet[(triple >> 18) & 0x3F]);
    out.push_back(kAlphabet[(triple >> 12) & 0x3F]);
    out.push_back(kAlphabet[(triple >> 6) & 0x3F]);
    out.push_back('=');
  }
  return out;
}

std::vector<std::uint8_t> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) {
    throw CodecError("invalid Base64: length " + std::to_string(text.size()) + " is not a multiple of 4");
  }
  // Counts two at most, so a third '=' stays among the data characters and is refused in the loop.
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') {
    padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  }
  const std::size_t dataChars = text.size() - padding;

  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  std::uint32_t accumulator = 0;
  int bits = 0;
  for (std::size_t i = 0; i < dataChars; ++i) {
    const char c = text[i];
    const std::uint8_t value = kDecodeTable[static_cast<unsigned char>(c)];
    if (value == kInvalid) {
      if (c == '=') {
        throw CodecError("invalid Base64: padding '=' at offset " + std::to_string(i) + " before the end");
      }
      throw CodecError("invalid Base64: " + describeChar(c) + " at offset " + std::to_string(i) +
                       " is not in the alphabet");
    }
    // Used bits are never cleared: they move up and drop off the top, and the cast below keeps
    // just the current byte.
    accumulator = (accumulator << 6) | value;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((accumulator >> bits) & 0xFF));
    }
  }
  // A final group of 2 or 3 characters leaves 4 or 2 bits that no byte uses; the encoder writes
  // them as zero, so anything else is a text it cannot have produced.
  if ((accumulator & ((1u << bits) - 1)) != 0) {
    // Here "TR==" fails, as 'R' is 17 and its low four bits are 0001. Empty text never gets here,
    // since its accumulator is zero.
    throw CodecError("invalid Base64: non-zero trailing bits in the character at offset " +
                     std::to_string(dataChars - 1));
  }
  return out;
}

}  // namespace swkit::codec
