// The pre-render loader: visiting order, inactive objects, delay, progress bar and label.

#include <gtest/gtest.h>

#include "platform/engine/camera.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/slider.hpp"
#include "tests/ui_bridge/ui_scene.hpp"
#include "ui_bridge/scene_loader_obj_list.hpp"

namespace swkit {
namespace {

using test::UiScene;

/// A camera, a bar with a label, rows A (at x 1) and B (at z 5, children B1 and B2), and a machine
/// whose state "Load" runs the loader with `params`.
std::string loaderScene(const std::string& params,
                        const std::string& activity = R"("A": true, "B": true, "B2": true)") {
  // Objects that `activity` doesn't mention count as active, so a test lists just the ones it
  // wants to switch off.
  Json a = Json::parse("{" + activity + "}");
  auto act = [&](const char* n) { return a.value(n, true) ? "true" : "false"; };
  return std::string(R"({ "objects": [
    { "name": "Cam", "components": [ { "type": "Camera" } ] },
    { "name": "Bar", "components": [ { "type": "UISlider", "value": 0.7 } ] },
    { "name": "Label", "components": [ { "type": "UILabel" } ] },
    { "name": "A", "active": )") +
         act("A") + R"(, "transform": { "position": [1, 0, 0] } },
    { "name": "B", "active": )" +
         act("B") + R"(, "transform": { "position": [0, 0, 5] }, "children": [
        { "name": "B1", "transform": { "position": [1, 0, 0] } },
        { "name": "B2", "active": )" +
         act("B2") + R"(, "transform": { "position": [2, 0, 0] } } ] },
    { "name": "Flow", "components": [ { "type": "StateMachine", "name": "M", "states": [
      { "name": "Load", "actions": [ { "type": "VellumSceneLoaderObjList", "SceneLoaderCamera": "Cam",
          "VellumProgressbar": "Bar", "VellumProgressbarLabel": "Label" )" +
         params + R"( } ],
        "transitions": { "FINISHED": "Done", "STOP": "Done" } },
      { "name": "Done", "transitions": { "AGAIN": "Load" } } ] } ] } ] })";
}

// Row A is visited alone, while row B also brings its two children. That makes four visits, A, B1,
// B2 and B, each worth 1/4 of the bar.
const char* kRows = R"(, "SceneObjects": ["A", "B"], "ParseChildrens": [false, true])";

TEST(VellumSceneLoaderObjList, VisitsChildrenThenTheRowOnePerFrameAndFillsTheBar) {
  UiScene s(loaderScene(kRows));
  auto& cam = s.object("Cam").transform;
  auto& bar = s.component<UISlider>("Bar");
  auto& label = s.component<UILabel>("Label");
  struct Visit {
    Vector3 camera;
    float bar;
    const char* label;
  };
  // The camera goes to twice the world position of the visited object. B1 is at (1, 0, 0) under B
  // at (0, 0, 5), so its world position is (1, 0, 5) and the camera lands on (2, 0, 10).
  const Visit visits[] = {{{2, 0, 0}, 0.25f, "25.00%"},    // A
                          {{2, 0, 10}, 0.5f, "50.00%"},    // B1
                          {{4, 0, 10}, 0.75f, "75.00%"},   // B2
                          {{0, 0, 10}, 1.0f, "100.00%"}};  // B
  for (const Visit& v : visits) {
    SCOPED_TRACE(v.label);
    s.step(1);
    EXPECT_EQ(cam.position(), v.camera);
    EXPECT_FLOAT_EQ(bar.value(), v.bar);
    EXPECT_EQ(label.text, v.label);
    // Even the fourth visit, which fills the bar, leaves the state running. Finishing takes a
    // frame of its own, so the last object gets its full frame in front of the camera.
    EXPECT_EQ(s.state("Flow"), "Load");
  }
  // Looking at the object from twice its distance to the origin.
  Vector3 f = cam.forward();
  // The camera ends at (0, 0, 10) and B is at (0, 0, 5), so looking at B means facing along
  // negative z.
  EXPECT_NEAR(f.x, 0, 1e-5);
  EXPECT_NEAR(f.y, 0, 1e-5);
  EXPECT_NEAR(f.z, -1, 1e-5);
  s.step(1);
  EXPECT_EQ(s.state("Flow"), "Done");
  EXPECT_FLOAT_EQ(s.action<VellumSceneLoaderObjList>("Flow", "Load").progressStep(), 0.25f);
}

TEST(VellumSceneLoaderObjList, InactiveObjectsAreActiveForTheirOwnVisitOnly) {
  // A inactive; B inactive with B1 on and B2 off under it.
  UiScene s(loaderScene(kRows, R"("A": false, "B": false, "B2": false)"));
  auto active = [&](const char* p) { return s.object(p).ownActive(); };
  s.step(1);  // A
  EXPECT_TRUE(active("A"));
  // A is switched off again in the frame that moves on to B1, so two rows are never shown
  // together.
  s.step(1);  // B1: its flag is on already; B stays off until its own visit
  EXPECT_FALSE(active("A"));
  EXPECT_FALSE(active("B"));
  EXPECT_TRUE(active("B/B1"));
  s.step(1);  // B2
  EXPECT_TRUE(active("B/B2"));
  s.step(1);  // B, with what is off below it
  EXPECT_TRUE(active("B"));
  EXPECT_TRUE(active("B/B2"));
  // ownActive reads just the object's own flag, while active also depends on the parents. B1's
  // flag was on all along, but it becomes active in the scene only once B is switched on.
  EXPECT_TRUE(s.object("B/B1").active());
  s.step(1);  // done: every object back as it was
  EXPECT_EQ(s.state("Flow"), "Done");
  EXPECT_FALSE(active("A"));
  EXPECT_FALSE(active("B"));
  EXPECT_TRUE(active("B/B1"));
  // B2 was off before the load and B1 was on, so the loader has to remember each object's earlier
  // flag instead of switching the whole subtree one way.
  EXPECT_FALSE(active("B/B2"));
}

TEST(VellumSceneLoaderObjList, DelayKeepsVisitsApart) {
  UiScene s(loaderScene(std::string(kRows) + R"(, "DelayBetweenObjectLoads": 0.5)"));
  auto& bar = s.component<UISlider>("Bar");
  std::vector<float> visitTimes;
  float last = 0;  // the bar is cleared on entry
  // The limit of 40 frames, or 4 s, keeps a loader that never finishes from hanging the test. Four
  // visits half a second apart need far less.
  for (int i = 0; i < 40 && s.state("Flow") != "Done"; ++i) {
    s.step(1, 0.1f);
    // Each visit raises the bar by 0.25, so a changed value marks the frame of a visit.
    if (bar.value() != last) visitTimes.push_back(s.engine.time.elapsed);
    last = bar.value();
  }
  ASSERT_EQ(visitTimes.size(), 4u);
  for (size_t i = 1; i < visitTimes.size(); ++i) {
    // A visit can happen only on a frame boundary. With 0.1 s frames, a 0.5 s delay therefore ends
    // between 0.5 s and one frame later, and the small margins absorb float rounding.
    EXPECT_GE(visitTimes[i] - visitTimes[i - 1], 0.5f - 1e-4f);
    EXPECT_LT(visitTimes[i] - visitTimes[i - 1], 0.6f + 1e-4f);
  }
  EXPECT_EQ(s.state("Flow"), "Done");
}

TEST(VellumSceneLoaderObjList, TheLastOfManyVisitsFillsTheBar) {
  Json rows = Json::array();
  // The same object listed many times is visited once per row; duplicates are not merged.
  for (int i = 0; i < 5000; ++i) rows.push_back("A");  // steps of 1/5000 add up to 0.99994 in floats
  UiScene s(loaderScene(R"(, "SceneObjects": )" + rows.dump()));
  auto& bar = s.component<UISlider>("Bar");
  s.step(4999);
  EXPECT_LT(bar.value(), 1.0f);
  s.step(1);
  // Compared exactly, because the last visit must set the bar to 1 and not rely on the sum. At
  // 0.99994 the label's two decimals would read 99.99%.
  EXPECT_EQ(bar.value(), 1.0f);
  EXPECT_EQ(s.component<UILabel>("Label").text, "100.00%");
}

TEST(VellumSceneLoaderObjList, EmptyListFinishesAtOnceWithTheBarCleared) {
  UiScene s(loaderScene(""));
  s.step(1);
  EXPECT_EQ(s.state("Flow"), "Done");
  // The scene gives the bar a value of 0.7, so a zero here can come only from the loader clearing
  // it on entry.
  EXPECT_FLOAT_EQ(s.component<UISlider>("Bar").value(), 0);
  EXPECT_EQ(s.component<UILabel>("Label").text, "0.00%");
}

TEST(VellumSceneLoaderObjList, LaterEntryLoadsAfresh) {
  UiScene s(loaderScene(R"(, "SceneObjects": ["A"])"));
  // One frame visits A and the next one finishes.
  s.step(2);
  EXPECT_EQ(s.state("Flow"), "Done");
  // The camera is moved away so that its return to (2, 0, 0) proves a second visit and isn't left
  // over from the first.
  s.object("Cam").transform.localPosition = Vector3(9);
  s.machine("Flow").sendEvent(std::string_view("AGAIN"));
  // Checked before any step: entering the state clears the bar right away, inside sendEvent.
  EXPECT_FLOAT_EQ(s.component<UISlider>("Bar").value(), 0);
  s.step(1);
  EXPECT_EQ(s.object("Cam").transform.position(), Vector3(2, 0, 0));
  EXPECT_EQ(s.component<UILabel>("Label").text, "100.00%");
  s.step(1);
  EXPECT_EQ(s.state("Flow"), "Done");
}

TEST(VellumSceneLoaderObjList, LeavingMidLoadSwitchesTheVisitedObjectOffAgain) {
  UiScene s(loaderScene(kRows, R"("A": false)"));
  s.step(1);
  EXPECT_TRUE(s.object("A").ownActive());
  s.machine("Flow").sendEvent(std::string_view("STOP"));
  // No step lies between the event and this check, so the flag is restored as the state is left
  // and not on a later frame.
  EXPECT_FALSE(s.object("A").ownActive());
}

TEST(VellumSceneLoaderObjList, WithoutCameraSliderOrRowsItStillVisitsAndFinishes) {
  UiScene s(R"({ "objects": [ { "name": "Cam" }, { "name": "Bar" }, { "name": "A", "active": false },
    { "name": "Flow", "components": [ { "type": "StateMachine", "name": "M", "states": [
      { "name": "Load", "actions": [ { "type": "VellumSceneLoaderObjList", "SceneLoaderCamera": "Cam",
          "VellumProgressbar": "Bar", "SceneObjects": [ { "var": null }, "A", null ], "ParseChildrens": [true] } ],
        "transitions": { "FINISHED": "Done" } }, { "name": "Done" } ] } ] } ] })");
  // The camera and bar objects exist but lack the components the loader looks for. Two of the
  // three rows hold no object, and the one ParseChildrens entry covers only the first row, so A
  // has none of its own.
  s.step(1);
  EXPECT_TRUE(s.object("A").ownActive());
  // Empty rows don't count towards the total: one real visit makes the step 1/1, not 1/3.
  EXPECT_FLOAT_EQ(s.action<VellumSceneLoaderObjList>("Flow", "Load").progressStep(), 1.0f);
  s.step(1);
  EXPECT_FALSE(s.object("A").ownActive());
  EXPECT_EQ(s.state("Flow"), "Done");
}

TEST(VellumSceneLoaderObjList, ObjectsDestroyedDuringTheLoadAreSkipped) {
  UiScene s(loaderScene(kRows));
  s.step(1);  // A
  s.engine.destroyImmediate(&s.object("B/B2"));
  // With B2 gone before its turn, the frame after B1 goes straight to B. A skipped object uses up
  // no frame, so three visits and a finishing frame end the load.
  s.step(1);  // B1
  // A has already been visited, but the loader still lists it, so its rows must tolerate an object
  // that disappears behind the current position too.
  s.engine.destroyImmediate(&s.object("A"));
  s.step(1);  // B
  EXPECT_EQ(s.object("Cam").transform.position(), Vector3(0, 0, 10));
  s.step(1);
  EXPECT_EQ(s.state("Flow"), "Done");
}

}  // namespace
}  // namespace swkit
