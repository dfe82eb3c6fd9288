// swplay pack and the example scene that loads the example pack.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <vector>

#include "player/core/player.hpp"
#include "tests/content_packs/pack_test_support.hpp"

namespace swkit {
namespace {

std::filesystem::path sourceDir() {
  const char* d = std::getenv("SWKIT_SOURCE_DIR");
  return d ? std::filesystem::path(d) : std::filesystem::path(".");
}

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
    test::TempDir dir;
    test::writeFile(dir / "src.json", c.source);
    std::ostringstream out, err;
    EXPECT_EQ(buildPack(builtinCatalog(), dir / "src.json", dir / "out.swpack", out, err), 1) << c.source;
    EXPECT_NE(err.str().find(c.error), std::string::npos) << c.source << "\n" << err.str();
    EXPECT_FALSE(std::filesystem::exists(dir / "out.swpack"));
  }
}

// The pack reaches the disk before it takes OUT's name, and the new name reaches the disk too:
// swplay pack, traced by strace, flushes its temporary file before the rename and the folder
// after it. Writing over an existing pack keeps the old one until the rename.
TEST(PackCommand, FlushesThePackBeforeTheRenameAndTheFolderAfter) {
  const char* binaryDir = std::getenv("SWKIT_BINARY_DIR");
  const std::filesystem::path swplay = std::filesystem::path(binaryDir ? binaryDir : ".") / "player/swplay";
  if (!std::filesystem::exists(swplay)) GTEST_SKIP() << "swplay is not built at " << swplay;
  if (std::system("strace -V >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "strace is not installed (scripts/setup)";
  test::TempDir dir;
  test::writeFile(dir / "src.json", R"({ "assets": { "A": { "name": "A" } } })");
  test::writeFile(dir / "out.swpack", "the old pack");
  const std::filesystem::path trace = dir / "trace.txt";
  // LeakSanitizer cannot run under ptrace.
  const std::string command =
      "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=openat,fsync,fdatasync,rename,renameat,renameat2 "
      "-o " +
      trace.string() + " " + swplay.string() + " pack " + (dir / "src.json").string() + " " +
      (dir / "out.swpack").string() + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(readContentPack(test::readFile(dir / "out.swpack")).entries.at(0).name, "A");

  // Which file each descriptor names, and the order of the flushes and the rename.
  std::map<std::string, std::string> opened;
  std::vector<std::string> steps;  // "fsync <path>" or "rename <to>"
  std::istringstream lines(test::readFile(trace));
  const std::string folder = dir.path().string();
  for (std::string line; std::getline(lines, line);) {
    const size_t call = line.find_first_not_of(' ', line.find(' '));  // after "PID  "
    if (call == std::string::npos) continue;
    const std::string_view rest = std::string_view(line).substr(call);
    const size_t eq = line.rfind(" = ");
    if (eq == std::string::npos) continue;
    const std::string result = line.substr(eq + 3, line.find(' ', eq + 3) - eq - 3);
    const size_t q1 = line.find('"'), q2 = line.find('"', q1 + 1);
    if (rest.starts_with("openat(") && q2 != std::string::npos && result != "-1") {
      opened[result] = line.substr(q1 + 1, q2 - q1 - 1);
    } else if (rest.starts_with("fsync(") || rest.starts_with("fdatasync(")) {
      const std::string fd = line.substr(line.find('(') + 1, line.find(')') - line.find('(') - 1);
      steps.push_back("fsync " + opened[fd]);
    } else if (rest.starts_with("rename") && q2 != std::string::npos) {
      const size_t q3 = line.find('"', q2 + 1), q4 = line.find('"', q3 + 1);
      steps.push_back("rename " + line.substr(q3 + 1, q4 - q3 - 1));
    }
  }
  const auto at = [&](auto&& match) {
    return std::find_if(steps.begin(), steps.end(), match) - steps.begin();
  };
  const auto rename = at([&](const std::string& s) { return s == "rename " + folder + "/out.swpack"; });
  const auto fileSync =
      at([&](const std::string& s) { return s.starts_with("fsync " + folder + "/.out.swpack.tmp"); });
  const auto folderSync = at([&](const std::string& s) { return s == "fsync " + folder; });
  const auto count = static_cast<std::ptrdiff_t>(steps.size());
  std::string all;
  for (const std::string& s : steps) all += s + "\n";
  ASSERT_LT(rename, count) << all;
  EXPECT_LT(fileSync, rename) << all;
  EXPECT_GT(folderSync, rename) << all;
  EXPECT_LT(folderSync, count) << all;
}

TEST(ContentPackExample, PackIsBuiltFromItsSourceAndTheSceneShowsTheInstances) {
  test::TempDir dir;
  const std::filesystem::path examples = sourceDir() / "examples";
  std::ostringstream out, err;
  ASSERT_EQ(buildPack(builtinCatalog(), examples / "packs" / "props.json", dir / "props.swpack", out, err), 0)
      << err.str();
  EXPECT_EQ(test::readFile(dir / "props.swpack"), test::readFile(examples / "packs" / "props.swpack"))
      << "examples/packs/props.swpack is out of date: rebuild it with swplay pack";

  RunOptions o;
  o.scene = examples / "content_pack.json";
  o.cacheDir = dir / "cache";
  o.saveDir = dir / "save";
  o.dump = dir / "dump.json";
  std::ostringstream log, errors;
  ASSERT_EQ(runScene(builtinCatalog(), o, log, errors), 0) << errors.str();
  EXPECT_EQ(log.str().find("error"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("a crate from the pack is in the scene"), std::string::npos) << log.str();
  EXPECT_NE(log.str().find("pack data released; the instances stay"), std::string::npos) << log.str();
  Json dump = Json::parse(test::readFile(dir / "dump.json"));
  std::vector<std::string> names;
  for (const Json& obj : dump["objects"]) names.push_back(obj["name"]);
  EXPECT_EQ(names,
            (std::vector<std::string>{"Bundles", "Loader", "Crate(Clone)", "Lamp(Clone)", "Crate(Clone)"}));
  EXPECT_EQ(dump["objects"][3]["children"][0]["name"], "Bulb");
  EXPECT_EQ(dump["objects"][1]["components"][0]["activeState"], "Done");
  EXPECT_EQ(dump["objects"][0]["components"][0]["fields"]["IsDownloadFinished"], true);
  EXPECT_EQ(test::filesIn(dir / "cache").size(), 1u);
}

}  // namespace
}  // namespace swkit
