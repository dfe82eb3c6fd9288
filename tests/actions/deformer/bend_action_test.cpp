// The bend member: the pattern every deformer member follows, on the runtime API and through scene
// files.

#include "actions/deformer/modifiers.hpp"
#include "tests/actions/deformer/deformer_test_support.hpp"

namespace swkit::test {
namespace {

// ---- on the runtime API ---------------------------------------------------------------------------

/// A machine built in code, the way a host without scene files would: one state, one bend action
/// on the machine's own object, freshly reset.
struct RuntimeRig {
  Engine engine{&builtinCatalog()};
  SceneObject* pipe = engine.createObject("Pipe");
  PlicoBend* bend = pipe->addComponent<PlicoBend>();
  StateMachine* machine = pipe->addComponent<StateMachine>();
  PlicoActionBend* action = nullptr;

  explicit RuntimeRig(bool everyFrame) {
    machine->machineName = "Bender";
    machine->variables.add("angle", VarKind::Float);
    State& s = machine->addState("Bend");
    action =
        static_cast<PlicoActionBend*>(machine->createAction(s, *builtinCatalog().find("PlicoActionBend")));
    action->reset();
    action->targetObject = OwnerDefault::owner();
    action->everyFrame = everyFrame;
  }
  void setAngle(float v) { machine->variables.find("angle")->set(v); }
};

TEST(BendRuntime, FreshlyResetMemberWritesItsDefaults) {
  RuntimeRig rig(false);
  PlicoBend& b = *rig.bend;
  b.ModEnabled = false;
  b.Offset = b.gizmoPos = b.gizmoRot = Vector3(4);
  b.gizmoScale = Vector3(2);
  b.axis = PlicoAxis::Z;
  b.angle = b.dir = b.from = b.to = 3;
  b.doRegion = true;

  rig.engine.step(1.0f / 60);

  // None slots are applied with their stored values; the reset constants and cleared slots too.
  EXPECT_TRUE(b.ModEnabled);
  EXPECT_EQ(b.Offset, Vector3(0));
  EXPECT_EQ(b.gizmoPos, Vector3(0));
  EXPECT_EQ(b.gizmoRot, Vector3(0));
  EXPECT_EQ(b.gizmoScale, Vector3(1));
  EXPECT_EQ(b.axis, PlicoAxis::X);
  EXPECT_EQ(b.angle, 0);
  EXPECT_EQ(b.dir, 0);
  EXPECT_EQ(b.from, 0);
  EXPECT_EQ(b.to, 0);
  EXPECT_FALSE(b.doRegion);
  EXPECT_TRUE(rig.action->finished());
  EXPECT_TRUE(rig.machine->handleFixedStep) << "initialisation sets the handle-fixed-step flag";
}

TEST(BendRuntime, EveryFrameFollowsTheVariableAndNeverFinishes) {
  for (bool everyFrame : {false, true}) {
    SCOPED_TRACE(everyFrame ? "everyFrame" : "once");
    RuntimeRig rig(everyFrame);
    rig.action->angle.bindName("angle");
    rig.setAngle(10);
    rig.engine.step(1.0f / 60);
    EXPECT_EQ(rig.bend->angle, 10);
    for (int f = 1; f <= 5; ++f) {
      rig.setAngle(10.0f + static_cast<float>(f));
      rig.engine.step(1.0f / 60);
    }
    EXPECT_EQ(rig.bend->angle, everyFrame ? 15 : 10);
    EXPECT_EQ(rig.action->finished(), !everyFrame);
  }
}

// ---- through scene files --------------------------------------------------------------------------

/// Bends on A and B, nothing on C; the machine on Brain bends whatever `target` names.
Json bendScene(bool everyFrame = true) {
  Json action{{"type", "PlicoActionBend"},
              {"targetObject", {{"var", "target"}}},
              {"angle", {{"var", "angle"}}},
              {"direction", 5},
              {"everyFrame", everyFrame}};
  Json states = Json::array({
      {{"name", "Bend"}, {"actions", Json::array({action})}, {"transitions", {{"LEAVE", "Idle"}}}},
      {{"name", "Idle"}, {"transitions", {{"BACK", "Bend"}}}},
  });
  return Json{{"objects",
               Json::array({
                   object("A", Json::array({{{"type", "PlicoBend"}}})),
                   object("B", Json::array({{{"type", "PlicoBend"}}})),
                   object("C", Json::array()),
                   object("Brain",
                          Json::array({machine(
                              {{"target", {{"sceneObject", nullptr}}}, {"angle", {{"float", 0}}}}, states)})),
               })}};
}

class BendScene : public ::testing::Test {
protected:
  void load(bool everyFrame = true) { scene = std::make_unique<DeformerScene>(bendScene(everyFrame)); }
  void target(std::string_view path) {
    scene->set("target", Ref<SceneObject>(path.empty() ? nullptr : &scene->object(path)));
  }
  void angle(float v) { scene->set("angle", v); }
  PlicoBend& bend(std::string_view path) { return scene->component<PlicoBend>(path); }
  PlicoActionBend& action() { return scene->action<PlicoActionBend>(); }
  void send(std::string_view event) { scene->machine().sendEvent(event); }

  std::unique_ptr<DeformerScene> scene;
};

TEST_F(BendScene, OnceOrEveryFrame) {
  for (bool everyFrame : {false, true}) {
    SCOPED_TRACE(everyFrame ? "everyFrame" : "once");
    load(everyFrame);
    target("A");
    angle(20);
    scene->step();
    EXPECT_EQ(bend("A").angle, 20);
    EXPECT_EQ(bend("A").dir, 5);
    angle(25);
    scene->step(3);
    EXPECT_EQ(bend("A").angle, everyFrame ? 25 : 20);
    EXPECT_EQ(action().finished(), !everyFrame);
  }
}

TEST_F(BendScene, TargetNoneIsSilentAndUnfinished) {
  load();
  angle(7);
  scene->step(3);
  target("A");  // too late: the deformer is only looked up on entry
  scene->step(2);
  EXPECT_TRUE(scene->lines.empty());
  EXPECT_FALSE(action().finished());
  EXPECT_EQ(bend("A").angle, 0);
}

TEST_F(BendScene, MissingBendIsReportedOncePerEntryAndFoundOnReentry) {
  load();
  target("C");
  angle(9);
  scene->step(3);
  EXPECT_EQ(scene->count("Missing PlicoBend!", LogLevel::Error), 1u);
  EXPECT_FALSE(action().finished());

  // A bend added during the activation is not picked up: no writes, no further messages.
  PlicoBend* added = scene->object("C").addComponent<PlicoBend>();
  scene->step(3);
  EXPECT_EQ(added->angle, 0);
  EXPECT_EQ(scene->lines.size(), 1u);

  send("LEAVE");
  scene->step();
  send("BACK");
  scene->step();
  EXPECT_EQ(added->angle, 9);
  EXPECT_EQ(scene->count("Missing PlicoBend!", LogLevel::Error), 1u);
}

TEST_F(BendScene, EveryEntryWithoutABendReportsAgain) {
  load();
  target("C");
  scene->step(2);
  send("LEAVE");
  scene->step();
  send("BACK");
  scene->step(2);
  EXPECT_EQ(scene->count("Missing PlicoBend!", LogLevel::Error), 2u);
}

TEST_F(BendScene, LeavingTheStateKeepsTheLastValues) {
  load();
  target("A");
  angle(5);
  scene->step();
  send("LEAVE");
  angle(8);
  scene->step(3);
  EXPECT_EQ(bend("A").angle, 5);
  EXPECT_EQ(bend("A").dir, 5);
}

TEST_F(BendScene, SwitchToObjectWithoutBendWarnsEveryFrameAndWritesNothing) {
  load();
  target("A");
  angle(1);
  scene->step();
  target("C");
  angle(3);
  scene->step(3);
  EXPECT_EQ(scene->count("Missing component: PlicoBend on: C", LogLevel::Warning), 3u);
  EXPECT_EQ(bend("A").angle, 1);

  target("A");  // back to a bend: the writes resume, the warnings stop
  scene->step(2);
  EXPECT_EQ(bend("A").angle, 3);
  EXPECT_EQ(scene->count(LogLevel::Warning), 3u);
}

TEST_F(BendScene, SwitchToAnotherBendKeepsWritingTheFirst) {
  load();
  target("A");
  angle(1);
  scene->step();
  target("B");
  angle(4);
  scene->step(2);
  EXPECT_EQ(bend("A").angle, 4);
  EXPECT_EQ(bend("B").angle, 0);
  EXPECT_TRUE(scene->lines.empty());
}

TEST_F(BendScene, DestroyedBendStopsTheWritesSilently) {
  load();
  target("A");
  scene->step();
  scene->engine.destroy(&bend("A"));
  angle(6);
  scene->step(3);
  EXPECT_TRUE(scene->lines.empty());
  EXPECT_FALSE(action().finished());
  EXPECT_FALSE(action().mod);
}

// ---- a target that cannot change -------------------------------------------------------------------

// With the owner or an object named in the file as the target, the checks pass the same way on
// every frame until the next entry, and the steps after the first only confirm that the bend is
// still live. The sanitizer build catches a write through a dead bend's memory.
TEST(BendFixedTarget, WritesUntilTheBendDiesThenFindsTheNewOneOnReentry) {
  for (const char* target : {"owner", "Brain"}) {
    SCOPED_TRACE(target);
    Json action{{"type", "PlicoActionBend"},
                {"targetObject", target},
                {"angle", {{"var", "angle"}}},
                {"everyFrame", true}};
    Json states = Json::array({
        {{"name", "Bend"}, {"actions", Json::array({action})}, {"transitions", {{"LEAVE", "Idle"}}}},
        {{"name", "Idle"}, {"transitions", {{"BACK", "Bend"}}}},
    });
    DeformerScene scene(
        Json{{"objects",
              Json::array({object("Brain", Json::array({{{"type", "PlicoBend"}},
                                                        machine({{"angle", {{"float", 1}}}}, states)}))})}});
    scene.step();
    scene.set("angle", 2.0f);
    scene.step(2);
    EXPECT_EQ(scene.component<PlicoBend>("Brain").angle, 2);

    scene.engine.destroy(&scene.component<PlicoBend>("Brain"));
    scene.step();  // the bend is gone at the end of this frame
    // A new bend on the same object takes the freed table slot's place; the dead one's memory
    // is gone, and `mod` names no object until the state is entered again.
    PlicoBend* fresh = scene.object("Brain").addComponent<PlicoBend>();
    scene.set("angle", 3.0f);
    scene.step(3);
    EXPECT_EQ(fresh->angle, 0);
    EXPECT_FALSE(scene.action<PlicoActionBend>().mod);
    EXPECT_FALSE(scene.action<PlicoActionBend>().finished());

    scene.machine().sendEvent("LEAVE");
    scene.machine().sendEvent("BACK");
    scene.step();
    EXPECT_EQ(fresh->angle, 3);
    scene.set("angle", 4.0f);
    scene.step();
    EXPECT_EQ(fresh->angle, 4);
    EXPECT_TRUE(scene.lines.empty());
  }
}

}  // namespace
}  // namespace swkit::test
