#include "actions/camera/get_camera_based_speed_direction.hpp"

#include "tests/actions/camera/camera_fixture.hpp"

namespace swkit::test {
namespace {

/// Main camera "Cam" with the given rotation, target "Hero" with its own, and the action on "Ctl"
/// reading "h" and "v" and writing "ws", "speed" and "dir" (which start at 9).
struct StickRig {
  CameraScene s;
  void load(Json camRotation, Json targetRotation, Json extraParams = Json::object(),
            bool withCamera = true) {
    Json objs = Json::array();
    if (withCamera) {
      Json cam = object("Cam", {0, 5, -5}, Json::array({Json{{"type", "Camera"}}}), std::move(camRotation));
      cam["tag"] = "MainCamera";
      objs.push_back(cam);
    }
    objs.push_back(object("Hero", {0, 0, 0}, Json::array(), std::move(targetRotation)));
    Json p{{"horizontalInput", {{"var", "h"}}},
           {"verticalInput", {{"var", "v"}}},
           {"everyFrame", true},
           {"worldSpaceInput", {{"var", "ws"}}},
           {"target", "Hero"},
           {"speed", {{"var", "speed"}}},
           {"direction", {{"var", "dir"}}}};
    for (auto& [k, v] : extraParams.items()) p[k] = v;
    Json vars{{"h", {{"float", 0}}},     {"v", {{"float", 0}}},   {"ws", {{"vector3", {9, 9, 9}}}},
              {"speed", {{"float", 9}}}, {"dir", {{"float", 9}}}, {"who", {{"sceneObject", nullptr}}}};
    objs.push_back(
        object("Ctl", {0, 0, 0},
               Json::array({machine(Json::array({action("GetCameraBasedSpeedDirection", p)}), vars)})));
    s.load(objs);
  }
  void input(float h, float v) {
    s.var("Ctl", "h").set<float>(h);
    s.var("Ctl", "v").set<float>(v);
  }
  float f(const char* name) { return s.var("Ctl", name).raw().f; }
};

TEST(GetCameraBasedSpeedDirection, CameraRelativeDirectionSpeedAndAngle) {
  struct Case {
    const char* name;
    Json camRot, targetRot;
    float h, v;
    Vector3 ws;
    float speed, direction;
  };
  const Case cases[] = {
      {"unrotated camera, right", {0, 0, 0}, {0, 0, 0}, 1, 0, {1, 0, 0}, 1, 90},
      {"a small deflection still gives speed 1", {0, 0, 0}, {0, 0, 0}, 0.2f, 0, {1, 0, 0}, 1, 90},
      {"no input", {0, 0, 0}, {0, 0, 0}, 0, 0, {0, 0, 0}, 0, 0},
      {"left of the facing is negative", {0, 0, 0}, {0, 0, 0}, -1, 0, {-1, 0, 0}, 1, -90},
      {"straight behind is +180", {0, 0, 0}, {0, 0, 0}, 0, -1, {0, 0, -1}, 1, 180},
      {"camera yawed 90: forward is +x", {0, 90, 0}, {0, 0, 0}, 0, 1, {1, 0, 0}, 1, 90},
      {"camera pitched 45 down: forward stays +z", {45, 0, 0}, {0, 0, 0}, 0, 1, {0, 0, 1}, 1, 0},
      {"camera straight down: forward vanishes", {90, 0, 0}, {0, 0, 0}, 0, 1, {0, 0, 0}, 0, 0},
      {"camera straight down: right still works", {90, 0, 0}, {0, 0, 0}, 1, 0, {1, 0, 0}, 1, 90},
      {"target turned 90: input forward is to its left", {0, 0, 0}, {0, 90, 0}, 0, 1, {0, 0, 1}, 1, -90},
      {"pitched target adds its pitch", {0, 0, 0}, {-30, 0, 0}, 0, 1, {0, 0, 1}, 1, 30},
      // By hand: yaw 30 takes (1, 0, 1) to (cos 30 + sin 30, 0, cos 30 - sin 30), 75 degrees right of +z.
      {"camera yawed 30, diagonal input", {0, 30, 0}, {0, 0, 0}, 1, 1, {0.9659258f, 0, 0.2588190f}, 1, 75},
      // Pitch 45 then yaw 30: forward (cos 45 sin 30, -sin 45, cos 45 cos 30) flattens to (sin 30, 0, cos
      // 30).
      {"camera pitched and yawed, forward input", {45, 30, 0}, {0, 0, 0}, 0, 1, {0.5f, 0, 0.8660254f}, 1, 30},
      // Target facing 120 (sin 120, 0, cos 120); input +x is 30 degrees off it, with s = cos 120 < 0.
      {"target yawed 120, right input is to its left", {0, 0, 0}, {0, 120, 0}, 1, 0, {1, 0, 0}, 1, -30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StickRig r;
    r.load(c.camRot, c.targetRot);
    r.input(c.h, c.v);
    r.s.step();
    expectNear(r.s.vec3("Ctl", "ws"), c.ws, 1e-5f);
    EXPECT_NEAR(r.f("speed"), c.speed, 1e-5f);
    EXPECT_NEAR(r.f("dir"), c.direction, 1e-3f);
  }
}

TEST(GetCameraBasedSpeedDirection, FollowsTheInputEveryFrameOrFinishesOnEntry) {
  StickRig r;
  r.load({0, 0, 0}, {0, 0, 0});
  r.input(1, 0);
  r.s.step();
  r.input(0, -1);
  r.s.step();
  EXPECT_NEAR(r.f("dir"), 180, 1e-3f);

  StickRig once;
  once.load({0, 0, 0}, {0, 0, 0}, {{"everyFrame", false}});
  once.input(1, 0);
  once.s.step();
  once.input(-1, 0);
  once.s.step();
  EXPECT_NEAR(once.f("dir"), 90, 1e-3f);
  EXPECT_TRUE(once.s.act<GetCameraBasedSpeedDirection>("Ctl").finished());
}

// Without a main camera the input is read in world axes; without a target only worldSpaceInput is
// written, and a later entry without one keeps the earlier target.
TEST(GetCameraBasedSpeedDirection, NoMainCameraAndNoTarget) {
  {
    SCOPED_TRACE("no main camera");
    StickRig r;
    r.load({0, 0, 0}, {0, 0, 0}, Json::object(), false);
    r.input(0, 1);
    r.s.step();
    expectNear(r.s.vec3("Ctl", "ws"), {0, 0, 1}, 1e-6f);
    EXPECT_NEAR(r.f("speed"), 1, 1e-6f);
    EXPECT_NEAR(r.f("dir"), 0, 1e-4f);
  }
  {
    SCOPED_TRACE("target never resolved");
    StickRig r;
    r.load({0, 0, 0}, {0, 0, 0}, {{"target", {{"var", "who"}}}});  // "who" holds no object
    r.input(1, 0);
    r.s.step();
    expectNear(r.s.vec3("Ctl", "ws"), {1, 0, 0}, 1e-6f);
    EXPECT_EQ(r.f("speed"), 9);
    EXPECT_EQ(r.f("dir"), 9);
  }
  {
    SCOPED_TRACE("target kept from an earlier entry");
    StickRig r;
    r.load({0, 0, 0}, {0, 0, 0}, {{"target", {{"var", "who"}}}});
    r.s.var("Ctl", "who").set<Ref<SceneObject>>(&r.s.obj("Hero"));
    r.input(1, 0);
    r.s.step();
    r.s.send("Ctl", "LEAVE");
    r.s.var("Ctl", "who").set<Ref<SceneObject>>(nullptr);
    r.input(-1, 0);
    r.s.send("Ctl", "BACK");
    EXPECT_NEAR(r.f("dir"), -90, 1e-3f);
  }
}

}  // namespace
}  // namespace swkit::test
