/*
 * Checks that blocks built by the writer can be scanned, listed and read back, and that damaged or
 * cut data ends in a SaveError of the expected kind. Good input comes from the encode and append
 * functions, so reader and writer are held to one shared format. Damage is then done by changing
 * bytes at fixed offsets, so a change to the block header moves the positions these tests rely on.
 * errorOf turns a throwing read into a kind that can be compared.
 */
#include "platform/save/block_reader.hpp"

#include "platform/save/block_writer.hpp"
#include "platform/save/save_error.hpp"

#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>

namespace swkit::save {
namespace {

// Only SaveError is caught; another exception type escapes and fails the test by itself. If
// nothing is thrown, the failure is already recorded and Io merely fills the return value.
SaveErrorKind errorOf(const std::function<void()>& read) {
  try {
    read();
  } catch (const SaveError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no error";
  return SaveErrorKind::Io;
}

// Two blocks back to back, as a save file holds them.
Bytes twoBlocks() {
  Bytes data;
  appendDictionaryBlock(data, "Player/Inventory/hashTable/items",
                        {{"gold", "int(120)"}, {"", "string()"}, {"名前", "string(ü (x),y)"}});
  // 300 characters need a two-byte length prefix, and the empty element must come back as an
  // element, not vanish.
  appendListBlock(data, "O/M/arraylist/r", {"int(3)", "", std::string(300, 'z')});
  return data;
}

TEST(BlockReader, ReadsBackWhatTheWriterWrote) {
  const Bytes data = twoBlocks();
  EXPECT_EQ(blockTags(data),
            (std::vector<std::string>{"Player/Inventory/hashTable/items", "O/M/arraylist/r"}));
  EXPECT_EQ(readDictionary(data, "Player/Inventory/hashTable/items"),
            (TextDictionary{{"gold", "int(120)"}, {"", "string()"}, {"名前", "string(ü (x),y)"}}));
  EXPECT_EQ(readList(data, "O/M/arraylist/r"), (TextList{"int(3)", "", std::string(300, 'z')}));

  const std::vector<TagBlock> blocks = readBlocks(data);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].kind(), BlockKind::Dictionary);
  EXPECT_EQ(blocks[1].kind(), BlockKind::List);
  const std::vector<BlockSpan> spans = scanBlocks(data);
  // The spans must cover the data without gap or overlap: each starts where the one before ends,
  // and the last ends at the end of the data.
  EXPECT_EQ(spans[0].offset, 0u);
  EXPECT_EQ(spans[1].offset, spans[0].size);
  EXPECT_EQ(spans[1].offset + spans[1].size, data.size());

  EXPECT_TRUE(scanBlocks({}).empty());
  EXPECT_TRUE(readDictionary(encodeDictionaryBlock("e", {}), "e").empty());
}

TEST(BlockReader, MissingTagAndWrongKind) {
  const Bytes data = twoBlocks();
  EXPECT_EQ(errorOf([&] { readDictionary(data, "nope"); }), SaveErrorKind::MissingTag);
  // Empty data is a valid file with no blocks, so a lookup in it reports a missing tag, not
  // truncation.
  EXPECT_EQ(errorOf([&] { readList({}, "nope"); }), SaveErrorKind::MissingTag);
  EXPECT_EQ(errorOf([&] { readDictionary(data, "O/M/arraylist/r"); }), SaveErrorKind::WrongKind);
  EXPECT_EQ(errorOf([&] { readList(data, "Player/Inventory/hashTable/items"); }), SaveErrorKind::WrongKind);
  try {
    readList(data, "Player/Inventory/hashTable/items");
  } catch (const SaveError& error) {
    EXPECT_STREQ(error.what(),
                 "the block of the tag 'Player/Inventory/hashTable/items' is a "
                 "dictionary, not a list");
  }
}

TEST(BlockReader, CorruptDataIsRefused) {
  const Bytes good = encodeDictionaryBlock("t", {{"k", "v"}});
  // Layout of `good`: 0 marker, 1-2 tag, 3-6 length, 7 kind, 8 type marker, 9-12 value code,
  // 13-16 key code, 17-18 reserved, 19-22 count, 23-24 key, 25-26 value, 27 terminator.
  ASSERT_EQ(good.size(), 28u);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"tag marker", [](Bytes& b) { b[0] = 0x7D; }},
      {"collection kind", [](Bytes& b) { b[7] = 0x54; }},
      {"type marker", [](Bytes& b) { b[8] = 0xFE; }},
      {"value type code", [](Bytes& b) { b[9] ^= 1; }},
      {"key type code", [](Bytes& b) { b[16] ^= 0x80; }},
      {"reserved byte", [](Bytes& b) { b[18] = 1; }},
      {"terminator", [](Bytes& b) { b[27] = 0x7C; }},
      {"negative length", [](Bytes& b) { b[6] = 0x80; }},
      {"length too short",
       [](Bytes& b) {
         // The length drops from 21 to 20 and the last byte goes too, so length and data size
         // still agree. The block then ends in 'v' instead of the terminator.
         b[3] -= 1;
         b.pop_back();
       }},
      {"length too long",
       [](Bytes& b) {
         // Length and data grow together and the block still ends in 0x7B, but one byte is left
         // over between the last entry and that terminator.
         b[3] += 1;
         b.push_back(0x7B);
       }},
      {"negative count", [](Bytes& b) { b[22] = 0xFF; }},
      {"huge count",
       [](Bytes& b) {
         // The count is little-endian, so this gives 0x7FFFFFFF: still positive, yet far more
         // entries than 28 bytes can hold.
         b[19] = b[20] = b[21] = 0xFF;
         b[22] = 0x7F;
       }},
      {"count too small", [](Bytes& b) { b[19] = 0; }},
      {"text longer than the block", [](Bytes& b) { b[25] = 0x05; }},
      {"invalid UTF-8", [](Bytes& b) { b[24] = 0xC0; }},
      {"list kind with dictionary content", [](Bytes& b) { b[7] = 0x53; }},
      {"bytes after the last block", [](Bytes& b) { b.push_back(0x00); }},
      {"duplicate tag",
       [](Bytes& b) {
         // The copy is needed because a vector must not insert a range of its own elements.
         const Bytes copy = b;
         b.insert(b.end(), copy.begin(), copy.end());
       }},
      {"varint over 5 bytes", [](Bytes& b) { b = Bytes{0x7E, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}; }},
  };
  for (const Case& c : cases) {
    Bytes bad = good;
    c.damage(bad);
    // The scan alone must find the damage, so it has to check counts and texts inside a block, not
    // just the header.
    EXPECT_EQ(errorOf([&] { scanBlocks(bad); }), SaveErrorKind::Corrupt) << c.what;
    EXPECT_EQ(errorOf([&] { readDictionary(bad, "t"); }), SaveErrorKind::Corrupt) << c.what;
  }

  const Bytes duplicateKey = [] {
    Bytes b = encodeDictionaryBlock("t", {{"k", "v"}, {"j", "w"}});
    // The block ends with 01 'j' 01 'w' 7B, so the key character is fourth from the end: byte 28
    // of 32.
    b[b.size() - 4] = 'k';  // the second key "j" becomes "k"
    return b;
  }();
  EXPECT_EQ(errorOf([&] { readDictionary(duplicateKey, "t"); }), SaveErrorKind::Corrupt);
  try {
    readDictionary(duplicateKey, "t");
  } catch (const SaveError& error) {
    // Byte 27 is the length prefix of the second key, so the position names the start of the
    // repeated key.
    EXPECT_STREQ(error.what(), "corrupt save data at byte 27 (block 't'): the key 'k' occurs twice");
  }
}

TEST(BlockReader, DataCutAtEveryOffsetIsTruncatedUnlessCutBetweenBlocks) {
  const Bytes data = twoBlocks();
  const std::size_t boundary = scanBlocks(data)[0].size;
  // A cut at 0 or at the boundary leaves whole blocks, so only the second tag is missing. Any
  // other cut ends inside a block.
  for (std::size_t size = 0; size < data.size(); ++size) {
    const std::span<const std::uint8_t> cut(data.data(), size);
    if (size == 0 || size == boundary) {
      EXPECT_EQ(scanBlocks(cut).size(), size == 0 ? 0u : 1u);
      EXPECT_EQ(errorOf([&] { readList(cut, "O/M/arraylist/r"); }), SaveErrorKind::MissingTag);
    } else {
      EXPECT_EQ(errorOf([&] { scanBlocks(cut); }), SaveErrorKind::Truncated) << "cut at " << size;
      // Cuts past the boundary leave the requested first block whole, yet the read must still
      // fail: a damaged tail is not ignored.
      EXPECT_EQ(errorOf([&] { readDictionary(cut, "Player/Inventory/hashTable/items"); }),
                SaveErrorKind::Truncated)
          << "cut at " << size;
    }
  }
}

}  // namespace
}  // namespace swkit::save

namespace swkit::save {
namespace {

TEST(BlockReader, DuplicateKeyFarApartInALargeBlock) {
  TextDictionary entries;
  for (int i = 0; i < 5000; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "k%05d", i);
    entries.emplace_back(key, "v");
  }
  Bytes block = encodeDictionaryBlock("big", entries);
  EXPECT_EQ(readDictionary(block, "big"), entries);

  // The last entry is: 06 "k04999" 01 "v", then the terminator. Rename it to the second key.
  const std::size_t lastKey = block.size() - 1 - 2 - 6;
  ASSERT_EQ(
      std::string(block.begin() + static_cast<long>(lastKey), block.begin() + static_cast<long>(lastKey) + 6),
      "k04999");
  // The new name has the same length, so the prefixes and the block length stay valid and the
  // repeated key is the only fault. The two equal keys are 4998 entries apart.
  std::memcpy(block.data() + lastKey, "k00001", 6);
  EXPECT_EQ(errorOf([&] { readDictionary(block, "big"); }), SaveErrorKind::Corrupt);

  // The list still holds the original names, so this repeats its third key and the writer must
  // refuse it.
  entries.emplace_back("k00002", "again");
  EXPECT_THROW(encodeDictionaryBlock("big", entries), SaveError);
}

}  // namespace
}  // namespace swkit::save
