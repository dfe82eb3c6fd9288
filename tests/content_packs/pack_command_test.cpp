// swplay pack and the example scene that loads the example pack.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "player/core/player.hpp"
#include "tests/content_packs/pack_test_support.hpp"
#include "tests/support/flush_trace.hpp"

namespace swkit {
namespace {

// Without the variable the current folder is used, so a run by hand has to start in the source
// folder.
std::filesystem::path sourceDir() {
  const char* d = std::getenv("SWKIT_SOURCE_DIR");
  return d ? std::filesystem::path(d) : std::filesystem::path(".");
}

// The main asset is deliberately the second one: a pack that simply took the first entry as its
// main asset would fail the check on mainIndex.
TEST(PackCommand, BuildsAPackEveryAssetOfWhichLoads) {
  test::TempDir dir;
  test::writeFile(dir / "src.json", R"({ "main": "B", "assets": {
      "A": { "name": "A", "components": [{ "type": "StateMachine", "name": "M", "start": "S", "states": [{ "name": "S" }] }] },
      "B": { "name": "B", "children": [{ "name": "C" }] } } })");
  std::ostringstream out, err;
  ASSERT_EQ(buildPack(builtinCatalog(), dir / "src.json", dir / "out.swpack", out, err), 0) << err.str();
  EXPECT_NE(out.str().find("2 assets, main asset \"B\""), std::string::npos) << out.str();
  PackContents c = readContentPack(test::readFile(dir / "out.swpack"));
  EXPECT_EQ(c.entries[c.mainIndex].name, "B");
  EXPECT_EQ(c.entries[0].name, "A");
}

TEST(PackCommand, ReportsWhatIsWrongAndWritesNothing) {
  // `error` is a fragment of the expected message. The rows with a path such as
  // /assets/A/components/0/type check that the message points at the offending value; the last row
  // is JSON cut short, where the message has to name the source file instead.
  struct Case {
    const char* source;
    const char* error;
  };
  for (const Case& c : {
           Case{R"({ "assets": { "A": { "name": "A", "components": [{ "type": "NoSuchThing" }] } } })",
                "/assets/A/components/0/type"},
           Case{R"({ "assets": { "A": { "tag": "x" } } })", "/assets/A"},
           Case{R"({ "main": "Z", "assets": { "A": { "name": "A" } } })", "no asset is named \"Z\""},
           Case{R"({ "assets": {} })", "one or more assets"},
           Case{R"({ "assets": { "A": [] } })", "object tree"},
           Case{R"({ "asets": {} })", "unknown key"},
           Case{R"({ "assets": )", "src.json"},
       }) {
    // A new folder for each row, so an out.swpack left by one row cannot make the next one fail.
    test::TempDir dir;
    test::writeFile(dir / "src.json", c.source);
    std::ostringstream out, err;
    EXPECT_EQ(buildPack(builtinCatalog(), dir / "src.json", dir / "out.swpack", out, err), 1) << c.source;
    EXPECT_NE(err.str().find(c.error), std::string::npos) << c.source << "\n" << err.str();
    EXPECT_FALSE(std::filesystem::exists(dir / "out.swpack"));
  }
}

// Only builds the path; the callers test whether the binary exists and skip if it does not.
std::filesystem::path swplayBinary() {
  const char* binaryDir = std::getenv("SWKIT_BINARY_DIR");
  return std::filesystem::path(binaryDir ? binaryDir : ".") / "player/swplay";
}

// In the traced steps: the temporary ".NAME.tmp-..." of folder/NAME is flushed before the rename
// to folder/NAME, and the folder after it.
void expectFlushedThenRenamedThenFolderFlushed(const std::vector<std::string>& steps,
                                               const std::string& folder, const std::string& name) {
  // The positions are compared as indices into `steps`. For "fsync /d/.out.swpack.tmp-1", "rename
  // /d/out.swpack", "fsync /d" they are 0, 1 and 2 with a count of 3, and all four checks pass.
  const auto rename =
      test::firstStep(steps, [&](const std::string& s) { return s == "rename " + folder + "/" + name; });
  // Matched by its beginning, because the end of the temporary's name is not known here.
  const auto fileSync = test::firstStep(
      steps, [&](const std::string& s) { return s.starts_with("fsync " + folder + "/." + name + ".tmp"); });
  // Matched as a whole: the flush of a file inside the folder begins with the same text and must
  // not pass for the folder's own. Only the first match counts, so a folder flush ahead of the
  // rename fails the check even if another follows.
  const auto folderSync =
      test::firstStep(steps, [&](const std::string& s) { return s == "fsync " + folder; });
  const auto count = static_cast<std::ptrdiff_t>(steps.size());
  std::string all;
  for (const std::string& s : steps) all += s + "\n";
  // The checks count on a missing step giving an index that is not below `count`. This one comes
  // first because without a rename the next comparison would hold for a temporary that was flushed
  // and never renamed.
  ASSERT_LT(rename, count) << all;
  EXPECT_LT(fileSync, rename) << all;
  EXPECT_GT(folderSync, rename) << all;
  // Needed beside the check above it: a folder flush that never happened would also lie after the
  // rename.
  EXPECT_LT(folderSync, count) << all;
}

// The pack reaches the disk before it takes OUT's name, and the new name reaches the disk too:
// swplay pack, traced by strace, flushes its temporary file before the rename and the folder
// after it. Writing over an existing pack keeps the old one until the rename.
TEST(PackCommand, FlushesThePackBeforeTheRenameAndTheFolderAfter) {
  const std::filesystem::path swplay = swplayBinary();
  if (!std::filesystem::exists(swplay)) GTEST_SKIP() << "swplay is not built at " << swplay;
  test::TempDir dir;
  test::writeFile(dir / "src.json", R"({ "assets": { "A": { "name": "A" } } })");
  test::writeFile(dir / "out.swpack", "the old pack");
  std::vector<std::string> steps;
  // Starts as a failure, so the check for 0 passes only if the traced command's status was really
  // stored.
  int status = -1;
  if (!test::traceFlushes(
          swplay.string() + " pack " + (dir / "src.json").string() + " " + (dir / "out.swpack").string(),
          dir / "trace.txt", steps, &status))
    GTEST_SKIP() << "strace is not installed (scripts/setup)";
  ASSERT_EQ(status, 0);
  // Reading back asset A shows that the new pack has replaced the old text, which is no pack at
  // all.
  EXPECT_EQ(readContentPack(test::readFile(dir / "out.swpack")).entries.at(0).name, "A");
  expectFlushedThenRenamedThenFolderFlushed(steps, dir.path().string(), "out.swpack");
}

// The download cache writes its copy the same way: swplay running the content-pack example with
// an empty cache folder flushes the cache file's temporary before it takes its name, and the
// cache folder after.
TEST(PackCache, FlushesTheCacheFileBeforeTheRenameAndTheFolderAfter) {
  const std::filesystem::path swplay = swplayBinary();
  if (!std::filesystem::exists(swplay)) GTEST_SKIP() << "swplay is not built at " << swplay;
  test::TempDir dir;
  std::vector<std::string> steps;
  int status = -1;
  if (!test::traceFlushes(swplay.string() + " run " + (sourceDir() / "examples/content_pack.json").string() +
                              " --frames 30 --cache-dir " + (dir / "cache").string() + " --save-dir " +
                              (dir / "save").string(),
                          dir / "trace.txt", steps, &status))
    GTEST_SKIP() << "strace is not installed (scripts/setup)";
  ASSERT_EQ(status, 0);
  // The test does not know the cache file's name in advance, so it is read from the folder after
  // the run. If the folder is empty the name stays empty and the .swpack check stops the test.
  std::string cached;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "cache"))
    cached = entry.path().filename();
  ASSERT_TRUE(cached.ends_with(".swpack")) << cached;
  expectFlushedThenRenamedThenFolderFlushed(steps, (dir / "cache").string(), cached);
}

TEST(ContentPackExample, PackIsBuiltFromItsSourceAndTheSceneShowsTheInstances) {
  test::TempDir dir;
  const std::filesystem::path examples = sourceDir() / "examples";
  std::ostringstream out, err;
  // The pack is rebuilt into the temporary folder and compared byte for byte with the one kept
  // among the examples. This works only while buildPack gives the same bytes for the same source;
  // after a change to props.json or to the pack format the kept file has to be rebuilt.
  ASSERT_EQ(buildPack(builtinCatalog(), examples / "packs" / "props.json", dir / "props.swpack", out, err), 0)
      << err.str();
  EXPECT_EQ(test::readFile(dir / "props.swpack"), test::readFile(examples / "packs" / "props.swpack"))
      << "examples/packs/props.swpack is out of date: rebuild it with swplay pack";

  // The scene runs inside the test process, with cache and save folders of its own, so nothing
  // from an earlier run can stand in for the download.
  RunOptions o;
  o.scene = examples / "content_pack.json";
  o.cacheDir = dir / "cache";
  o.saveDir = dir / "save";
  o.dump = dir / "dump.json";
  std::ostringstream log, errors;
  ASSERT_EQ(runScene(builtinCatalog(), o, log, errors), 0) << errors.str();
  // The leading "; " matters: a bare "0 errors, " would also be found in "10 errors, ".
  EXPECT_NE(log.str().find("; 0 errors, "), std::string::npos) << "the closing summary counts none:\n"
                                                               << log.str();
  EXPECT_NE(log.str().find("a crate from the pack is in the scene"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("pack data released; the instances stay"), std::string::npos) << log.str();
  Json dump = Json::parse(test::readFile(dir / "dump.json"));
  std::vector<std::string> names;
  for (const Json& obj : dump["objects"]) names.push_back(obj["name"]);
  // Compares order as well as names: the two scene objects first, then the three clones. The
  // indices used below rely on it, 3 being the lamp and 1 the loader.
  EXPECT_EQ(names,
            (std::vector<std::string>{"Bundles", "Loader", "Crate(Clone)", "Lamp(Clone)", "Crate(Clone)"}));
  EXPECT_EQ(dump["objects"][3]["children"][0]["name"], "Bulb");
  EXPECT_EQ(dump["objects"][1]["components"][0]["activeState"], "Done");
  EXPECT_EQ(dump["objects"][0]["components"][0]["fields"]["IsDownloadFinished"], true);
  // Three instances, yet a single pack file in the cache.
  EXPECT_EQ(test::filesIn(dir / "cache").size(), 1u);
}

}  // namespace
}  // namespace swkit
