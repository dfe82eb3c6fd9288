// The deformer example scenes run through the player and leave the deformers where they say.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "player/core/player.hpp"
#include "tests/actions/deformer/deformer_test_support.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit::test {
namespace {

namespace fs = std::filesystem;

/// Runs an example to its end and returns the dump.
Json runExample(const std::string& name) {
  const char* src = std::getenv("SWKIT_SOURCE_DIR");
  const test::TempDir folder;
  const std::filesystem::path dump = folder / "dump.json";
  RunOptions opt;
  opt.scene = fs::path(src ? src : ".") / "examples" / (name + ".json");
  opt.dump = dump;
  opt.quiet = true;
  std::ostringstream out, err;
  EXPECT_EQ(runScene(builtinCatalog(), opt, out, err), 0) << err.str();
  std::ifstream in(dump);
  Json j = Json::parse(in);
  fs::remove(dump);
  return j;
}

/// The dumped fields of the first component of `type` on object `name`.
Json fieldsOf(const Json& dump, std::string_view name, std::string_view type) {
  for (const Json& o : dump["objects"])
    if (o["name"] == name)
      for (const Json& c : o["components"])
        if (c["type"] == type) return c["fields"];
  ADD_FAILURE() << "no " << type << " on " << name;
  return Json();
}

TEST(DeformerExamples, BendFollowsItsVariableUntilTheStateIsLeft) {
  Json d = runExample("bend");
  Json bend = fieldsOf(d, "Pipe", "PlicoBend");
  // The sweep adds 45/60 on entry and in each of the 90 frames until Space leaves the state; the
  // bend keeps the value written in frame 90.
  EXPECT_NEAR(bend["angle"].get<float>(), 45.0f * 91 / 60, 1e-3);
  EXPECT_EQ(bend["axis"], "Z");
}

TEST(DeformerExamples, DeformersFollowTheDirectorsVariables) {
  Json d = runExample("deformers");
  EXPECT_FLOAT_EQ(fieldsOf(d, "Pipe", "PlicoBend")["angle"].get<float>(), 30.5f) << "held since frame 61";
  EXPECT_FLOAT_EQ(fieldsOf(d, "TwistField", "PlicoTwistWarp")["angle"].get<float>(), 183.0f);
  EXPECT_EQ(fieldsOf(d, "Flag", "PlicoWarpBind")["SourceWarpObj"], "TwistField");
  Json bank = fieldsOf(d, "Face", "PlicoMorph")["chanBank"];
  EXPECT_EQ(bank[1]["Percent"], 90);
  EXPECT_GT(bank[0]["Percent"].get<float>(), 0);
}

}  // namespace
}  // namespace swkit::test
