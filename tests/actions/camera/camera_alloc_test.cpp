// The every-frame and late-update paths of the camera actions allocate nothing once warm, the tag
// lookup and the main-camera lookup included.

#include <cstdio>

#include "actions/camera/drag_camera.hpp"
#include "actions/camera/get_camera_based_speed_direction.hpp"
#include "actions/camera/mouse_3d_plane_drag.hpp"
#include "actions/camera/screen_to_3d_plane_point.hpp"
#include "actions/camera/targets_tracking_ortho_camera.hpp"
#include "tests/actions/camera/camera_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace swkit::test {
namespace {

// Adds a tag to what object() builds. E1, E2 and E3 get theirs here, all "Enemy", so the tag
// lookup has exactly three objects to find.
Json tagged(std::string name, Json pos, std::string tag) {
  Json o = object(std::move(name), std::move(pos));
  o["tag"] = std::move(tag);
  return o;
}

// Puts all six actions to work in one scene and steps it three times, so that storage that grows
// on first use has grown before a test starts to count. Tests get the running actions back through
// at(), by their position in the list.
struct AllActions {
  CameraScene s;
  AllActions() {
    // Main sits 10 above the ground plane y = 0 and is turned 90 degrees about x, so it looks
    // straight down at the plane that both plane actions project onto. Its tag is what the
    // main-camera lookup searches for.
    Json main = object("Main", {0, 10, 0}, Json::array({Json{{"type", "Camera"}}}), {90, 0, 0});
    main["tag"] = "MainCamera";
    // The tracking actions get a camera of their own. If they steered Main, the later check that
    // Main moved would no longer prove that the drag did it.
    Json ortho =
        object("Ortho", {0, 0, -10}, Json::array({Json{{"type", "Camera"}, {"orthographic", true}}}));
    // Each result goes to its own variable, so no action overwrites what another one wrote. "sp"
    // is an input shared by the two plane actions; (600, 900) lies inside the 1080 x 1920 screen.
    Json vars{{"sp", {{"vector3", {600, 900, 0}}}},
              {"hit", {{"vector3", {0, 0, 0}}}},
              {"world", {{"vector3", {0, 0, 0}}}},
              {"drag", {{"vector3", {0, 0, 0}}}},
              {"delta", {{"vector3", {0, 0, 0}}}},
              {"moving", {{"bool", false}}},
              {"h", {{"float", 0.5}}},
              {"v", {{"float", 0.5}}},
              {"ws", {{"vector3", {0, 0, 0}}}},
              {"speed", {{"float", 0}}},
              {"dir", {{"float", 0}}},
              {"tag", {{"string", "Enemy"}}}};
    // The order is a contract with the tests, which fetch these actions by index 0 to 5; add new
    // ones at the end. ScreenTo3dPlanePoint and GetCameraBasedSpeedDirection set everyFrame
    // because its reset value is false.
    Json actions = Json::array({
        action("DragCamera",
               {{"cameraObj", "Main"}, {"touchInput", false}, {"cameraMoving", {{"var", "moving"}}}}),
        action("TargetsTrackingOrthoCamera", {{"target", "Ortho"}, {"targets", {"E1", "E2", "Gone"}}}),
        action("TargetsTrackingOrthoCamera", {{"target", "Ortho"},
                                              {"tag", {{"var", "tag"}}},
                                              {"useTag", true},
                                              {"updateTypeSelect", "Update"}}),
        action("ScreenTo3dPlanePoint", {{"groundNormal", {0, 1, 0}},
                                        {"groundPoint", {0, 0, 0}},
                                        {"screenPoint", {{"var", "sp"}}},
                                        {"worldPointResult", {{"var", "hit"}}},
                                        {"everyFrame", true}}),
        action("mouse3dPlaneDrag", {{"groundNormal", {0, 1, 0}},
                                    {"groundPoint", {0, 0, 0}},
                                    {"screenPoint", {{"var", "sp"}}},
                                    {"worldPointResult", {{"var", "world"}}},
                                    {"deltaDragResult", {{"var", "drag"}}},
                                    {"deltaPositionResult", {{"var", "delta"}}}}),
        action("GetCameraBasedSpeedDirection", {{"horizontalInput", {{"var", "h"}}},
                                                {"verticalInput", {{"var", "v"}}},
                                                {"everyFrame", true},
                                                {"worldSpaceInput", {{"var", "ws"}}},
                                                {"target", "E1"},
                                                {"speed", {{"var", "speed"}}},
                                                {"direction", {{"var", "dir"}}}}),
    });
    // "Gone" is made by object() and not tagged(), so it is a target of the array action only and
    // does not count among the tagged three.
    s.load(Json::array({main, ortho, tagged("E1", {0, 0, 0}, "Enemy"), tagged("E2", {10, 4, 0}, "Enemy"),
                        tagged("E3", {-5, 2, 0}, "Enemy"), object("Gone", {50, 50, 0}),
                        object("Ctl", {0, 0, 0}, Json::array({machine(actions, vars)}))}),
           1080, 1920);
    // Destroyed after the load and before the first step, so the array action runs with a target
    // that no longer exists, and the measured passes cover that case too.
    s.engine.destroyImmediate(&s.obj("Gone"));
    // A mouse drag held 200 pixels right of its press point keeps the camera panning.
    s.step([](Input& in) {
      in.pointer = Vector3(500, 500, 0);
      in.press(Key::MouseLeft);
    });
    // The button is not released here or later, so the drag is still under way when the tests take
    // over.
    s.step([](Input& in) { in.pointer = Vector3(700, 500, 0); });
    s.step();
  }
  // `A` must be the class of the action at position `i` of the list above, for example DragCamera
  // for 0.
  template <class A>
  A& at(size_t i) {
    return s.act<A>("Ctl", "Run", i);
  }
};

// Calls each path directly, ten times in a window of its own, so that a failure names the path at
// fault; then one engine step covers what the frame adds around them.
TEST(CameraAllocations, EveryFrameAndLateUpdatePathsAllocateNothing) {
  AllActions r;
  auto& drag = r.at<DragCamera>(0);
  auto& byArray = r.at<TargetsTrackingOrthoCamera>(1);
  auto& byTag = r.at<TargetsTrackingOrthoCamera>(2);
  auto& project = r.at<ScreenTo3dPlanePoint>(3);
  auto& planeDrag = r.at<mouse3dPlaneDrag>(4);
  auto& stick = r.at<GetCameraBasedSpeedDirection>(5);
  // An action that is idle or finished could pass with no allocations simply by doing no work, so
  // these checks come before any counting.
  ASSERT_TRUE(drag.active);
  ASSERT_EQ(byTag.players.size(), 3u);
  ASSERT_FALSE(byArray.finished());
  ASSERT_FALSE(byTag.finished());

  struct Path {
    const char* name;
    std::function<void()> run;
  };
  // Taken before the direct calls, to be compared after them: a drag that pans must have changed
  // it.
  Vector3 camBefore = r.s.obj("Main").transform.position();
  // The closures are built before any window opens, so storage that std::function may need for
  // them is not counted.
  const Path paths[] = {
      {"DragCamera late update (panning)", [&] { drag.lateUpdate(); }},
      {"TargetsTrackingOrthoCamera late update (array)", [&] { byArray.lateUpdate(); }},
      {"TargetsTrackingOrthoCamera update (tag lookup)", [&] { byTag.update(); }},
      {"ScreenTo3dPlanePoint update", [&] { project.update(); }},
      {"mouse3dPlaneDrag update", [&] { planeDrag.update(); }},
      {"GetCameraBasedSpeedDirection update (main camera lookup)", [&] { stick.update(); }},
      {"Camera::main", [&] { (void)Camera::mainCamera(r.s.engine); }},
  };
  for (const Path& p : paths) {
    SCOPED_TRACE(p.name);
    // Opened after SCOPED_TRACE, which allocates for its message. One window spans all ten runs,
    // so an allocation in any of them shows.
    AllocationWindow w;
    for (int i = 0; i < 10; ++i) p.run();
    EXPECT_EQ(w.count(), 0u);
  }
  EXPECT_NE(r.s.obj("Main").transform.position(), camBefore);  // the drag really moved the camera

  // The whole frame with all of them running.
  AllocationWindow frame;
  r.s.engine.step(1.0f / 60.0f);
  EXPECT_EQ(frame.count(), 0u);
}

// The tag lookup reuses its list: it allocates only while the list grows past its largest size.
TEST(CameraAllocations, TagLookupAllocatesOnlyWhenTheListGrows) {
  // The warm-up has left three entries in the action's list, which is where this test starts from.
  AllActions r;
  auto& byTag = r.at<TargetsTrackingOrthoCamera>(2);
  // Three tagged objects filled the list to a capacity of 4; two more make it grow once.
  SceneObject* extra[] = {r.s.engine.createObject("E4"), r.s.engine.createObject("E5")};
  // Creating and tagging the objects happens outside the window, so only the lookup itself is
  // measured.
  for (SceneObject* o : extra) o->setTag("Enemy");
  size_t grow;
  {
    // The inner block closes this window before the tags change and the second one opens; `grow`
    // lives outside it for the printout.
    AllocationWindow w;
    byTag.update();
    grow = w.count();
  }
  EXPECT_EQ(byTag.players.size(), 5u);
  // An upper bound and not an exact count: going from 3 to 5 entries may cost one new block, while
  // a list that already had room for five would cost none.
  EXPECT_LE(grow, 1u);
  // Back to three tagged objects: the list shrinks but keeps its storage, so the next lookup must
  // fit without allocating.
  for (SceneObject* o : extra) o->setTag("Untagged");
  AllocationWindow w;
  byTag.update();
  EXPECT_EQ(w.count(), 0u);
  std::printf("tag lookup: %zu allocation(s) when the list grows from 3 to 5, then 0 per step\n", grow);
}

// The no-target notice writes a log line; it is the one step of these actions that allocates.
TEST(CameraAllocations, NoTargetNoticeIsTheOnlyAllocatingStep) {
  CameraScene s;
  Json main = object("Main", {0, 0, -10}, Json::array({Json{{"type", "Camera"}, {"orthographic", true}}}));
  main["tag"] = "MainCamera";
  // useTag is on but the tag is bound to no variable, so there is nothing to track and each pass
  // gives the notice. updateTypeSelect is left at its reset value, LateUpdate, which is why the
  // test drives lateUpdate().
  s.load(Json::array(
      {main, object("Ctl", {0, 0, 0},
                    Json::array({machine(Json::array(
                        {action("TargetsTrackingOrthoCamera",
                                {{"target", "Main"}, {"tag", {{"var", nullptr}}}, {"useTag", true}})}))}))}));
  s.step();
  auto& t = s.act<TargetsTrackingOrthoCamera>("Ctl");
  for (int i = 0; i < 4; ++i) t.lateUpdate();  // let the log's storage settle
  AllocationWindow w;
  t.lateUpdate();
  size_t n = w.count();
  // Only the presence of allocations is checked; their number depends on how the log stores a
  // line, so it is printed instead.
  EXPECT_GT(n, 0u);
  std::printf("no-target notice: %zu allocation(s) per notice (the log line)\n", n);
}

}  // namespace
}  // namespace swkit::test
