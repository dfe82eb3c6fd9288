/*
 * Pins the exact bytes the writer produces and the input it rejects. Expected blocks are spelled
 * out as hex text and turned into bytes by fromHex, so the format is checked without help from the
 * reader. The rejection test passes a filled buffer to the append function and compares it
 * afterwards, since a failed append must leave the caller's data as it was.
 */
#include "platform/save/block_writer.hpp"

#include "platform/save/save_error.hpp"

#include <gtest/gtest.h>

namespace swkit::save {
namespace {

// Pairs digits across spaces: high holds the first digit of a pair, or -1 between pairs, so "7E"
// gives 7 * 16 + 14 = 126. Digits must be upper case, as other characters are skipped, and an
// unpaired last digit is dropped.
Bytes fromHex(std::string_view hex) {
  Bytes bytes;
  int high = -1;
  for (const char c : hex) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
    if (value < 0) continue;  // spaces and line breaks between bytes
    if (high < 0) {
      high = value;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + value));
      high = -1;
    }
  }
  return bytes;
}

TEST(BlockWriter, DictionaryBlockBytes) {
  const Bytes expected = fromHex(
      "7E"                                    // tag marker
      "0F 4F2F4D2F 68617368 5461626C 652F72"  // "O/M/hashTable/r"
      "24000000"                              // 36 bytes follow
      "52 FF"                                 // dictionary, type marker
      "EEF1E9FD EEF1E9FD"                     // value and key type codes (text)
      "0000"                                  // reserved
      "02000000"                              // 2 entries
      "01 61  06 696E7428 3529"               // "a" -> "int(5)"
      "01 62  07 626F6F6C 283129"             // "b" -> "bool(1)"
      "7B");                                  // terminator
  // The length counts what follows it, terminator included: 16 bytes from kind to count, 9 and 10
  // for the entries, and 1 terminator make 36.
  EXPECT_EQ(encodeDictionaryBlock("O/M/hashTable/r", {{"a", "int(5)"}, {"b", "bool(1)"}}), expected);
}

TEST(BlockWriter, ListBlockBytes) {
  const Bytes expected = fromHex(
      "7E"                                    // tag marker
      "0F 4F2F4D2F 61727261 796C6973 742F72"  // "O/M/arraylist/r"
      "25000000"                              // 37 bytes follow
      "53 FF"                                 // list, type marker
      "EEF1E9FD"                              // value type code (text)
      "00"                                    // reserved
      "03000000"                              // 3 elements
      "06 696E7428 3329"                      // "int(3)"
      "09 73747269 6E672861 29"               // "string(a)"
      "07 626F6F6C 283029"                    // "bool(0)"
      "7B");                                  // terminator
  EXPECT_EQ(encodeListBlock("O/M/arraylist/r", {"int(3)", "string(a)", "bool(0)"}), expected);
}

TEST(BlockWriter, EmptyBlocksAndVarintLengths) {
  // With no entries the length is 16 + 1 = 17 (0x11) for a dictionary. A list has one type code
  // and one reserved byte, so it is 11 + 1 = 12 (0x0C).
  EXPECT_EQ(encodeDictionaryBlock("", {}),
            fromHex("7E 00 11000000 52 FF EEF1E9FD EEF1E9FD 0000 00000000 7B"));
  EXPECT_EQ(encodeListBlock("t", {}), fromHex("7E 01 74 0C000000 53 FF EEF1E9FD 00 00000000 7B"));

  // The length prefix is a base-128 varint: 127 fits one byte, 128 and 16384 take more.
  const std::pair<std::size_t, std::string_view> lengths[] = {
      {127, "7F"}, {128, "8001"}, {300, "AC02"}, {16384, "808001"}};
  for (const auto& [size, prefix] : lengths) {
    // The low seven bits come first, with the top bit set while more bytes follow: 300 = 2 * 128 +
    // 44 gives AC 02.
    const Bytes block = encodeListBlock("", {std::string(size, 'x')});
    const Bytes expectedPrefix = fromHex(prefix);
    // The element follows: marker, empty tag, length, kind, marker, code, reserved, count.
    const std::size_t at = 1 + 1 + 4 + 1 + 1 + 4 + 1 + 4;
    // Fatal on purpose, because the iterator range below would run past the end of a shorter
    // block.
    ASSERT_GT(block.size(), at + expectedPrefix.size());
    EXPECT_EQ(Bytes(block.begin() + at, block.begin() + at + static_cast<long>(expectedPrefix.size())),
              expectedPrefix)
        << size;
    EXPECT_EQ(block.size(), at + expectedPrefix.size() + size + 1);
  }
}

TEST(BlockWriter, RefusesWhatTheReaderWouldRefuseAndAppendsNothing) {
  struct Case {
    const char* what;
    std::string tag;
    TextDictionary entries;
  };
  // The bad UTF-8 covers a byte that never occurs, a lead byte without its continuation, a value
  // above U+10FFFF, an overlong "/" and a surrogate. Two of them follow 8 and 16 ASCII characters,
  // so a check that handles ASCII in groups must still catch them.
  const Case cases[] = {
      {"duplicate key", "t", {{"k", "1"}, {"k", "2"}}},
      {"invalid UTF-8 key", "t", {{"\xFF", "1"}}},
      {"invalid UTF-8 value", "t", {{"k", "\xC3"}}},
      {"invalid UTF-8 after a long ASCII run", "t", {{"k", "abcdefghijklmnop\xF5\x80\x80\x80"}}},
      {"overlong encoding", "t", {{"k", "abcdefgh\xC0\xAF"}}},
      {"invalid UTF-8 tag", "\xED\xA0\x80", {}},
  };
  for (const Case& c : cases) {
    Bytes out{1, 2, 3};
    try {
      appendDictionaryBlock(out, c.tag, c.entries);
      ADD_FAILURE() << c.what << " accepted";
    } catch (const SaveError& error) {
      EXPECT_EQ(error.kind(), SaveErrorKind::InvalidInput) << c.what;
    }
    EXPECT_EQ(out, (Bytes{1, 2, 3})) << c.what;
  }
  Bytes out;
  // The first element is valid, so a writer that appended while checking would leave part of a
  // block behind.
  EXPECT_THROW(appendListBlock(out, "t", {"ok", "\x80"}), SaveError);
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace swkit::save
