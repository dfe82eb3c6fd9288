#include "platform/engine/codec/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace swkit {
namespace {

// Every rule of well-formed UTF-8, with the faulty byte at each offset around the eight-byte
// ASCII fast path, so a run that hides a bad byte inside a word is caught as well.
TEST(Utf8, ValidatorAcceptsWellFormedTextOnly) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA4", true},           // U+00E4
      {"\xE6\x97\xA5", true},       // U+65E5
      {"\xF0\x9F\x98\x80", true},   // U+1F600
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF, the last code point
      {"\xED\x9F\xBF", true},       // U+D7FF, just below the surrogates
      {"\x80", false},              // a lone continuation byte
      {"\xC0\xAF", false},          // overlong "/"
      {"\xC1\xBF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong three-byte
      {"\xF0\x8F\xBF\xBF", false},  // overlong four-byte
      {"\xED\xA0\x80", false},      // U+D800, a surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", false},  // no such lead byte
      {"\xFF", false},
      {"\xC3", false},  // cut sequence
      {"\xE6\x97", false},
      {"\xC3\x41", false},  // continuation byte missing
  };
  for (const auto& [bytes, valid] : cases) {
    for (size_t pad = 0; pad < 18; ++pad) {
      const std::string text = std::string(pad, 'a') + bytes + std::string(pad % 9, 'b');
      EXPECT_EQ(isValidUtf8(text), valid) << "case " << testing::PrintToString(bytes) << " after " << pad;
    }
  }
}

TEST(Utf8, LengthsAndPrefixesCountCharacters) {
  const std::string text = "a\xC3\xA4\xE6\x97\xA5\xF0\x9F\x98\x80z";  // a, ä, 日, 😀, z
  EXPECT_EQ(utf8Length(text), 5u);
  const size_t bytes[] = {0, 1, 3, 6, 10, 11, 11};
  for (size_t n = 0; n < std::size(bytes); ++n) EXPECT_EQ(utf8PrefixBytes(text, n), bytes[n]) << n;
  EXPECT_EQ(utf8PrefixBytes("", 3), 0u);
}

}  // namespace
}  // namespace swkit
