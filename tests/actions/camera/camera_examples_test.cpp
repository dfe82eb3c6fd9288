// The camera example scenes run through the player and move what they say they move.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "player/core/player.hpp"
#include "tests/actions/camera/camera_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit::test {
namespace {

namespace fs = std::filesystem;

fs::path sourceDir() {
  const char* d = std::getenv("SWKIT_SOURCE_DIR");
  return d ? fs::path(d) : fs::path(".");
}

/// Runs an example for `frames` frames and returns its dump.
Json runExample(const std::string& name, int frames) {
  const test::TempDir folder;
  const std::filesystem::path dump = folder / "dump.json";
  RunOptions opt;
  opt.scene = sourceDir() / "examples" / (name + ".json");
  opt.frames = frames;
  opt.dump = dump;
  opt.quiet = true;
  std::ostringstream out, err;
  EXPECT_EQ(runScene(builtinCatalog(), opt, out, err), 0) << err.str();
  std::ifstream in(dump);
  Json j = Json::parse(in);
  fs::remove(dump);
  return j;
}

const Json& objectNamed(const Json& dump, std::string_view name) {
  for (const Json& o : dump["objects"])
    if (o["name"] == name) return o;
  throw std::runtime_error("no object " + std::string(name));
}
Vector3 position(const Json& o) {
  const Json& p = o["transform"]["position"];
  return {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
}
const Json& component(const Json& o, std::string_view type) {
  for (const Json& c : o["components"])
    if (c["type"] == type) return c;
  throw std::runtime_error("no component " + std::string(type));
}
Vector3 vec(const Json& j) { return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}; }

TEST(CameraExamples, CameraDragPansByMouseAndTouchThenMovesInDepth) {
  struct Checkpoint {
    int frames;
    Vector3 camera;
    const char* state;
  };
  const float step = 200.0f * 1.2f / 1080.0f;
  const Checkpoint points[] = {
      {30, {-20 * step, 0, -10}, "Mouse"},  // 20 late updates held 200 px right
      // 29 more until the release, then 30 held 200 px up (a lifted finger still counts in its last frame)
      {80, {-29 * step, -30 * step, -10}, "Touch"},
      {120, {-29 * step, -30 * step, -10 + 10 * 300.0f * 1.2f / 1080.0f}, "Parked"},
  };
  for (const Checkpoint& c : points) {
    SCOPED_TRACE(c.frames);
    Json d = runExample("camera_drag", c.frames);
    expectNear(position(objectNamed(d, "Main Camera")), c.camera, 1e-3f);
    EXPECT_EQ(component(objectNamed(d, "Controls"), "StateMachine")["activeState"], c.state);
  }
}

TEST(CameraExamples, OrthoTrackingFollowsTheTargets) {
  Json mid = runExample("ortho_tracking", 60);
  Vector3 blue = position(objectNamed(mid, "Blue"));
  Vector3 cam = position(objectNamed(mid, "Ortho Camera"));
  EXPECT_GT(blue.x, 10);  // the finger pushed Blue along
  // Team framing: the centre of Red, Blue and Green in x and y.
  Json late = runExample("ortho_tracking", 99);
  Vector3 c = position(objectNamed(late, "Ortho Camera"));
  EXPECT_NEAR(c.x, (-6 + blue.x) / 2, 1e-3f);
  EXPECT_NEAR(c.y, -4, 1e-3f);
  EXPECT_NE(cam, Vector3(0, 0, -10));
  float size =
      component(objectNamed(late, "Ortho Camera"), "Camera")["fields"]["orthographicSize"].get<float>();
  EXPECT_GT(size, 8);
  EXPECT_EQ(
      component(objectNamed(runExample("ortho_tracking", 120), "Director"), "StateMachine")["activeState"],
      "Done");
}

TEST(CameraExamples, PlaneDragReportsThePointerOnTheGround) {
  Json mid = runExample("plane_drag", 30);
  const Json& m = component(objectNamed(mid, "Picker"), "StateMachine");
  EXPECT_EQ(m["activeState"], "Dragging");
  Vector3 world = vec(m["variables"]["world"]);
  EXPECT_NEAR(world.y, 0, 1e-5f);
  EXPECT_GT(world.x, 1);
  EXPECT_GT(world.z, 1);
  expectNear(vec(m["variables"]["drag"]), world, 1e-4f);  // pressed at the centre, over the origin
  Json end = runExample("plane_drag", 60);
  const Json& e = component(objectNamed(end, "Picker"), "StateMachine");
  EXPECT_EQ(e["activeState"], "Hover");
  expectNear(vec(e["variables"]["world"]), {0, 0, 0}, 0);
  expectNear(vec(e["variables"]["drag"]), {0, 0, 0}, 0);
  EXPECT_LT(vec(e["variables"]["hover"]).x, 0);
}

}  // namespace
}  // namespace swkit::test
