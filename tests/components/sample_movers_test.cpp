/*
 * Steps small scenes at fixed frame times and compares the transforms that SubSphere and
 * MoveTargetDemo produce with values worked out by hand. Tolerances are tight where one frame is
 * checked and wider where movement ends on a frame boundary.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "components/move_target_demo.hpp"
#include "components/sub_sphere.hpp"
#include "tests/components/sample_scene.hpp"

using namespace swkit;
using namespace swkit::test;

namespace {
// Heading about the y axis in degrees, measured from +z towards +x: (0, 0, 10) gives 0 and (1, 0,
// 0) gives 90.
float yawOf(Vector3 v) { return glm::degrees(std::atan2(v.x, v.z)); }
}  // namespace

TEST(SubSphere, OrbitsItsParentAndSpinsWithTheSmoothedFrameTime) {
  SampleScene s(R"({"objects":[{"name":"P","transform":{"position":[5,0,0]},"children":[
      {"name":"Moon","transform":{"position":[0,0,10]},"components":[{"type":"SubSphere","speed":2}]}]}]})");
  s.step(1, 0.02f);  // the first frame's smoothed time is its frame time
  Transform& t = s.object("P/Moon")->transform;
  Vector3 offset = t.position() - Vector3(5, 0, 0);
  EXPECT_NEAR(glm::length(offset), 10, 1e-4);
  EXPECT_NEAR(yawOf(offset), 0.6f, 1e-3) << "orbit: 15 x speed x 0.02 degrees about world up";
  EXPECT_NEAR(t.eulerDegrees().y, 0.9f, 1e-3) << "the orbit turns it 0.6, the spin adds 0.3";
}

TEST(SubSphere, WithoutAParentItStaysPut) {
  SampleScene s(R"({"objects":[{"name":"Moon","transform":{"position":[0,0,10]},
      "components":[{"type":"SubSphere"}]}]})");
  s.step(10);
  EXPECT_EQ(s.object("Moon")->transform.position(), Vector3(0, 0, 10));
  EXPECT_EQ(s.object("Moon")->transform.rotation(), identityQuaternion());
}

TEST(MoveTargetDemo, PausesThenShuttlesForwardAndBackAlongItsOwnAxis) {
  // Turned 90 degrees about y: its own forward is world +x.
  SampleScene s(R"({"objects":[{"name":"T","transform":{"rotation":[0,90,0]},
      "components":[{"type":"MoveTargetDemo"}]}]})");
  const float dt = 1.0f / 60;
  auto x = [&] { return s.object("T")->transform.position().x; };
  // Takes an absolute engine time, so calls must go forward. The half frame makes it stop at the
  // frame nearest t: for 2.95 that is frame 177, even if the summed time falls slightly short.
  auto runUntil = [&](float t) {
    while (s.engine.time.elapsed + dt / 2 < t) s.step(1, dt);
  };
  runUntil(2.95f);
  EXPECT_NEAR(x(), 0, 1e-4) << "still during the first pause";
  runUntil(3.7f);
  float out = x();
  // One frame covers 20 / 60, about 0.33 units, so 0.5 allows a move to end a frame early or late.
  EXPECT_NEAR(out, 12, 0.5f) << "about 20 x 0.6 units forward";
  runUntil(6.5f);
  EXPECT_EQ(x(), out) << "still during the second pause";
  runUntil(7.4f);
  EXPECT_NEAR(x(), 0, 0.5f) << "back again";
  EXPECT_NEAR(s.object("T")->transform.position().z, 0, 1e-3);
  EXPECT_EQ(s.engine.routineCount(), 1u) << "each routine ends when it starts the next";
  EXPECT_TRUE(s.component<MoveTargetDemo>("T")->moveForward);
}
