// The scenarios of examples/: one for every example scene, and each gives the same result on
// every run, whatever earlier runs left: a scenario runs in scratch save and cache folders of its
// own unless it names them, and leaves the working folder as it was.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "catalog/builtin_catalog.hpp"
#include "player/core/scenario.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit::test {
namespace {

namespace fs = std::filesystem;

fs::path examples() {
  const char* src = std::getenv("SWKIT_SOURCE_DIR");
  return fs::path(src ? src : ".") / "examples";
}

std::vector<fs::path> scenarioFiles() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(examples() / "scenarios"))
    if (e.path().string().ends_with(".scenario.json")) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

/// Runs inside `dir` as the working folder, back where it was after.
class InFolder {
public:
  explicit InFolder(const fs::path& dir) : back_(fs::current_path()) { fs::current_path(dir); }
  ~InFolder() { fs::current_path(back_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

private:
  fs::path back_;
};

TEST(ExampleScenarios, EveryExampleSceneHasOne) {
  std::set<std::string> scenes;
  for (const fs::path& f : scenarioFiles()) {
    std::ifstream in(f);
    scenes.insert(Json::parse(in).value("scene", ""));
  }
  size_t examplesSeen = 0;
  for (const auto& e : fs::directory_iterator(examples())) {
    if (e.path().extension() != ".json") continue;
    ++examplesSeen;
    std::string name = e.path().stem().string();
    EXPECT_TRUE(fs::exists(examples() / "scenarios" / (name + ".scenario.json")))
        << "examples/" << name << ".json has no examples/scenarios/" << name << ".scenario.json";
    EXPECT_TRUE(scenes.count("../" + name + ".json")) << "no scenario names ../" << name << ".json";
  }
  EXPECT_GE(examplesSeen, 12u);
}

TEST(ExampleScenarios, PassTwiceInOneFolderAndLeaveItEmpty) {
  const TempDir folder;
  InFolder in(folder.path());
  std::string first;
  for (int round = 0; round < 2; ++round) {
    std::vector<ScenarioReport> all;
    for (const fs::path& f : scenarioFiles()) {
      auto reports = runScenarioFile(builtinCatalog(), f, RunOptions{});
      all.insert(all.end(), reports.begin(), reports.end());
    }
    std::ostringstream out;
    EXPECT_EQ(printReports(all, out), 0) << "round " << round + 1 << ":\n" << out.str();
    if (round == 0) first = out.str();
    EXPECT_EQ(out.str(), first) << "the second run differs from the first";
  }
  EXPECT_TRUE(fs::is_empty(folder.path())) << "a scenario wrote into the working folder";
}

TEST(ExampleScenarios, AScenarioNamesItsFoldersAndItsSettingsWin) {
  const TempDir folder;
  std::ofstream(folder / "named.scenario.json") << R"({
    "scene": ")" + (examples() / "save_load.json").string() +
                                                       R"(", "saveDir": "mine",
    "expect": [ { "frame": 1, "logPrefix": "Saved to " } ] })";
  auto saved = runScenarioFile(builtinCatalog(), folder / "named.scenario.json", RunOptions{});
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].failed(), 0) << saved[0].error;
  EXPECT_TRUE(fs::exists(folder / "mine" / "defaultKB2File.txt")) << "the save folder is the one it names";

  // The environment says otherwise; the scenario's own settings win.
  ::setenv("SWKIT_WEB_URL", "http://127.0.0.1:2/Other.php", 1);
  auto web = runScenarioFile(builtinCatalog(), examples() / "scenarios" / "web_transfer.scenario.json",
                             RunOptions{});
  ::unsetenv("SWKIT_WEB_URL");
  ASSERT_EQ(web.size(), 1u);
  std::ostringstream out;
  EXPECT_EQ(printReports(web, out), 0) << out.str();
}

}  // namespace
}  // namespace swkit::test
