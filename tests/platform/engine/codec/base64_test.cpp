/*
 * Checks the Base64 encoder and its strict decoder against each other and against fixed texts. The
 * known pairs and the round trips run both directions, so an error that the two share shows up
 * against the literals. The last test feeds the decoder malformed text and matches the reason in
 * the CodecError it throws.
 */
#include "platform/engine/codec/base64.hpp"

#include "platform/engine/codec/codec_error.hpp"

#include <gtest/gtest.h>

namespace swkit::codec {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesStandardVectorsAndDecodesThemBack) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(encodeBase64(bytesOf(plain)), encoded) << plain;
    EXPECT_EQ(decodeBase64(encoded), bytesOf(plain)) << encoded;
  }
}

TEST(Base64, FloatRecordOfAVector2) {
  // Type byte 0 and the little-endian floats 1 and 2, as the preference store keeps them.
  const std::vector<std::uint8_t> record{0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40};
  EXPECT_EQ(encodeBase64(record), "AAAAgD8AAABA");
  EXPECT_EQ(decodeBase64("AAAAgD8AAABA"), record);
}

// The bytes run from 255 down to 0, and only the full size of 256 holds all of them. Sizes 250,
// 251 and 252 leave 1, 2 and 0 bytes after the last group of three, so each form of padding
// occurs.
TEST(Base64, EveryByteValueAndEveryTailLengthRoundTrips) {
  std::vector<std::uint8_t> all;
  for (int i = 0; i < 256; ++i) {
    all.push_back(static_cast<std::uint8_t>(255 - i));
  }
  for (std::size_t size = 250; size <= all.size(); ++size) {
    const std::vector<std::uint8_t> bytes(all.begin(), all.begin() + static_cast<long>(size));
    const std::string text = encodeBase64(bytes);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(decodeBase64(text), bytes);
  }
}

TEST(Base64, StrictDecoderRefusesWhatTheEncoderNeverWrites) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Zg=", "multiple of 4"},             // bad length
      {"Zm9vY", "multiple of 4"},           // bad length
      {"Zm9v\n", "multiple of 4"},          // line break
      {"Zm9vZm9 ", "not in the alphabet"},  // white space
      {"Zm-v", "not in the alphabet"},      // URL-safe alphabet
      {"Zm_v", "not in the alphabet"},
      {"Zm9\xC3", "not in the alphabet"},
      {"=Zm9", "padding"},  // padding first
      {"Zg=a", "padding"},  // padding inside
      {"Z===", "padding"},  // three padding characters
      {"====", "padding"},
      {"Zm9v====", "padding"},
      {"Zh==", "trailing bits"},  // 'h' leaves non-zero bits after the one byte
      {"Zm9=", "trailing bits"},  // '9' leaves non-zero bits after the two bytes
  };
  // Take "Zh==": 'Z' is 011001 and 'h' is 100001, so the byte is 01100110 ('f') and the bits 0001
  // are left over. "Zg==" leaves 0000 and is the one accepted spelling of 'f'.
  for (const auto& [text, fault] : cases) {
    try {
      (void)decodeBase64(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const CodecError& error) {
      // Only a fragment of the message is compared, so its wording may change around that
      // fragment.
      EXPECT_NE(std::string_view(error.what()).find(fault), std::string_view::npos)
          << text << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace swkit::codec
