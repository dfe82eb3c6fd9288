/*
 * Runs the sample scene through runScene with its output captured in string streams and the final
 * state dumped to a temporary JSON file. The exit code and the printed text are checked first,
 * then the dump is parsed and individual object and component fields are compared with the
 * expected end state.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/reflect.hpp"
#include "player/core/player.hpp"
#include "tests/support/temp_dir.hpp"

using namespace swkit;

// examples/samples.json runs as swplay runs it, and ends in the state its comment describes.
TEST(SamplesExample, RunsToTheDescribedFinalState) {
  const char* src = std::getenv("SWKIT_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  const test::TempDir folder;
  const std::filesystem::path dump = folder / "dump.json";
  RunOptions opt;
  opt.scene = std::filesystem::path(src) / "examples/samples.json";
  opt.dump = dump;
  std::ostringstream out, err;
  ASSERT_EQ(runScene(builtinCatalog(), opt, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("UV scroll stopped."), std::string::npos);

  std::ifstream in(dump);
  Json d = Json::parse(in);
  std::filesystem::remove(dump);
  // Returns a reference into d, so d must outlive every use. An unknown name throws, which fails
  // the test with that name in the message.
  auto object = [&](const std::string& name) -> const Json& {
    for (const Json& o : d["objects"])
      if (o["name"] == name) return o;
    throw std::runtime_error("no object " + name);
  };
  // The index i is the component's position in the object's dumped component list, so reordering
  // components in the scene changes what is checked.
  auto fields = [&](const std::string& name, size_t i) -> const Json& {
    return object(name)["components"][i]["fields"];
  };

  // With the two bends at 2.0 and 1.0, pos is 1.5 and gap is 0.5; the position of 3.5 below then
  // implies a wpos.x of 2. These values are exact in binary, so plain equality works.
  EXPECT_EQ(fields("Scroller", 0)["gizmoPos"][0], 2.0) << "first bend: pos + gap";
  EXPECT_EQ(fields("Scroller", 1)["gizmoPos"][0], 1.0) << "second bend: pos - gap";
  EXPECT_EQ(object("Scroller")["transform"]["position"][0], 3.5) << "wpos.x + pos";
  EXPECT_EQ(fields("Banner Copy", 0)["mesh"]["uv"][0], Json::array({0.5, 0.5}))
      << "the shared mesh's corner moved";
  EXPECT_EQ(fields("Banner Copy", 0)["mesh"]["uv"][3], Json::array({1.0, 1.0}));
  EXPECT_EQ(fields("Banner", 0)["mesh"]["name"], "BannerMesh Instance")
      << "the scroll edits the banner's own copy";
  // The tolerance of 1 accepts any end position from 1 to 3.
  EXPECT_NEAR(object("Target")["transform"]["position"][0].get<double>(), 2, 1)
      << "one move of about 12 units";
}
