#include "platform/engine/codec/md5.hpp"
#include "platform/engine/codec/super_fast_hash.hpp"

#include <gtest/gtest.h>

namespace swkit::codec {
namespace {

TEST(Md5, LowercaseHexOfKnownTexts) {
  EXPECT_EQ(md5Hex(std::string_view("")), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5Hex(std::string_view("The quick brown fox jumps over the lazy dog")),
            "9e107d9d372bb6826bd81d3542a419d6");
  // UTF-8 bytes as stored: "é" is C3 A9.
  const std::uint8_t bytes[] = {0xC3, 0xA9};
  EXPECT_EQ(md5Hex(std::string_view("\xC3\xA9")), md5Hex(std::span<const std::uint8_t>(bytes)));
}

TEST(SuperFastHash, TextTypeCodeOfTheSaveFormat) {
  static_assert(superFastHash(u"System.String") == 0xFDE9F1EEu);
  EXPECT_EQ(superFastHash(u"System.String"), 0xFDE9F1EEu);
  EXPECT_EQ(superFastHash(u""), 0u);
  // Odd and even lengths take different tails; neighbours must not collide.
  EXPECT_NE(superFastHash(u"System.Strin"), superFastHash(u"System.String"));
}

}  // namespace
}  // namespace swkit::codec
