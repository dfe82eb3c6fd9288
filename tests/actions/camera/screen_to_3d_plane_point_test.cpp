#include "actions/camera/screen_to_3d_plane_point.hpp"

#include "tests/actions/camera/camera_fixture.hpp"

namespace swkit::test {
namespace {

const Json kDown = Json::array({90, 0, 0});
constexpr Vector3 kCentre{540, 960, 0};

Json cameraAt(std::string name, Json pos, Json rot = kDown, std::string tag = "Untagged") {
  Json o = object(std::move(name), std::move(pos), Json::array({Json{{"type", "Camera"}}}), std::move(rot));
  o["tag"] = std::move(tag);
  return o;
}

/// Variables "sp" (screen point), "hit" (result, starting at (9, 9, 9)) and "ground".
Json vars() {
  return {{"sp", {{"vector3", {kCentre.x, kCentre.y, 0}}}},
          {"hit", {{"vector3", {9, 9, 9}}}},
          {"ground", {{"sceneObject", nullptr}}}};
}
Json params(Json extra) {
  Json p{{"screenPoint", {{"var", "sp"}}}, {"worldPointResult", {{"var", "hit"}}}};
  for (auto& [k, v] : extra.items()) p[k] = v;
  return p;
}
Json controller(Json extra, Json components = Json::array(), Json pos = {0, 0, 0}, Json rot = {0, 0, 0}) {
  components.push_back(
      machine(Json::array({action("ScreenTo3dPlanePoint", params(std::move(extra)))}), vars()));
  return object("Ctl", std::move(pos), std::move(components), std::move(rot));
}

// Camera at (0, 10, 0) looking straight down; the plane by point and normal.
TEST(ScreenTo3dPlanePoint, ProjectionFigures) {
  struct Case {
    const char* name;
    Vector3 point, normal;
    Vector3 aimAt;  // the screen point is where this world point projects
    Vector3 expected;
    Vector3 pixel{-1, 0, 0};  // when given (x >= 0), this screen point instead
  };
  const Case cases[] = {
      {"ground y = 0", {0, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}},
      {"plane through (0, 2, 0)", {0, 2, 0}, {0, 1, 0}, {0, 0, 0}, {0, 2, 0}},
      {"off-centre pixel", {0, 0, 0}, {0, 1, 0}, {2, 0, 1}, {2, 0, 1}},
      {"ray parallel to the plane: its origin", {5, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 9.7f, 0}},
      {"plane above the camera: on the backward line", {0, 20, 0}, {0, 1, 0}, {0, 0, 0}, {0, 20, 0}},
      {"zero normal: the ray's origin", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 9.7f, 0}},
      {"normal not of unit length", {0, 2, 0}, {0, 5, 0}, {2, 0, 1}, {1.6f, 2, 0.8f}},
      // Pixels worked by hand: 10 units down, the right edge lies 10 tan 30 x 1080 / 1920 across and
      // the top edge 10 tan 30 forward (+z); 8 units down to y = 2, the bottom-left corner.
      {"right edge, by hand", {0, 0, 0}, {0, 1, 0}, {}, {3.247595f, 0, 0}, {1080, 960, 0}},
      {"top edge, by hand", {0, 0, 0}, {0, 1, 0}, {}, {0, 0, 5.773503f}, {540, 1920, 0}},
      {"bottom-left corner onto y = 2, by hand",
       {0, 2, 0},
       {0, 1, 0},
       {},
       {-2.598076f, 2, -4.618802f},
       {0, 0, 0}},
  };
  for (const Case& c : cases)
    for (bool everyFrame : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (everyFrame ? ", every frame" : ", entry"));
      CameraScene s;
      s.load(Json::array(
          {cameraAt("Cam", {0, 10, 0}), controller({{"camera", "Cam"},
                                                    {"groundPoint", {c.point.x, c.point.y, c.point.z}},
                                                    {"groundNormal", {c.normal.x, c.normal.y, c.normal.z}},
                                                    {"everyFrame", everyFrame}})}));
      Vector3 sp = c.pixel.x >= 0 ? c.pixel : s.obj("Cam").component<Camera>()->toScreen(c.aimAt);
      s.var("Ctl", "sp").set<Vector3>(Vector3(sp.x, sp.y, 77));
      s.step();
      s.step();
      expectNear(s.vec3("Ctl", "hit"), c.expected, 1e-3f);
      auto& a = s.act<ScreenTo3dPlanePoint>("Ctl");
      EXPECT_EQ(a.finished(), !everyFrame);
      EXPECT_NEAR(glm::length(a._ray_.direction), 1, 1e-5f);
    }
}

// The ground object's position and up axis make the plane, whatever groundPoint and groundNormal say.
TEST(ScreenTo3dPlanePoint, GroundObjectGivesThePlane) {
  CameraScene s;
  Json ground = object("Ground", {3, -1, 0}, Json::array(), {0, 0, 90});  // up along -x
  s.load(Json::array({cameraAt("Cam", {0, 0, 0}, {0, 90, 0}), ground,
                      controller({{"camera", "Cam"},
                                  {"groundTransform", "Ground"},
                                  {"groundNormal", {0, 1, 0}},
                                  {"everyFrame", true}})}));
  s.step();
  expectNear(s.vec3("Ctl", "hit"), {3, 0, 0}, 1e-4f);
  s.var("Ctl", "sp").set<Vector3>(Vector3(100, 1500, 0));
  s.step();
  EXPECT_NEAR(s.vec3("Ctl", "hit").x, 3, 1e-4f);
}

// A ground object stored by one entry still leads every later frame of an entry that has none.
TEST(ScreenTo3dPlanePoint, GroundObjectPersistsIntoLaterEntries) {
  CameraScene s;
  s.load(Json::array({cameraAt("Cam", {0, 10, 0}), object("Ground", {0, 2, 0}),
                      controller({{"camera", "Cam"},
                                  {"groundTransform", {{"var", "ground"}}},
                                  {"groundNormal", {0, 1, 0}},
                                  {"groundPoint", {0, 0, 0}},
                                  {"everyFrame", true}})}));
  s.var("Ctl", "ground").set<Ref<SceneObject>>(&s.obj("Ground"));
  s.step();  // the first entry stores the ground object
  expectNear(s.vec3("Ctl", "hit"), {0, 2, 0}, 1e-4f);
  s.send("Ctl", "LEAVE");
  s.var("Ctl", "ground").set<Ref<SceneObject>>(nullptr);
  s.send("Ctl", "BACK");
  expectNear(s.vec3("Ctl", "hit"), {0, 0, 0}, 1e-4f);  // entry: point and normal
  s.step();
  expectNear(s.vec3("Ctl", "hit"), {0, 2, 0}, 1e-4f);  // every frame: the stored object
  s.obj("Ground").transform.setPosition({0, 3, 0});
  s.step();
  expectNear(s.vec3("Ctl", "hit"), {0, 3, 0}, 1e-4f);
  s.engine.destroyImmediate(&s.obj("Ground"));
  s.step();
  expectNear(s.vec3("Ctl", "hit"), {0, 0, 0}, 1e-4f);
}

// The camera: the chosen object's, else the owner's, else the main camera. Each camera looks down
// from a different x, so the centre of the screen lands on (x, 0, 0).
TEST(ScreenTo3dPlanePoint, CameraResolutionOrder) {
  Json ownerCam = Json::array({Json{{"type", "Camera"}}});
  struct Case {
    const char* name;
    Json camera;
    bool ownerHasCamera;
    bool mainExists;
    Vector3 expected;
  };
  const Case cases[] = {
      {"chosen object's camera", "CamA", true, true, {1, 0, 0}},
      {"chosen object without a camera: the owner's", "Plain", true, true, {2, 0, 0}},
      {"empty: the owner's", nullptr, true, true, {2, 0, 0}},
      {"empty, owner without camera: the main camera", nullptr, false, true, {3, 0, 0}},
      {"no camera anywhere: the result is left alone", nullptr, false, false, {9, 9, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CameraScene s;
    Json objs = Json::array({cameraAt("CamA", {1, 10, 0}), object("Plain")});
    if (c.mainExists) objs.push_back(cameraAt("Main", {3, 10, 0}, kDown, "MainCamera"));
    objs.push_back(controller({{"camera", c.camera}, {"groundNormal", {0, 1, 0}}, {"groundPoint", {0, 0, 0}}},
                              c.ownerHasCamera ? ownerCam : Json::array(), {2, 10, 0}, kDown));
    s.load(objs);
    s.step();
    expectNear(s.vec3("Ctl", "hit"), c.expected, 1e-4f);
    EXPECT_TRUE(s.act<ScreenTo3dPlanePoint>("Ctl").finished());
    EXPECT_TRUE(s.machineOn("Ctl").logEntries().empty());
  }
}

TEST(ScreenTo3dPlanePoint, CameraDestroyedDuringTheStateKeepsTheLastResult) {
  CameraScene s;
  s.load(Json::array({cameraAt("Cam", {0, 10, 0}),
                      controller({{"camera", "Cam"}, {"groundNormal", {0, 1, 0}}, {"everyFrame", true}})}));
  s.step();
  Vector3 last = s.vec3("Ctl", "hit");
  s.engine.destroyImmediate(&s.obj("Cam"));
  s.var("Ctl", "sp").set<Vector3>(Vector3(0, 0, 0));
  s.step();
  EXPECT_EQ(s.vec3("Ctl", "hit"), last);
  EXPECT_TRUE(s.machineOn("Ctl").logEntries().empty());
}

}  // namespace
}  // namespace swkit::test
