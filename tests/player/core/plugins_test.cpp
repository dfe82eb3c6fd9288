// Plugins: loaded whole into the catalog and run inside this program's runtime, or refused with a
// message that names the file and the catalog left as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "catalog/builtin_catalog.hpp"
#include "platform/deformer/plico_bend.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/version.hpp"
#include "player/core/plugins.hpp"

namespace swkit {
namespace {

std::filesystem::path consumerDir() {
  const char* src = std::getenv("SWKIT_SOURCE_DIR");
  return std::filesystem::path(src ? src : ".") / "examples" / "consumer";
}

struct PluginsTest : ::testing::Test {
  PluginSet plugins;  // before the catalog: it outlives the types the plugins registered
  Catalog catalog;
  PluginsTest() { registerBuiltinFamilies(catalog); }
};

TEST_F(PluginsTest, SpinRunsInsideThisRuntime) {
  EXPECT_EQ(plugins.load(TEST_PLUGIN_SPIN, catalog), "spin");
  const TypeInfo* spin = catalog.find("Spin");
  ASSERT_NE(spin, nullptr);
  EXPECT_EQ(spin->category, "Transforms");
  ASSERT_NE(spin->field("targetObject"), nullptr);

  // The plugin's action finds the scene's PlicoBend (made by this program) by its type, so the
  // bend follows the turn: 1.5 degrees a frame at 1/60 s.
  Engine engine(&catalog);
  loadSceneFile(engine, catalog, consumerDir() / "spin.json");
  for (int i = 0; i < 15; ++i) engine.step(1.0f / 60.0f);
  SceneObject* top = engine.find("Top");
  ASSERT_NE(top, nullptr);
  EXPECT_NEAR(top->component<PlicoBend>()->angle, 22.5f, 1e-3f);
}

TEST_F(PluginsTest, RefusedPluginsChangeNothing) {
  struct Case {
    const char* what;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"another version", TEST_PLUGIN_OLD,
       "built against swkit 0.1.0, but this program is swkit " + std::string(kVersion)},
      {"registration fails half-way", TEST_PLUGIN_FAILING,
       "registering its types failed: type registered twice: Spin"},
      {"no entry point", TEST_PLUGIN_NONE, "not a swkit plugin (it has no swkit_plugin_info function)"},
      {"no such file", "/nonexistent/libnothing.so", "cannot load it"},
      {"not a plugin", (consumerDir() / "spin.json").string(), "cannot load it"},
  };
  const size_t types = catalog.all().size();
  const size_t keys = catalog.timelineKeys.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      plugins.load(c.path, catalog);
      ADD_FAILURE() << "loaded";
    } catch (const PluginError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
    }
    EXPECT_EQ(catalog.all().size(), types);
    EXPECT_EQ(catalog.timelineKeys.size(), keys);
    EXPECT_EQ(catalog.find("Spin"), nullptr);
  }
  EXPECT_EQ(plugins.size(), 0u);
  // A refused plugin leaves the way open for the right one.
  plugins.load(TEST_PLUGIN_SPIN, catalog);
  EXPECT_NE(catalog.find("Spin"), nullptr);
}

TEST_F(PluginsTest, OptionLoadsEveryPluginBeforeTheCommandRuns) {
  CLI::App app;
  auto* cmd = app.add_subcommand("actions");
  addPluginOption(*cmd, plugins, catalog);
  bool sawSpin = false;
  cmd->callback([&] { sawSpin = catalog.find("Spin") != nullptr; });
  app.parse(std::vector<std::string>{TEST_PLUGIN_SPIN, "--plugin", "actions"});  // CLI11 takes them reversed
  EXPECT_TRUE(sawSpin);
}

TEST_F(PluginsTest, OptionEndsWithOneOnARefusedPlugin) {
  CLI::App app;
  auto* cmd = app.add_subcommand("actions");
  addPluginOption(*cmd, plugins, catalog);
  bool ran = false;
  cmd->callback([&] { ran = true; });
  std::ostringstream err;
  std::streambuf* old = std::cerr.rdbuf(err.rdbuf());
  int code = 0;
  try {
    app.parse(std::vector<std::string>{TEST_PLUGIN_OLD, "--plugin", "actions"});
  } catch (const CLI::RuntimeError& e) {
    code = e.get_exit_code();
  }
  std::cerr.rdbuf(old);
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(ran);
  EXPECT_NE(err.str().find("error: plugin " + std::string(TEST_PLUGIN_OLD) + ": built against swkit 0.1.0"),
            std::string::npos)
      << err.str();
}

}  // namespace
}  // namespace swkit
