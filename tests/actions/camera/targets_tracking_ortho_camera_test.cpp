/*
 * Checks an action that centres an orthographic camera on a padded box around its targets and
 * eases the camera's size until the box fits. TrackRig turns parameters into a scene with the
 * camera, the targets and a controller running the action; a test then steps the engine and reads
 * back position, size, notices and the finished flag. Targets come from an explicit array or, when
 * that is empty, from a tag lookup. Position is set outright in one step, while size also depends
 * on the frame time, so the worked sizes hold only for the step lengths given.
 */
#include "actions/camera/targets_tracking_ortho_camera.hpp"

#include "tests/actions/camera/camera_fixture.hpp"

namespace swkit::test {
namespace {

using Tracker = TargetsTrackingOrthoCamera;
// Held as std::string so they fit the expected notice lists, which are compared whole with log(),
// in order and in number.
const std::string kNotOrtho = Tracker::kNotOrthographic;
const std::string kNoTarget = Tracker::kNoTarget;

// The default size 10 is the starting point of the worked sizes below. With `ortho` false the size
// is still written, so the perspective case differs only in the flag.
Json orthoCamera(float size = 10, bool ortho = true) {
  return Json::array({Json{{"type", "Camera"}, {"orthographic", ortho}, {"orthographicSize", size}}});
}
Json tagged(std::string name, Json pos, std::string tag) {
  Json o = object(std::move(name), std::move(pos));
  o["tag"] = std::move(tag);
  return o;
}

/// A 16:9 screen, an orthographic camera "Cam" at (0, 0, -10), and a tracker on "Ctl". `extra`
/// objects come before the controller.
struct TrackRig {
  CameraScene s;
  void load(const Json& params, Json extra = Json::array(), Json cam = orthoCamera()) {
    Json p{{"target", "Cam"}};
    // Copied over the default, so a test can replace the target itself, as the null and "A" cases
    // do.
    for (auto& [k, v] : params.items()) p[k] = v;
    Json objs = Json::array({object("Cam", {0, 0, -10}, std::move(cam))});
    for (auto& o : extra) objs.push_back(o);
    objs.push_back(object("Ctl", {0, 0, 0},
                          Json::array({machine(Json::array({action("TargetsTrackingOrthoCamera", p)}))})));
    // These dimensions give the 16:9 aspect behind the size goals: with an unrolled camera, a box
    // wider than 16 / 9 of its height is fitted by width, otherwise by height.
    s.load(objs, 1920, 1080);
  }
  // Finds the camera by name on each call, so it needs "Cam" to be alive; so does size().
  Vector3 pos() { return s.obj("Cam").transform.position(); }
  float size() { return s.obj("Cam").component<Camera>()->orthographicSize; }
  Tracker& tracker() { return s.act<Tracker>("Ctl"); }
  std::vector<std::string> log() { return s.infoLines("Ctl"); }
};

// Targets (0, 0) and (10, 4), padding 2, aspect 16:9: box -2..12 by -2..6, centre (5, 2); 14 / aspect
// = 7.875 < 8, so the goal is 4. From 10 with zoomSpeed 20 and a smoothed frame time of 0.02
// (t = 0.4) the size becomes 7.6.
TEST(TargetsTrackingOrthoCamera, FramesTheTargetsAndEasesTheSize) {
  TrackRig r;
  // The targets' z values, 3 and -7, must not reach the result: the camera keeps its own z of -10.
  r.load({{"targets", {"A", "B"}}}, Json::array({object("A", {0, 0, 3}), object("B", {10, 4, -7})}));
  r.s.step({}, 0.02f);  // the late pass tracks (the default selection)
  expectNear(r.pos(), {5, 2, -10}, 1e-5f);
  EXPECT_NEAR(r.size(), 7.6f, 1e-5f);
  Tracker::Bounds b = r.tracker().CalculateBounds();
  EXPECT_FLOAT_EQ(b.left, -2);
  EXPECT_FLOAT_EQ(b.right, 12);
  EXPECT_FLOAT_EQ(b.bottom, -2);
  EXPECT_FLOAT_EQ(b.top, 6);
  EXPECT_TRUE(r.log().empty());
  // everyFrame is not set here, so this also pins its default: the action goes on running.
  EXPECT_FALSE(r.tracker().finished());

  // Rolled 90 degrees about z (camera right = world +y, up = world -x), worked by hand: the corner
  // (12, 6) lies (7, 4) from the centre, camera (4, -7), so its viewport y (below the middle) is
  // under its x and the box fits across: goal 14 / (16 / 9) / 2 = 3.9375, eased to
  // 10 + (3.9375 - 10) x 0.4 = 7.575.
  TrackRig rolled;
  rolled.load({{"targets", {"A", "B"}}}, Json::array({object("A", {0, 0, 3}), object("B", {10, 4, -7})}));
  // Rolled after loading but before the first step, so the very first fit already uses the turned
  // axes.
  rolled.s.obj("Cam").transform.setRotation(quaternionFromEuler({0, 0, 90}));
  rolled.s.step({}, 0.02f);
  expectNear(rolled.pos(), {5, 2, -10}, 1e-5f);
  EXPECT_NEAR(rolled.size(), 7.575f, 1e-5f);
}

TEST(TargetsTrackingOrthoCamera, SizeGoalClampsAndEasing) {
  struct Case {
    const char* name;
    Json params;
    Json targets;  // positions
    float dt;
    float expected;
  };
  // At dt 0.02 a zoomSpeed of 100 gives t = 2, clamped to 1, so one step lands on the goal. A
  // single target's 4 x 4 box gives 2, raised to 3 by the minimum; targets 200 apart give 204 /
  // (16 / 9) / 2 = 57.375, cut to 20; a width of 32 without padding gives 9. The slow frame has t
  // = 20 x 0.5 = 10 at the default zoomSpeed, clamped as well.
  const Case cases[] = {
      // one target: 4 x 4 box, landscape, settles at 2 once t reaches 1
      {"single target jumps with t >= 1", {{"zoomSpeed", 100}}, {{3, 3, 0}}, 0.02f, 2},
      {"goal below the minimum", {{"zoomSpeed", 100}, {"orthoSizeMin", 3}}, {{3, 3, 0}}, 0.02f, 3},
      {"goal above the maximum",
       {{"zoomSpeed", 100}, {"orthoSizeMax", 20}},
       {{-100, 0, 0}, {100, 0, 0}},
       0.02f,
       20},
      {"wide box fits across: goal = width / aspect / 2",
       {{"zoomSpeed", 100}, {"boundingBoxPadding", 0}},
       {{0, 0, 0}, {32, 1, 0}},
       0.02f,
       9},
      {"slow frame: t clamped to 1", Json::object(), {{3, 3, 0}}, 0.5f, 2},
      {"zoomSpeed 0 keeps the size", {{"zoomSpeed", 0}}, {{3, 3, 0}}, 0.02f, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackRig r;
    Json extra = Json::array();
    Json names = Json::array();
    for (size_t i = 0; i < c.targets.size(); ++i) {
      extra.push_back(object("T" + std::to_string(i), c.targets[i]));
      // The same generated name goes to the object and to the array entry, which is what ties the
      // two together.
      names.push_back("T" + std::to_string(i));
    }
    Json p = c.params;
    p["targets"] = names;
    r.load(p, extra);
    r.s.step({}, c.dt);
    EXPECT_NEAR(r.size(), c.expected, 1e-4f);
  }
}

TEST(TargetsTrackingOrthoCamera, DestroyedArrayEntryIsSkipped) {
  TrackRig r;
  r.load({{"targets", {"A", "Gone", "B"}}},
         Json::array({object("A", {0, 0, 0}), object("Gone", {100, 100, 0}), object("B", {10, 4, 0})}));
  // Destroyed between loading and the first step, so the array already holds a dead entry when
  // tracking starts.
  r.s.engine.destroyImmediate(&r.s.obj("Gone"));
  r.s.step({}, 0.02f);
  // Had "Gone" counted, the box would reach 102 both ways and the centre would be (50, 50).
  expectNear(r.pos(), {5, 2, -10}, 1e-5f);
}

// Empty array: the tag lookup, with its notices and the "MainCamera" fallback.
TEST(TargetsTrackingOrthoCamera, TagLookupNoticesAndFallback) {
  // The three enemies span -2..12 by -2..8 with padding, hence the centre (5, 3); the lone
  // MainCamera object gives (-20, -20).
  Json three = Json::array({tagged("E1", {0, 0, 0}, "Enemy"), tagged("E2", {10, 0, 0}, "Enemy"),
                            tagged("E3", {4, 6, 0}, "Enemy"), tagged("Main", {-20, -20, 0}, "MainCamera")});
  struct Case {
    const char* name;
    Json params;
    Json objects;
    std::vector<std::string> notices;  // after the first frame
    bool finished;
    Vector3 position;
  };
  const Case cases[] = {
      {"tag and useTag: framed every step, no notice",
       {{"tag", "Enemy"}, {"useTag", true}, {"updateTypeSelect", "Update"}},
       three,
       {},
       false,
       {5, 3, -10}},
      {"tag without useTag: entry notice, frames and raises useTag",
       {{"tag", "Enemy"}, {"updateTypeSelect", "Update"}},
       three,
       {kNoTarget},
       true,
       {5, 3, -10}},
      {"tag none: every step notices and frames the MainCamera objects",
       {{"tag", {{"var", nullptr}}}, {"useTag", true}, {"updateTypeSelect", "Update"}, {"everyFrame", false}},
       three,
       {kNoTarget},
       true,
       {-20, -20, -10}},
      {"tag none and nothing tagged MainCamera: one more notice, camera stays",
       {{"tag", {{"var", nullptr}}}, {"useTag", true}, {"updateTypeSelect", "Update"}, {"everyFrame", false}},
       Json::array(),
       {kNoTarget, kNoTarget},
       true,
       {0, 0, -10}},
      {"unknown tag falls back to MainCamera",
       {{"tag", "Nobody"}, {"useTag", true}, {"updateTypeSelect", "Update"}, {"everyFrame", false}},
       three,
       {kNoTarget},
       true,
       {-20, -20, -10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackRig r;
    r.load(c.params, c.objects);
    r.s.step();
    EXPECT_EQ(r.log(), c.notices);
    // The second case finishes although everyFrame keeps its default: a missing target at entry
    // ends the action, even though that same entry goes on to frame the enemies.
    EXPECT_EQ(r.tracker().finished(), c.finished);
    expectNear(r.pos(), c.position, 1e-5f);
    // Only the second case leaves useTag out of its parameters, so there the action itself must
    // have raised it.
    EXPECT_TRUE(r.tracker().useTag.value());
    // Matters most when no object is found, since a box around nothing has no real extent to
    // centre on or fit.
    EXPECT_TRUE(isFinite(r.pos()));
    EXPECT_TRUE(std::isfinite(r.size()));
  }
}

// The entry frame with selection 0 and everyFrame tracks twice; later steps pick up objects that
// gain the tag.
TEST(TargetsTrackingOrthoCamera, TagLookupRunsOnEveryStep) {
  TrackRig r;
  // zoomSpeed 1 with a frame of 0.5 gives t = 0.5, so the size reveals how many times tracking
  // ran: 10, 6.96875, 5.453125, 4.6953125.
  r.load({{"tag", "Enemy"}, {"useTag", true}, {"updateTypeSelect", "Update"}, {"zoomSpeed", 1}},
         Json::array({tagged("E1", {0, 0, 0}, "Enemy"), tagged("E2", {10, 0, 0}, "Enemy"),
                      object("Late", {0, 20, 0})}));
  r.s.step({}, 0.5f);
  // Box 14 x 4: 14 / aspect = 7.875 > 4, so the goal is 3.9375; t = 0.5 for each of the entry
  // frame's three steps (entry body twice, then the frame's update).
  float goal = 14.0f / (1920.0f / 1080.0f) / 2.0f;
  float size = 10;
  for (int i = 0; i < 3; ++i) size = size + (goal - size) * 0.5f;
  EXPECT_NEAR(r.size(), size, 1e-4f);
  EXPECT_EQ(r.tracker().players.size(), 2u);
  r.s.obj("Late").setTag("Enemy");
  r.s.step({}, 0.5f);
  // Three rather than five: each lookup replaces the list instead of adding to it. The new box
  // spans -2..12 by -2..22, which puts the centre at (5, 10).
  EXPECT_EQ(r.tracker().players.size(), 3u);
  expectNear(r.pos(), {5, 10, -10}, 1e-5f);
}

TEST(TargetsTrackingOrthoCamera, EntryChecksAndUpdateSelection) {
  Json two = Json::array({object("A", {0, 0, 0}), object("B", {10, 4, 0})});
  struct Case {
    const char* name;
    Json params;
    Json cam;
    std::vector<std::string> notices;
    bool finished;
    bool moved;
  };
  const Case cases[] = {
      {"late selection without everyFrame: finishes, never tracks",
       {{"targets", {"A", "B"}}, {"everyFrame", false}},
       orthoCamera(),
       {},
       true,
       false},
      {"update selection without everyFrame: one step, then finishes",
       {{"targets", {"A", "B"}}, {"everyFrame", false}, {"updateTypeSelect", "Update"}},
       orthoCamera(),
       {},
       true,
       true},
      {"perspective camera: the notice, then tracking as usual",
       {{"targets", {"A", "B"}}},
       orthoCamera(10, false),
       {kNotOrtho},
       false,
       true},
      {"no targets and no tag mode: notice and finish",
       {{"tag", "Nobody"}, {"updateTypeSelect", "Update"}},
       orthoCamera(),
       {kNoTarget, kNoTarget, kNoTarget},
       true,
       false},  // entry's notice, then one per entry step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TrackRig r;
    r.load(c.params, two, c.cam);
    r.s.step({}, 0.02f);
    // A second step shows that the notices belong to the entry and are not repeated on later
    // frames.
    r.s.step({}, 0.02f);
    EXPECT_EQ(r.log(), c.notices);
    EXPECT_EQ(r.tracker().finished(), c.finished);
    // Any tracking of A and B moves the camera to (5, 2), away from its start, so a plain
    // inequality is enough.
    EXPECT_EQ(r.pos() != Vector3(0, 0, -10), c.moved);
  }
}

// What the tracker does without a usable camera or when no target gives a position: nothing moves,
// nothing becomes non-finite, nothing crashes.
TEST(TargetsTrackingOrthoCamera, MissingCameraAndEmptyStepsAreQuietAndSafe) {
  {
    SCOPED_TRACE("target holds no object: silent, not finished, later steps idle");
    TrackRig r;
    r.load({{"target", nullptr}, {"targets", {"A"}}}, Json::array({object("A", {5, 5, 0})}));
    r.s.step();
    r.s.step();
    EXPECT_TRUE(r.s.machineOn("Ctl").logEntries().empty());
    EXPECT_FALSE(r.tracker().finished());
    expectNear(r.pos(), {0, 0, -10}, 0);
  }
  {
    SCOPED_TRACE("target without a camera: an error, not finished");
    TrackRig r;
    r.load({{"target", "A"}, {"targets", {"A"}}}, Json::array({object("A", {5, 5, 0})}));
    r.s.step();
    // ASSERT rather than EXPECT, because the next two checks index the first entry.
    ASSERT_EQ(r.s.machineOn("Ctl").logEntries().size(), 1u);
    EXPECT_EQ(r.s.machineOn("Ctl").logEntries()[0].level, LogLevel::Error);
    EXPECT_EQ(r.s.machineOn("Ctl").logEntries()[0].text, "Missing component: Camera on: A");
    EXPECT_FALSE(r.tracker().finished());
  }
  {
    SCOPED_TRACE("every array entry destroyed: the camera keeps its place and size");
    TrackRig r;
    r.load({{"targets", {"A"}}}, Json::array({object("A", {5, 5, 0})}));
    r.s.step();
    Vector3 before = r.pos();
    float sizeBefore = r.size();
    r.s.engine.destroyImmediate(&r.s.obj("A"));
    r.s.step();
    // Compared exactly: with no live target a step must write neither value, not even ease the
    // size a little further.
    EXPECT_EQ(r.pos(), before);
    EXPECT_EQ(r.size(), sizeBefore);
  }
  {
    SCOPED_TRACE("camera destroyed during the state");
    TrackRig r;
    r.load({{"targets", {"A"}}}, Json::array({object("A", {5, 5, 0})}));
    r.s.step();
    // destroy() takes effect at the end of the frame, unlike destroyImmediate(), so the first step
    // below still starts with the camera present and the second runs without it.
    r.s.engine.destroy(&r.s.obj("Cam"));
    r.s.step();
    r.s.step();
    // The tracker's handle must read as empty once the camera is gone; pos() and size() cannot be
    // used here.
    EXPECT_FALSE(r.tracker()._camera);
  }
}

}  // namespace
}  // namespace swkit::test
