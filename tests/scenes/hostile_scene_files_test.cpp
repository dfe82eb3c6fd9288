// Scene files past reason, through swplay's own commands: nested thousands deep (which crashed
// run, check, graph and pack), larger than the scene-size limit, and a dump of non-finite floats.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/text_file.hpp"
#include "player/core/graph.hpp"
#include "player/core/player.hpp"
#include "player/core/validator.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit {
namespace {

namespace fs = std::filesystem;

/// `levels` objects each the only child of the one before, in a scene that says "leaf" at the end.
std::string nestedScene(int levels) {
  std::string s = R"({"objects":[)";
  for (int i = 0; i < levels; ++i) s += R"({"name":"a","children":[)";
  s += R"({"name":"leaf","components":[{"type":"StateMachine","name":"M","states":[{"name":"S","actions":[
       {"type":"DebugLog","text":"leaf"}]}]}]})";
  for (int i = 0; i < levels; ++i) s += "]}";
  return s + "]}";
}

struct Outcome {
  int status;
  std::string text;  // what the command printed, out and err
};

/// Each command as swplay runs it on one file.
Outcome run(const fs::path& scene, const std::string& settings = "") {
  RunOptions o;
  o.scene = scene;
  o.frames = 2;
  if (!settings.empty()) {
    o.settingsFile = scene.parent_path() / "settings.json";
    std::ofstream(o.settingsFile) << settings;
  }
  std::ostringstream out, err;
  int status = runScene(builtinCatalog(), o, out, err);
  return {status, out.str() + err.str()};
}
Outcome check(const fs::path& scene) {
  std::ostringstream out;
  const auto issues = checkSceneFile(builtinCatalog(), scene);
  return {printIssues(issues, out) > 0 ? 1 : 0, out.str()};
}
Outcome graph(const fs::path& scene) {
  std::ostringstream out, err;
  int status = writeSceneGraph(builtinCatalog(), scene.string(), "", false, out, err);
  return {status, out.str() + err.str()};
}
Outcome pack(const fs::path& scene) {
  // The pack source holds the nested tree as its asset.
  const fs::path source = scene.parent_path() / "pack.json";
  std::string tree = readTextFile(scene).value();
  tree = tree.substr(tree.find('[') + 1);
  tree.resize(tree.rfind(']'));
  std::ofstream(source) << R"({"assets":{"A":)" << tree << "}}";
  std::ostringstream out, err;
  int status = buildPack(builtinCatalog(), source, scene.parent_path() / "out.swpack", out, err);
  return {status, out.str() + err.str()};
}

TEST(HostileSceneFiles, NestingPastTheBoundIsAnErrorInRunCheckGraphAndPack) {
  test::TempDir dir;
  for (int levels : {7000, 250}) {
    SCOPED_TRACE(levels);
    const fs::path scene = dir / "deep.json";
    std::ofstream(scene) << nestedScene(levels);
    const bool deep = levels > 250;
    struct Command {
      const char* name;
      Outcome (*go)(const fs::path&);
      const char* path;  // where the error starts: the scene's objects, or the pack's asset
    };
    for (const Command& c :
         {Command{"run", [](const fs::path& p) { return run(p); }, "/objects/0/children/0/"},
          Command{"check", check, "/objects/0/children/0/"},
          Command{"graph", graph, "/objects/0/children/0/"},
          Command{"pack", pack, "/assets/A/children/0/"}}) {
      SCOPED_TRACE(c.name);
      const Outcome o = c.go(scene);
      EXPECT_EQ(o.status, deep ? 1 : 0) << o.text.substr(0, 300);
      const bool named =
          o.text.find(std::string(c.path)) != std::string::npos &&
          o.text.find("nests deeper than 512 levels of arrays and objects") != std::string::npos;
      EXPECT_EQ(named, deep) << o.text.substr(0, 300);
    }
  }
}

// The scene-size limit is the setting SWKIT_SCENE_MAX_BYTES (from the settings file or the
// environment); the default is far past this scene.
TEST(HostileSceneFiles, ASceneLargerThanTheLimitIsRefusedBeforeItIsParsed) {
  test::TempDir dir;
  const fs::path scene = dir / "scene.json";
  std::ofstream(scene) << nestedScene(3);
  const auto size = fs::file_size(scene);
  EXPECT_EQ(run(scene).status, 0);
  const Outcome refused = run(scene, R"({"SWKIT_SCENE_MAX_BYTES": "100"})");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.text.find("the file is " + std::to_string(size) +
                              " bytes, more than the limit of 100 (the setting SWKIT_SCENE_MAX_BYTES)"),
            std::string::npos)
      << refused.text;
  EXPECT_EQ(run(scene, R"({"SWKIT_SCENE_MAX_BYTES": ")" + std::to_string(size) + "\"}").status, 0);
  // check reads the environment.
  ::setenv("SWKIT_SCENE_MAX_BYTES", "100", 1);
  const Outcome checked = check(scene);
  ::unsetenv("SWKIT_SCENE_MAX_BYTES");
  EXPECT_EQ(checked.status, 1);
  EXPECT_NE(checked.text.find("more than the limit of 100"), std::string::npos) << checked.text;
}

// Non-finite floats go into the dump as the scene format writes them, so the dump reads back.
TEST(HostileSceneFiles, DumpsWriteNonFiniteFloatsAsTheSceneFormatDoes) {
  test::TempDir dir;
  const fs::path scene = dir / "scene.json";
  std::ofstream(scene) << R"({"globals":{"n":{"float":"NaN"},"up":{"float":"Infinity"},
      "v":{"vector3":[1,"-Infinity",2]}},
    "objects":[{"name":"O","transform":{"position":["NaN",0,0]}}]})";
  RunOptions o;
  o.scene = scene;
  o.frames = 1;
  o.dump = dir / "dump.json";
  std::ostringstream out, err;
  ASSERT_EQ(runScene(builtinCatalog(), o, out, err), 0) << err.str();
  const Json dump = Json::parse(readTextFile(o.dump).value());
  EXPECT_EQ(dump["globals"]["n"], "NaN");
  EXPECT_EQ(dump["globals"]["up"], "Infinity");
  EXPECT_EQ(dump["globals"]["v"], Json::parse(R"([1.0, "-Infinity", 2.0])"));
  EXPECT_EQ(dump["objects"][0]["transform"]["position"][0], "NaN");
  EXPECT_EQ(readTextFile(o.dump).value().find("null"), std::string::npos);
}

}  // namespace
}  // namespace swkit
