#include "actions/camera/mouse_3d_plane_drag.hpp"

#include "tests/actions/camera/camera_fixture.hpp"

namespace swkit::test {
namespace {

const Json kDown = Json::array({90, 0, 0});

/// Camera "Cam" looking straight down from (0, 10, 0); the drag on "Ctl" with the plane y = 0
/// through "gp", the screen point "sp" and the three outputs bound to "world", "drag" and "delta".
struct DragRig {
  CameraScene s;
  void load(Json extraParams = Json::object(), Json cameraTag = "Untagged") {
    Json cam = object("Cam", {0, 10, 0}, Json::array({Json{{"type", "Camera"}}}), kDown);
    cam["tag"] = cameraTag;
    Json p{{"groundPoint", {{"var", "gp"}}},       {"groundNormal", {0, 1, 0}},
           {"screenPoint", {{"var", "sp"}}},       {"worldPointResult", {{"var", "world"}}},
           {"deltaDragResult", {{"var", "drag"}}}, {"deltaPositionResult", {{"var", "delta"}}}};
    for (auto& [k, v] : extraParams.items()) p[k] = v;
    Json vars{{"gp", {{"vector3", {0, 0, 0}}}},
              {"sp", {{"vector3", {540, 960, 0}}}},
              {"world", {{"vector3", {7, 7, 7}}}},
              {"drag", {{"vector3", {7, 7, 7}}}},
              {"delta", {{"vector3", {7, 7, 7}}}}};
    s.load(Json::array(
        {cam, object("Ctl", {0, 0, 0},
                     Json::array({machine(Json::array({action("mouse3dPlaneDrag", p)}), vars)}))}));
  }
  /// Points the pointer at where `world` shows on the screen.
  void aim(Vector3 world) {
    Vector3 sp = s.obj("Cam").component<Camera>()->toScreen(world);
    s.var("Ctl", "sp").set<Vector3>(Vector3(sp.x, sp.y, 0));
  }
  Vector3 v(const char* name) { return s.vec3("Ctl", name); }
  mouse3dPlaneDrag& drag() { return s.act<mouse3dPlaneDrag>("Ctl"); }
};

TEST(mouse3dPlaneDrag, EntryZeroesTheDeltasAndLeavesThePoint) {
  DragRig r;
  r.load({{"camera", "Cam"}});
  r.s.step();
  r.s.send("Ctl", "LEAVE");
  r.s.var("Ctl", "world").set<Vector3>(Vector3(7, 7, 7));
  r.aim({4, 0, 4});
  r.s.send("Ctl", "BACK");  // entry only, no frame yet
  expectNear(r.v("world"), {7, 7, 7}, 0);
  expectNear(r.v("drag"), {0, 0, 0}, 0);
  expectNear(r.v("delta"), {0, 0, 0}, 0);
  expectNear(r.drag().startPosition, {4, 0, 4}, 1e-4f);
  expectNear(r.drag()._lastPos, {4, 0, 4}, 1e-4f);
}

// Pointer at the centre on entry, then where the ray meets the plane at (2, 0, 1).
TEST(mouse3dPlaneDrag, ReportsPointMovementAndDrag) {
  struct Frame {
    const char* name;
    Vector3 aimAt;
    Vector3 planePoint;
    Vector3 world, delta, drag;
    Vector3 pixel{-1, 0, 0};  // when given (x >= 0), this screen point instead of aiming
  };
  const Frame frames[] = {
      {"entry frame", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
      {"moved", {2, 0, 1}, {0, 0, 0}, {2, 0, 1}, {2, 0, 1}, {2, 0, 1}},
      {"held still", {2, 0, 1}, {0, 0, 0}, {2, 0, 1}, {0, 0, 0}, {2, 0, 1}},
      // By hand: the top-right pixel meets y = 0 at (10 tan 30 x 1080 / 1920, 0, 10 tan 30).
      {"top-right pixel",
       {},
       {0, 0, 0},
       {3.247595f, 0, 5.773503f},
       {1.247595f, 0, 4.773503f},
       {3.247595f, 0, 5.773503f},
       {1080, 1920, 0}},
      {"object followed the pointer",
       {3, 0, -1},
       {3, 0, -1},
       {3, 0, -1},
       {-0.247595f, 0, -6.773503f},
       {0, 0, 0}},
  };
  DragRig r;
  r.load({{"camera", "Cam"}});
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    if (f.pixel.x >= 0)
      r.s.var("Ctl", "sp").set<Vector3>(f.pixel);
    else
      r.aim(f.aimAt);
    r.s.var("Ctl", "gp").set<Vector3>(f.planePoint);
    r.s.step();
    expectNear(r.v("world"), f.world, 1e-4f);
    expectNear(r.v("delta"), f.delta, 1e-4f);
    expectNear(r.v("drag"), f.drag, 1e-4f);
  }
  r.s.var("Ctl", "gp").set<Vector3>(Vector3(0));
  r.aim({5, 0, 5});
  r.s.step();
  r.s.send("Ctl", "LEAVE");
  expectNear(r.v("world"), {0, 0, 0}, 0);
  expectNear(r.v("drag"), {0, 0, 0}, 0);
  expectNear(r.v("delta"), {2, 0, 6}, 1e-4f);  // the last frame's movement stays
  EXPECT_FALSE(r.drag().finished());
}

// An empty camera on an owner without one takes the main camera once and keeps it.
TEST(mouse3dPlaneDrag, EmptyCameraTakesTheMainCameraAndKeepsIt) {
  DragRig r;
  r.load(Json::object(), "MainCamera");
  r.s.step();
  Camera* first = r.s.obj("Cam").component<Camera>();
  EXPECT_TRUE(r.drag().camera.is(first));
  // Another camera becomes the main one; the stored camera stays.
  r.s.obj("Cam").setTag("Untagged");
  SceneObject* other = r.s.engine.createObject("Other");
  other->setTag("MainCamera");
  other->addComponent<Camera>();
  r.s.send("Ctl", "LEAVE");
  r.s.send("Ctl", "BACK");
  r.s.step();
  EXPECT_TRUE(r.drag().camera.is(first));
}

// Without any camera, or once the camera is gone, the drag reports nothing new and stays safe.
TEST(mouse3dPlaneDrag, NoCameraLeavesTheOutputs) {
  {
    SCOPED_TRACE("no camera anywhere");
    DragRig r;
    r.load();  // the camera is untagged and not on the owner
    r.s.step();
    r.s.step();
    EXPECT_FALSE(r.drag().camera);
    expectNear(r.v("world"), {7, 7, 7}, 0);
    expectNear(r.v("delta"), {0, 0, 0}, 0);
  }
  {
    SCOPED_TRACE("camera destroyed during the state");
    DragRig r;
    r.load({{"camera", "Cam"}});
    r.aim({1, 0, 1});
    r.s.step();
    r.s.engine.destroyImmediate(&r.s.obj("Cam"));
    r.s.var("Ctl", "sp").set<Vector3>(Vector3(0));
    r.s.step();
    expectNear(r.v("world"), {1, 0, 1}, 1e-4f);
    EXPECT_TRUE(r.s.machineOn("Ctl").logEntries().empty());
  }
}

}  // namespace
}  // namespace swkit::test
