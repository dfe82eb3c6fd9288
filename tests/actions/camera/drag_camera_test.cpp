#include "actions/camera/drag_camera.hpp"

#include "tests/actions/camera/camera_fixture.hpp"

namespace swkit::test {
namespace {

constexpr Vector3 kStart{0, 0, -10};

/// A camera at kStart and a controller whose machine runs one DragCamera on it, with its
/// cameraMoving, disable and disableExit bound to the variables "moving", "off" and "quit".
class DragCameraTest : public ::testing::Test {
protected:
  std::unique_ptr<CameraScene> s = std::make_unique<CameraScene>();
  void load(const Json& params, int width = 1080, int height = 1920) {
    Json p{{"cameraObj", "Cam"},
           {"cameraMoving", {{"var", "moving"}}},
           {"disable", {{"var", "off"}}},
           {"disableExit", {{"var", "quit"}}}};
    for (auto& [k, v] : params.items()) p[k] = v;
    Json vars{{"moving", {{"bool", false}}}, {"off", {{"bool", false}}}, {"quit", {{"bool", false}}}};
    s->load(Json::array({object("Cam", {kStart.x, kStart.y, kStart.z}, Json::array({{{"type", "Camera"}}})),
                         object("Ctl", {0, 0, 0},
                                Json::array({machine(Json::array({action("DragCamera", p)}), vars)}))}),
            width, height);
  }
  /// A fresh scene for the next case of a table.
  void fresh() { s = std::make_unique<CameraScene>(); }
  void set(std::string_view name, bool v) { s->var("Ctl", name).set<bool>(v); }
  Vector3 cam() { return s->obj("Cam").transform.position(); }
  bool moving() { return s->var("Ctl", "moving").raw().b; }
  DragCamera& drag() { return s->act<DragCamera>("Ctl"); }
  static auto mouse(float x, float y) {
    return [x, y](Input& in) { in.pointer = Vector3(x, y, 0); };
  }
  static auto press(float x, float y, Key button = Key::MouseLeft) {
    return [x, y, button](Input& in) {
      in.pointer = Vector3(x, y, 0);
      in.press(button);
    };
  }
  static auto touches(std::vector<Vector2> pts) {
    return [pts](Input& in) {
      in.touches.clear();
      for (size_t i = 0; i < pts.size(); ++i) in.touches.push_back(Touch{static_cast<int>(i), pts[i]});
    };
  }
};

// Screen 1080 wide, smoothControl 25, speed 1.2: dead zone 43 pixels, divisor 900. The pointer is
// held at an offset from the press point; every late update moves by offset / 900 against it,
// on the vertical axis too (scaled by the width, not the 1920 height).
TEST_F(DragCameraTest, MousePanMovesAgainstTheOffsetEveryLateUpdate) {
  struct Case {
    float dx, dy;
    Vector3 perUpdate;
    float speed = 1.2f;
    int width = 1080, height = 1920;
  };
  const Case cases[] = {
      {100, 0, {-100.0f / 900, 0, 0}},
      {43, 0, {0, 0, 0}},             // exactly the dead zone: no move
      {44, 0, {-44.0f / 900, 0, 0}},  // the whole offset counts, not the part beyond the dead zone
      {-100, 0, {100.0f / 900, 0, 0}},
      {0, 100, {0, -100.0f / 900, 0}},
      {0, -44, {0, 44.0f / 900, 0}},
      {0, 43, {0, 0, 0}},
      {100, -200, {-100.0f / 900, 200.0f / 900, 0}},  // both axes in one update
      // Landscape 1920 x 1080, speed 2: dead zone 1920 / 25 = 76.8 truncated to 76, divisor 960.
      {76.5f, 0, {-76.5f / 960, 0, 0}, 2, 1920, 1080},
      {76, 0, {0, 0, 0}, 2, 1920, 1080},
      {0, 100, {0, -100.0f / 960, 0}, 2, 1920, 1080},  // the width scales y as well
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.dx << ", " << c.dy);
    fresh();
    load({{"touchInput", false}, {"speed", c.speed}}, c.width, c.height);
    s->step(press(500, 600));
    expectNear(cam(), kStart);
    EXPECT_FALSE(moving());
    s->step(mouse(500 + c.dx, 600 + c.dy));
    expectNear(cam(), kStart + c.perUpdate, 1e-5f);
    s->step();
    expectNear(cam(), kStart + 2.0f * c.perUpdate, 1e-5f);
    EXPECT_EQ(moving(), c.perUpdate != Vector3(0));
  }
}

TEST_F(DragCameraTest, CameraMovingHoldsUntilTheDragStartsOrEnds) {
  load({{"touchInput", false}});
  s->step(press(500, 500));
  s->step(mouse(700, 500));
  EXPECT_TRUE(moving());
  Vector3 after = cam();
  s->step(mouse(510, 500));  // back inside the dead zone: no move, still "moving"
  expectNear(cam(), after);
  EXPECT_TRUE(moving());
  s->step([](Input& in) { in.release(Key::MouseLeft); });
  EXPECT_FALSE(moving());
  EXPECT_FALSE(drag().active);
  EXPECT_EQ(drag().dragPos, drag().swipePos);
  s->step(mouse(900, 900));  // no drag: the pointer no longer matters
  expectNear(cam(), after);
}

TEST_F(DragCameraTest, MouseButtonSelectsTheDraggingButton) {
  load({{"touchInput", false}, {"mouseButton", "Right"}});
  EXPECT_EQ(drag().mouseInt, 0);
  s->step(press(500, 500, Key::MouseLeft));
  EXPECT_EQ(drag().mouseInt, 1);
  EXPECT_FALSE(drag().active);
  s->step(press(500, 500, Key::MouseRight));
  EXPECT_TRUE(drag().active);
}

TEST_F(DragCameraTest, KeyGateStartsOnlyWhileHeldAndReleaseEndsTheDrag) {
  load({{"touchInput", false}, {"key", "LeftShift"}});
  s->step(press(500, 500));
  EXPECT_FALSE(drag().active) << "key not held";
  s->step([](Input& in) { in.release(Key::MouseLeft); });
  s->step([](Input& in) { in.press(Key::LeftShift); });
  s->step(press(500, 500));
  EXPECT_TRUE(drag().active);
  EXPECT_TRUE(drag().storeResult);
  s->step(mouse(600, 500));
  EXPECT_LT(cam().x, kStart.x);
  s->step([](Input& in) { in.release(Key::LeftShift); });  // mouse still down
  EXPECT_FALSE(drag().active);
  EXPECT_FALSE(moving());
  Vector3 held = cam();
  s->step(mouse(900, 500));
  expectNear(cam(), held);
}

TEST_F(DragCameraTest, TouchZeroSteersUntilTheLastFingerLifts) {
  load({});  // touchInput is on by default
  s->step(touches({{500, 500}, {900, 900}}));
  EXPECT_TRUE(drag().active);
  EXPECT_EQ(drag().swipePos, Vector3(500, 500, 0));
  s->step(touches({{600, 500}, {100, 100}}));  // finger 1 far off: ignored
  expectNear(cam(), kStart + Vector3(-100.0f / 900, 0, 0), 1e-5f);
  s->step(touches({{600, 500}}));
  EXPECT_TRUE(drag().active);
  EXPECT_EQ(drag().swipePos, Vector3(500, 500, 0));  // the press point stays for the whole drag
  s->step(touches({}));
  EXPECT_FALSE(drag().active);
  EXPECT_FALSE(moving());
}

// Depth mode compares this drag's press point with the previous drag's (dragPos keeps it).
TEST_F(DragCameraTest, ZoomOnlyMovesAlongZByTheHeightOverThePreviousPress) {
  load({{"touchInput", false}, {"zoomOnly", true}});
  struct Frame {
    std::function<void(Input&)> input;
    float expectedDz;  // movement along z in this late update
  };
  auto release = [](Input& in) { in.release(Key::MouseLeft); };
  const Frame frames[] = {
      {press(300, 500), 500.0f * 1.2f / 1080},  // first drag: against (0, 0, 0)
      {mouse(900, 100), 500.0f * 1.2f / 1080},  // the pointer is not read
      {release, 0},
      {{}, 0},
      {press(100, 300), -200.0f * 1.2f / 1080},  // 200 below the last press
      {release, 0},
      {press(100, 330), 0},  // within 43 of the last press
  };
  float z = kStart.z;
  for (size_t i = 0; i < std::size(frames); ++i) {
    SCOPED_TRACE(i);
    s->step(frames[i].input);
    z += frames[i].expectedDz;
    EXPECT_NEAR(cam().z, z, 1e-5f);
    EXPECT_NEAR(cam().x, kStart.x, 1e-6f);
    EXPECT_NEAR(cam().y, kStart.y, 1e-6f);
  }
}

TEST_F(DragCameraTest, DisableFreezesTheDragWithItsPressPoint) {
  load({{"touchInput", false}});
  s->step(press(500, 500));
  set("off", true);
  s->step([](Input& in) {
    in.pointer = Vector3(700, 500, 0);
    in.release(Key::MouseLeft);  // not seen while disabled
  });
  s->step();
  expectNear(cam(), kStart);
  EXPECT_TRUE(drag().active);
  set("off", false);
  s->step();
  expectNear(cam(), kStart + Vector3(-200.0f / 900, 0, 0), 1e-5f);
}

TEST_F(DragCameraTest, DisableExitOnTheFirstLateUpdateFinishesWithoutReadingInput) {
  load({{"touchInput", false}});
  set("quit", true);
  s->step(press(500, 500));
  EXPECT_TRUE(drag().finished());
  EXPECT_FALSE(drag().active);
  EXPECT_EQ(s->machineOn("Ctl").activeStateName(), "Run");
}

TEST_F(DragCameraTest, DragSurvivesLeavingAndReenteringTheState) {
  load({{"touchInput", false}});
  s->step(press(500, 500));
  s->send("Ctl", "LEAVE");
  s->step([](Input& in) { in.pointer = Vector3(700, 500, 0); });
  expectNear(cam(), kStart);  // no late updates outside the state
  s->send("Ctl", "BACK");
  s->step();
  EXPECT_TRUE(drag().active);
  expectNear(cam(), kStart + Vector3(-200.0f / 900, 0, 0), 1e-5f);
}

// What the control step does without a camera object or with no usable dead zone: the drag is still
// tracked, the camera (if any) stays put, nothing crashes.
TEST_F(DragCameraTest, NoCameraObjectOrNonPositiveSmoothControlMovesNothing) {
  struct Case {
    const char* name;
    Json params;
    bool expectMoving;
  };
  const Case cases[] = {
      {"no camera object", {{"cameraObj", nullptr}}, true},
      {"smoothControl 0", {{"smoothControl", 0}}, false},
      {"smoothControl -5", {{"smoothControl", -5}}, false},
      {"speed 0", {{"speed", 0}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    Json p = c.params;
    p["touchInput"] = false;
    load(p);
    s->step(press(500, 500));
    s->step(mouse(800, 800));
    s->step();
    EXPECT_TRUE(drag().active);
    EXPECT_EQ(drag().dragPos, Vector3(800, 800, 0));
    expectNear(cam(), kStart, 0);
    EXPECT_EQ(moving(), c.expectMoving);
  }
}

TEST_F(DragCameraTest, NegativeSpeedReversesTheMotion) {
  load({{"touchInput", false}, {"speed", -1.2}});
  s->step(press(500, 500));
  s->step(mouse(600, 500));
  expectNear(cam(), kStart + Vector3(100.0f / 900, 0, 0), 1e-5f);
}

}  // namespace
}  // namespace swkit::test
