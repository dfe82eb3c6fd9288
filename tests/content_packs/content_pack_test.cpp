// The content-pack file format: what the writer produces reads back, and the reader refuses every
// kind of damaged or crafted file with an error that says what is wrong.

#include "platform/engine/content_pack.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/content_packs/pack_test_support.hpp"

namespace swkit {
namespace {

// Overwrites `bytes` bytes at `at` with the lowest byte first, whatever the host's byte order. The
// value 1000 is 0x3e8, so it is stored as e8 03 followed by zeros. The range must already lie
// inside the string, since nothing is appended.
void setLe(std::string& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}

/// Recomputes the checksum after a test changed the file, so the structural checks get their turn.
void reseal(std::string& b) {
  // The checksum sits in bytes 32 to 63 and cannot cover itself, so the hash runs over the first
  // 32 bytes and all that follows the header. The file must be at least as long as the header, or
  // substr throws.
  std::string hashed = b.substr(0, 32) + b.substr(pack::kHeaderSize);
  auto d = pack::sha256(hashed);
  std::memcpy(b.data() + 32, d.data(), d.size());
}

TEST(ContentPackFormat, WrittenPacksReadBack) {
  Json crate = Json::parse(
      R"({"name": "Crate", "components": [{"type": "StateMachine", "name": "M"}], "children": []})");
  Json lamp = Json::parse(R"({"name": "Lamp", "tag": "Light"})");
  // The main asset is the second one, so a reader that took the first entry for the main one would
  // fail below. Its name has multi-byte characters, so its length in bytes differs from its length
  // in characters.
  std::string bytes = writeContentPack({{"Crate", crate}, {"Lamp ünïcode", lamp}}, "Lamp ünïcode");
  PackContents c = readContentPack(bytes);
  ASSERT_EQ(c.entries.size(), 2u);
  EXPECT_EQ(c.entries[0].name, "Crate");
  EXPECT_EQ(c.entries[c.mainIndex].name, "Lamp ünïcode");
  EXPECT_EQ(parsePackAsset(c.text(*c.find("Crate")), "Crate"), crate);
  EXPECT_EQ(parsePackAsset(c.text(*c.find("Lamp ünïcode")), "Lamp"), lamp);
  EXPECT_EQ(c.find("Nope"), nullptr);
  EXPECT_EQ(bytes.substr(0, 8), std::string("SWPK\r\n\x1a\n", 8));
}

// `reseal` is true where the edit has to get past the checksum to reach a later check. It is false
// where an earlier check refuses the file, or where the checksum itself is what should fail.
// `error` is a part of the expected message.
struct Damage {
  const char* name;
  std::function<void(std::string&)> change;
  bool reseal;
  const char* error;
};

class ContentPackDamage : public testing::TestWithParam<Damage> {};

TEST_P(ContentPackDamage, IsRefusedWithAClearError) {
  const Damage& d = GetParam();
  // Asset "A" then "B"; index entries at 64 (2 + 1 + 8 bytes each).
  std::string b =
      writeContentPack({{"A", Json::parse(R"({"name":"A"})")}, {"B", Json::parse(R"({"name":"B"})")}}, "A");
  d.change(b);
  if (d.reseal) reseal(b);
  try {
    readContentPack(b);
    // Reached only if the reader took the damaged file. FAIL does not throw, so the handler below
    // cannot swallow it.
    FAIL() << "accepted";
  } catch (const PackError& e) {
    EXPECT_NE(std::string(e.what()).find(d.error), std::string::npos) << e.what();
    EXPECT_TRUE(std::string(e.what()).starts_with("not a valid content pack: ")) << e.what();
  }
}

// The edits use these header offsets: 8 format version, 12 asset count, 16 main index, 20 flags.
// "DataReadAsIndex" raises the count from 2 to 3, so a third entry is read at 86, in the middle of
// JSON data. "TextModeNewlines" drops the carriage return from the marker, as a newline conversion
// would. "BytesBelongToNone" shrinks A's size to 2, which leaves data at the end that no entry
// covers.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentPackDamage,
    testing::Values(
        Damage{"Empty", [](std::string& b) { b.clear(); }, false, "fewer than the 64-byte header"},
        Damage{"CutInsideHeader", [](std::string& b) { b.resize(40); }, false,
               "fewer than the 64-byte header"},
        Damage{"ForeignFile", [](std::string& b) { b[0] = '{'; }, false, "pack marker"},
        Damage{"TextModeNewlines", [](std::string& b) { b.erase(4, 1); }, false, "pack marker"},
        Damage{"NewerFormat", [](std::string& b) { setLe(b, 8, 2, 4); }, false, "format version 2"},
        Damage{"UnknownFlags", [](std::string& b) { setLe(b, 20, 1, 4); }, true, "unknown flags"},
        Damage{"CutShort", [](std::string& b) { b.pop_back(); }, false, "cut short"},
        Damage{"Padded", [](std::string& b) { b += ' '; }, false, "cut short or padded"},
        Damage{"FlippedDataByte", [](std::string& b) { b[b.size() - 3] ^= 0x20; }, false, "checksum"},
        Damage{"FlippedMainIndex", [](std::string& b) { setLe(b, 16, 1, 4); }, false, "checksum"},
        Damage{"NoAssets", [](std::string& b) { setLe(b, 12, 0, 4); }, true, "holds no asset"},
        Damage{"MainOutOfRange", [](std::string& b) { setLe(b, 16, 2, 4); }, true, "out of range"},
        Damage{"CountTooLarge", [](std::string& b) { setLe(b, 12, 0xffffffff, 4); }, true, "cannot fit"},
        Damage{"DataReadAsIndex", [](std::string& b) { setLe(b, 12, 3, 4); }, true, "entry 2 has a name of"},
        Damage{"EmptyName", [](std::string& b) { setLe(b, 64, 0, 2); }, true, "name of 0 bytes"},
        Damage{"ControlCharacterName", [](std::string& b) { b[66] = '\n'; }, true, "not printable UTF-8"},
        Damage{"BrokenUtf8Name", [](std::string& b) { b[66] = '\xc3'; }, true, "not printable UTF-8"},
        Damage{"RepeatedName", [](std::string& b) { b[66 + 11] = 'A'; }, true, "appears twice"},
        Damage{"AssetRunsPastTheEnd", [](std::string& b) { setLe(b, 67, 1000, 8); }, true,
               "runs past the end"},
        Damage{"BytesBelongToNone", [](std::string& b) { setLe(b, 67, 2, 8); }, true, "belong to none"}),
    [](const testing::TestParamInfo<Damage>& i) { return std::string(i.param.name); });

TEST(ContentPackFormat, AssetJsonIsCheckedWhenLoaded) {
  struct Case {
    std::string text;
    const char* error;
  };
  // The brackets are never closed, so the text is also invalid JSON. Expecting the nesting message
  // means that the depth limit must stop the parser before it reaches the end of the text.
  std::string deep(2000, '[');
  for (const Case& c : {Case{"{\"name\": ", "not valid JSON"}, Case{"[1, 2]", "not an object tree"},
                        Case{"{\"a\": " + deep, "nests deeper than 512"}, Case{"", "not valid JSON"}}) {
    // The inner handler checks the message, including the asset's name, and then throws again.
    // Without the second throw EXPECT_THROW would see nothing and fail.
    EXPECT_THROW(
        {
          try {
            parsePackAsset(c.text, "X");
          } catch (const PackError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("\"X\""), std::string::npos) << e.what();
            throw;
          }
        },
        PackError);
  }
}

TEST(ContentPackFormat, WriterRefusesPacksItCouldNotReadBack) {
  Json t = Json::parse(R"({"name":"A"})");
  // In turn: no assets, a repeated name, a main asset that is not in the list, an empty name, a
  // control character in a name, and a tree that is not an object.
  EXPECT_THROW(writeContentPack({}, "A"), PackError);
  EXPECT_THROW(writeContentPack({{"A", t}, {"A", t}}, "A"), PackError);
  EXPECT_THROW(writeContentPack({{"A", t}}, "B"), PackError);
  EXPECT_THROW(writeContentPack({{"", t}}, ""), PackError);
  EXPECT_THROW(writeContentPack({{"A\tB", t}}, "A\tB"), PackError);
  EXPECT_THROW(writeContentPack({{"A", Json::array()}}, "A"), PackError);
}

// ---- loaded packs -----------------------------------------------------------------------------

TEST(ContentPack, LoadsAssetsOnceAndUnloadsWithOrWithoutThem) {
  for (bool releaseAssets : {true, false}) {
    Engine e;
    // The baseline is taken before the pack exists. Both ways of unloading have to return to it,
    // which shows that neither the pack nor an asset object stays alive.
    size_t before = e.objects().liveCount();
    auto* pack = e.createAsset<ContentPack>(readContentPack(test::samplePack()));
    EXPECT_EQ(pack->mainAssetName(), "Crate");
    PackAsset* crate = pack->mainAsset();
    ASSERT_NE(crate, nullptr);
    EXPECT_EQ(pack->loadAsset("Crate"), crate) << "one object per asset";
    EXPECT_EQ(crate->tree()["tag"], "Prop");
    EXPECT_EQ(pack->loadAsset("Nope"), nullptr);
    // References are made before the unload because `pack` is a plain pointer and dangles
    // afterwards.
    Ref<ContentPack> packRef(pack);
    Ref<PackAsset> crateRef(crate);
    // With true the assets are destroyed along with the pack. With false they outlive it: they
    // lose their link to the pack but keep their tree, and the caller receives references to them.
    std::vector<Ref<PackAsset>> kept = pack->unload(releaseAssets);
    EXPECT_FALSE(packRef);
    EXPECT_EQ(bool(crateRef), !releaseAssets);
    if (!releaseAssets) {
      ASSERT_EQ(kept.size(), 1u) << "the kept assets are handed back";
      EXPECT_TRUE(kept[0].is(crateRef.get()));
      EXPECT_FALSE(crateRef->pack());
      EXPECT_EQ(crateRef->tree()["name"], "Crate");
      // A kept asset belongs to nobody once its pack is gone, so the test destroys it itself.
      // Otherwise the live count below would be one too high.
      e.destroyImmediate(crateRef.get());
    } else {
      EXPECT_TRUE(kept.empty());
    }
    EXPECT_EQ(e.objects().liveCount(), before);
  }
}

}  // namespace
}  // namespace swkit
