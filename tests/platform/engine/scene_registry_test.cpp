/*
 * Checks loading a scene by name through SceneRegistry: which file a name leads to, when the swap
 * happens and what outlives it. ScenesFolder gives a test a temporary folder to write scene files
 * into, and Loaded starts an engine from JSON text with its scene folder set there. A request,
 * made by the click in the scene's timeline or by calling loadScene on the registry, stays pending
 * until the end of the frame, so the tests step the engine before they look at the result. The
 * click in kFirst comes in frame 2, hence the pairs of steps.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/engine/mesh.hpp"
#include "platform/engine/scene_registry.hpp"
#include "platform/ui/notification.hpp"
#include "tests/components/sample_scene.hpp"
#include "tests/support/temp_dir.hpp"
#include "ui_bridge/load_big_scene_click.hpp"

using namespace swkit;
using namespace swkit::test;
namespace fs = std::filesystem;

namespace {

// Must equal the name that LoadBigSceneClick asks for: the tests write a file under this name and
// expect the click to find it.
constexpr const char* kBig = "Demo - Big Scene - Loaded by Script";

// A scenes folder of its own for each test.
class ScenesFolder {
public:
  ScenesFolder() { fs::create_directories(dir_ / "scenes"); }
  const fs::path& dir() const { return dir_; }
  void write(const std::string& name, const std::string& text) const {
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before an engine reads it.
    std::ofstream(dir_ / "scenes" / (name + ".json")) << text;
  }

private:
  // Declared before dir_, whose initialiser reads its path; members are initialised in declaration
  // order.
  test::TempDir folder_;
  fs::path dir_ = folder_.path();
};

// The first scene: a clickable loader, an object that should go, a global and a named mesh.
constexpr const char* kFirst = R"({
  "globals":{"score":{"int":5}},
  "objects":[
    {"name":"Button","components":[{"type":"LoadBigSceneClick"}]},
    {"name":"Old","components":[{"type":"MeshFilter","mesh":{"name":"Banner","vertices":[[0,0,0]]}}]}],
  "input":[{"frame":2,"ui":{"to":"Button","notify":"OnClick"}}]})";

// The big scene: the same global and mesh names, a machine driven from its own timeline.
constexpr const char* kBigScene = R"({
  "screen":{"width":10,"height":10},
  "globals":{"score":{"int":0},"level":{"int":1}},
  "objects":[
    {"name":"Big","components":[{"type":"MeshFilter","mesh":{"name":"Banner","vertices":[[1,1,1]]}},
      {"type":"StateMachine","name":"M","start":"Idle","states":[{"name":"Idle","transitions":{"GO":"Gone"}},
                                                                 {"name":"Gone"}]}]}],
  "input":[{"frame":2,"event":{"to":"Big","name":"GO"}}]})";

// An engine already running the scene in `first`, which is parsed from text and needs no file.
// Only scenes requested later by name are read from the folder.
struct Loaded {
  explicit Loaded(const ScenesFolder& f, const char* first = kFirst) : engine(&builtinCatalog()) {
    engine.paths.sceneDir = f.dir();
    loadScene(engine, builtinCatalog(), parseJson(first, "first.json"), "first.json");
  }
  Engine engine;
  int screenWidth() const { return engine.screen.width; }
};

}  // namespace

TEST(SceneRegistry, AClickReplacesTheSceneAtTheEndOfTheFrame) {
  ScenesFolder folder;
  folder.write(kBig, kBigScene);
  Loaded s(folder);
  // kBigScene asks for a width of 10, so the width from before the load is kept to show that the
  // request is ignored.
  const int width = s.screenWidth();
  s.engine.step(0.1f);
  s.engine.step(0.1f);  // frame 2: the click, then the load at the end of the frame
  EXPECT_EQ(s.engine.findPath("Old"), nullptr);
  ASSERT_NE(s.engine.findPath("Big"), nullptr);
  EXPECT_EQ(SceneRegistry::of(s.engine).currentScene(), kBig);
  EXPECT_TRUE(s.engine.log.contains(std::string("Loaded scene \"") + kBig + "\""));

  Runtime& rt = Runtime::of(s.engine);
  // Both scenes define score: the running value 5 stays and the 0 in the new file is dropped. Only
  // level, which did not exist yet, takes its value from the file.
  EXPECT_EQ(rt.globals.find("score")->get<int>(), 5) << "globals outlive the scene";
  EXPECT_EQ(rt.globals.find("level")->get<int>(), 1) << "new globals are added";
  EXPECT_EQ(s.screenWidth(), width) << "the app keeps its screen";
  // Both scenes name their mesh "Banner". Were the old one still found by name, the first vertex
  // would be all zeros instead of all ones.
  EXPECT_EQ(s.engine.findPath("Big")->component<MeshFilter>()->sharedMesh->vertices()[0], Vector3(1))
      << "the old scene's mesh names are free again";

  StateMachine* m = Runtime::findMachine(s.engine.findPath("Big"), "");
  s.engine.step(0.1f);
  EXPECT_EQ(m->activeStateName(), "Idle");
  s.engine.step(0.1f);
  EXPECT_EQ(m->activeStateName(), "Gone") << "the new scene's frame 2 is the second frame after the load";
}

TEST(SceneRegistry, ProblemsFoundBeforeTheLoadKeepTheCurrentScene) {
  struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    const char* error;
  } cases[] = {
      {"missing", nullptr, "couldn't be loaded: no scene file"},
      {"malformed", "{\"objects\": [", "malformed JSON"},
      {"array", "[]", "does not hold a scene object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScenesFolder folder;
    // With a null text nothing is written, so the folder exists but the scene's file does not.
    if (c.text) folder.write(kBig, c.text);
    Loaded s(folder);
    s.engine.step(0.1f);
    s.engine.step(0.1f);
    EXPECT_NE(s.engine.findPath("Old"), nullptr);
    EXPECT_TRUE(s.engine.log.contains(std::string("Scene \"") + kBig + "\" couldn't be loaded: ", true));
    EXPECT_NE(s.engine.log.recent().back().text.find(c.error), std::string::npos)
        << s.engine.log.recent().back().text;
  }
}

// The file is well-formed JSON holding an object, so the failure comes only while the scene is
// being built. By then the old scene is gone, and the half-built X must not stay either.
TEST(SceneRegistry, ABrokenSceneIsReportedAndLeavesAnEmptyScene) {
  ScenesFolder folder;
  folder.write(kBig, R"({"objects":[{"name":"X","components":[{"type":"NoSuchThing"}]}]})");
  Loaded s(folder);
  s.engine.step(0.1f);
  s.engine.step(0.1f);
  EXPECT_TRUE(s.engine.roots().empty());
  const std::string& last = s.engine.log.recent().back().text;
  // Finding the text at position 0 makes this a starts-with check.
  EXPECT_EQ(last.rfind(std::string("Scene \"") + kBig + "\" couldn't be loaded: ", 0), 0u) << last;
  EXPECT_NE(last.find("unknown component type \"NoSuchThing\""), std::string::npos) << last;
  s.engine.step(0.1f);
}

TEST(SceneRegistry, NamesThatAreNotOneFileInTheFolderAreRefused) {
  ScenesFolder folder;
  Loaded s(folder);
  SceneRegistry& reg = SceneRegistry::of(s.engine);
  for (const char* bad : {"", ".", "..", "../first", "sub/scene", "sub\\scene", "line\nbreak"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(reg.loadScene(bad));
    EXPECT_EQ(reg.pending(), "");
  }
  // Two dots inside a longer name are fine; only a name that is ".." as a whole, or that holds a
  // separator, is refused.
  EXPECT_EQ(reg.fileOf("Level 1..2"), folder.dir() / "scenes" / "Level 1..2.json");
  // The setting replaces the whole folder: no "scenes" part is added below it.
  s.engine.settings["SWKIT_SCENE_FOLDER"] = "/elsewhere";
  EXPECT_EQ(reg.fileOf("A"), fs::path("/elsewhere/A.json")) << "the setting wins";
}

TEST(SceneRegistry, LastRequestOfAFrameWinsAndADisabledLoaderIsQuiet) {
  ScenesFolder folder;
  folder.write("Two", R"({"objects":[{"name":"Two"}]})");
  Loaded s(folder);
  SceneObject* button = s.engine.findPath("Button");
  button->component<LoadBigSceneClick>()->setEnabled(false);
  notify(*button, UINotification{});
  EXPECT_EQ(SceneRegistry::of(s.engine).pending(), "");
  // No file was written for kBig here, so the test also shows that the replaced request leaves
  // nothing behind: "Two" loads in the very first frame.
  SceneRegistry::of(s.engine).loadScene(kBig);
  SceneRegistry::of(s.engine).loadScene("Two");
  s.engine.step(0.1f);
  EXPECT_NE(s.engine.findPath("Two"), nullptr);
}
