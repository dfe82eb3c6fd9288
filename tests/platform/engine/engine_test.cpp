/*
 * Runs small scenes through the engine and checks references, callback order, lookups, transforms,
 * copies, routines and key input. Engine tests build their own Engine and objects, then move time
 * with step(), which is where deferred destruction, frame callbacks and waiting routines take
 * effect. Recorder turns callbacks into tagged strings in a list owned by the test, so order can
 * be compared as plain text. Probe does the same job for routines by counting how often a
 * coroutine's locals are destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/engine_internal.hpp"

using namespace swkit;

namespace {

/// Records its callbacks into a shared list.
class Recorder : public Behaviour {
public:
  static constexpr const char* kTypeName = "Recorder";
  std::string_view typeName() const override { return kTypeName; }
  // Stays null until the test sets it, so callbacks made while the component is being added leave
  // no entry.
  std::vector<std::string>* out = nullptr;
  std::string tag;
  void rec(const char* what) {
    if (out) out->push_back(tag + ":" + what);
  }
  void created() override { rec("created"); }
  void activated() override { rec("activated"); }
  void started() override { rec("started"); }
  void update() override { rec("update"); }
  void fixedStep() override { rec("fixedStep"); }
  void lateUpdate() override { rec("lateUpdate"); }
  void guiPass() override { rec("guiPass"); }
  void deactivated() override { rec("deactivated"); }
  void destroyed() override { rec("destroyed"); }
};

}  // namespace

TEST(EngineRefs, DestroyedObjectTestsFalseAndEqualsNoObject) {
  Engine e;
  SceneObject* a = e.createObject("A");
  Ref<SceneObject> ra(a);
  Ref<SceneObject> copy = ra;
  EXPECT_TRUE(ra);
  EXPECT_TRUE(ra == copy);
  // Takes effect at once, without a step, so the reference must already test false on the next
  // line.
  e.destroyImmediate(a);
  EXPECT_FALSE(ra);
  EXPECT_EQ(ra.get(), nullptr);
  EXPECT_TRUE(ra == nullptr);
  EXPECT_TRUE(ra == Ref<SceneObject>());
  // A new object in the reused slot is not the destroyed one.
  SceneObject* b = e.createObject("B");
  EXPECT_FALSE(ra);
  EXPECT_FALSE(ra == Ref<SceneObject>(b));
  EXPECT_FALSE(ra.is(b));
}

TEST(EngineRefs, ComponentRefsDieWithTheirObject) {
  Engine e;
  SceneObject* a = e.createObject("A");
  SceneObject* child = e.createObject("Child", a);
  // The component sits on the child while the parent is what gets destroyed, so the test covers
  // the way down to children and on to their components.
  Ref<Recorder> rc(child->addComponent<Recorder>());
  Ref<SceneObject> rchild(child);
  e.destroy(a);
  EXPECT_TRUE(rc) << "destruction waits for the end of the frame";
  e.step(0.016f);
  EXPECT_FALSE(rc);
  EXPECT_FALSE(rchild);
  EXPECT_TRUE(e.roots().empty());
}

TEST(EngineFrame, CallbacksRunInFrameOrderAndSceneOrder) {
  std::vector<std::string> log;  // outlives the engine, whose shutdown still calls back
  Engine e;
  SceneObject* a = e.createObject("A");
  SceneObject* b = e.createObject("B");
  SceneObject* a1 = e.createObject("A1", a);
  // Components are added in the order b, a1, a, which differs from the scene order a, a1, b. A
  // pass that followed the order of adding would fail the comparison below.
  for (auto [o, t] : {std::pair{b, "b"}, {a1, "a1"}, {a, "a"}}) {
    auto* r = o->addComponent<Recorder>();
    r->out = &log;
    r->tag = t;
  }
  // Equal to the time passed to step(), so the frame holds exactly one fixed step.
  e.time.fixedStep = 0.02f;
  log.clear();
  e.step(0.02f);
  // Each pass visits the whole scene before the next pass begins. Within a pass a parent comes
  // before its child and the child before the next root: a1 was created after b but still runs
  // ahead of it.
  std::vector<std::string> expected = {"a:started",    "a1:started",   "b:started",     "a:fixedStep",
                                       "a1:fixedStep", "b:fixedStep",  "a:update",      "a1:update",
                                       "b:update",     "a:lateUpdate", "a1:lateUpdate", "b:lateUpdate",
                                       "a:guiPass",    "a1:guiPass",   "b:guiPass"};
  EXPECT_EQ(log, expected);
}

TEST(EngineFrame, CreatedActivatedDeactivatedDestroyedFollowActivity) {
  std::vector<std::string> log;  // outlives the engine, whose shutdown still calls back
  Engine e;
  SceneObject* a = e.createObject("A");
  auto* r = a->addComponent<Recorder>();
  r->out = &log;
  r->tag = "r";
  log.clear();  // created and activated ran inside addComponent, before `out` was set
  a->setActive(false);
  a->setActive(true);
  r->setEnabled(false);
  // The component is already disabled here, so destruction must not report a second deactivated.
  // No started appears either, since the only step comes when the component is disabled and its
  // object marked for destruction.
  e.destroy(a);
  e.step(0.01f);
  std::vector<std::string> expected = {"r:deactivated", "r:activated", "r:deactivated", "r:destroyed"};
  EXPECT_EQ(log, expected);
}

TEST(EngineFrame, UpdatesFollowTheEnabledFlagAndTheActivityOfEveryAncestor) {
  // The frame passes read a liveness bit kept on the component: each change below must reach it.
  std::vector<std::string> log;
  Engine e;
  SceneObject* top = e.createObject("Top");
  SceneObject* mid = e.createObject("Mid", top);
  SceneObject* leaf = e.createObject("Leaf", mid);
  // An inactive root, used later as a new parent, so that moving an object also has to change
  // liveness.
  SceneObject* off = e.createObject("Off");
  off->setActive(false);
  auto* r = leaf->addComponent<Recorder>();
  r->out = &log;
  r->tag = "r";
  // One change and whether the component should update afterwards. The steps build on each other:
  // each change applies to the scene as the previous one left it, so their order matters.
  struct Step {
    const char* what;
    std::function<void()> change;
    bool updates;
  };
  const std::vector<Step> steps = {
      {"as built", [] {}, true},
      {"grandparent off", [&] { top->setActive(false); }, false},
      {"grandparent on", [&] { top->setActive(true); }, true},
      {"disabled", [&] { r->setEnabled(false); }, false},
      {"enabled", [&] { r->setEnabled(true); }, true},
      {"moved under an inactive object", [&] { mid->setParent(off); }, false},
      {"that object turned on", [&] { off->setActive(true); }, true},
      {"disabled while its parent is off",
       [&] {
         // The component is disabled while its parent is already off. Turning the parent back on
         // must then leave it dead, because its own flag is still false.
         mid->setActive(false);
         r->setEnabled(false);
       },
       false},
      {"parent on, still disabled", [&] { mid->setActive(true); }, false},
      {"enabled again", [&] { r->setEnabled(true); }, true},
      {"moved to the root", [&] { mid->setParent(nullptr); }, true},
  };
  for (const Step& s : steps) {
    s.change();
    // Cleared after the change, since the change itself may log activated or deactivated and only
    // the step's callbacks matter.
    log.clear();
    e.step(0.02f);
    bool updated = std::find(log.begin(), log.end(), "r:update") != log.end();
    EXPECT_EQ(updated, s.updates) << s.what;
    // The liveness bit must agree with what the update pass did, in the live steps as well as the
    // dead ones.
    EXPECT_EQ(r->isLive(), s.updates) << s.what;
  }
}

TEST(EngineScene, ARememberedComponentLookUpAnswersAsAWalkWouldAfterEveryChange) {
  Engine e;
  SceneObject* a = e.createObject("A");
  SceneObject* b = e.createObject("B");
  // One lookup object serves the whole test, so an answer remembered from an earlier state would
  // show up as a mismatch.
  ComponentOn<Recorder> seen;
  // Compares the remembered answer with a fresh search of the same object. A null object must give
  // null.
  auto agrees = [&](SceneObject* o, const char* what) {
    EXPECT_EQ(seen.get(o), o ? o->component<Recorder>() : nullptr) << what;
  };
  agrees(a, "none yet");
  Recorder* first = a->addComponent<Recorder>();
  agrees(a, "one added");
  EXPECT_EQ(seen.get(a), first);
  Recorder* second = a->addComponent<Recorder>();
  agrees(a, "a second one keeps the first");
  // Only marked here and removed by the later step, yet both lookups must already pass over it and
  // give the second component.
  e.destroy(first);
  agrees(a, "the first marked for destruction");
  EXPECT_EQ(seen.get(a), second);
  e.step(0.01f);
  agrees(a, "the first removed");
  agrees(b, "another object");
  agrees(a, "back to the first object");
  e.destroyImmediate(second);
  agrees(a, "the second destroyed at once");
  EXPECT_EQ(seen.get(a), nullptr);
  // Gives the object a component again without asking the lookup, then destroys it. The new object
  // has no Recorder, so any component returned for it would belong to the dead object.
  a->addComponent<Recorder>();
  e.destroyImmediate(a);
  SceneObject* reused = e.createObject("C");  // may take the freed slot
  agrees(reused, "a new object in the old one's place");
  agrees(nullptr, "no object");
}

TEST(EngineScene, FindByNameTagAndPath) {
  Engine e;
  SceneObject* a = e.createObject("A");
  SceneObject* b = e.createObject("B", a);
  // B and C share a tag. B is a child of the first root, so it precedes C in scene order and wins
  // firstTagged.
  b->setTag("MainCamera");
  SceneObject* c = e.createObject("C");
  c->setTag("MainCamera");
  EXPECT_EQ(e.find("B"), b);
  EXPECT_EQ(e.findPath("A/B"), b);
  // A path starts at a root, so the name of a nested object alone does not match.
  EXPECT_EQ(e.findPath("B"), nullptr);
  EXPECT_EQ(e.firstTagged("MainCamera"), b);
  std::vector<SceneObject*> tagged;
  e.collectTagged("MainCamera", tagged);
  EXPECT_EQ(tagged, (std::vector<SceneObject*>{b, c}));
  // Only the parent is switched off. B becomes inactive through it, and the tag lookup moves on to
  // C.
  a->setActive(false);
  EXPECT_EQ(e.find("B"), nullptr) << "inactive objects are not found by name";
  EXPECT_EQ(e.firstTagged("MainCamera"), c);
  EXPECT_EQ(e.findPath("A/B"), b) << "paths find inactive objects";
}

TEST(EngineTransform, WorldSpaceFollowsParents) {
  Engine e;
  SceneObject* p = e.createObject("P");
  SceneObject* c = e.createObject("C", p);
  p->transform.localPosition = {1, 0, 0};
  p->transform.setEulerDegrees({0, 90, 0});
  // A yaw of 90 degrees turns the child's local +z into world +x, so its position is (1, 0, 0) +
  // (1, 0, 0) = (2, 0, 0).
  c->transform.localPosition = {0, 0, 1};
  Vector3 w = c->transform.position();
  EXPECT_NEAR(w.x, 2, 1e-5);
  EXPECT_NEAR(w.z, 0, 1e-5);
  // Forward of a yaw of 90 degrees points along +x (left-handed, y up).
  EXPECT_NEAR(p->transform.forward().x, 1, 1e-5);
  // Sets a world position under a moved and rotated parent. Reading it back matches only if the
  // conversion to local space undoes both.
  c->transform.setPosition({5, 5, 5});
  EXPECT_NEAR(glm::length(c->transform.position() - Vector3(5, 5, 5)), 0, 1e-5);
  // Three different angles, so a swapped axis would show after the trip through the quaternion.
  Vector3 eul = eulerFromQuaternion(quaternionFromEuler({30, 45, 60}));
  EXPECT_NEAR(eul.x, 30, 1e-3);
  EXPECT_NEAR(eul.y, 45, 1e-3);
  EXPECT_NEAR(eul.z, 60, 1e-3);
}

TEST(EngineTransform, RotateAroundLookAtTranslate) {
  Engine e;
  SceneObject* o = e.createObject("O");
  o->transform.setPosition({1, 0, 0});
  // A quarter turn about +y takes +x to -z, so (1, 0, 0) ends at (0, 0, -1). This is the same
  // turning direction as the yaw in the test above.
  o->transform.orbit({0, 0, 0}, {0, 1, 0}, 90);
  EXPECT_NEAR(o->transform.position().x, 0, 1e-5);
  EXPECT_NEAR(o->transform.position().z, -1, 1e-5);
  o->transform.turnToward({0, 0, 5});
  EXPECT_NEAR(o->transform.forward().z, 1, 1e-5);
  // The object stands at z = -1 and faces +z after the turn, so moving by 2 gives z = 1.
  o->transform.translate({0, 0, 2}, true);
  EXPECT_NEAR(o->transform.position().z, 1, 1e-5);
}

TEST(EngineScene, InstantiateMakesADeepCopyWithoutSharingState) {
  Engine e;
  SceneObject* a = e.createObject("A");
  a->setTag("T");
  SceneObject* child = e.createObject("Kid", a);
  child->transform.localPosition = {0, 2, 0};
  SceneObject* copy = e.instantiate(*a);
  EXPECT_EQ(copy->name(), "A(Clone)");
  EXPECT_EQ(copy->tag(), "T");
  EXPECT_EQ(e.firstTagged("T"), a) << "the copy comes after the original in scene order";
  // The copy must also enter the tag count, so both the original and the clone are found under
  // "T".
  EXPECT_EQ(detail::EngineInternals::taggedCount(e, "T"), 2u);
  ASSERT_EQ(copy->children().size(), 1u);
  // The child must be a new object with the same local position, not the original child listed
  // under a second parent.
  EXPECT_NE(copy->children()[0], child);
  EXPECT_EQ(copy->children()[0]->transform.localPosition, Vector3(0, 2, 0));
}

// ---- routines ---------------------------------------------------------------------------------

namespace {
// Counts its own destruction through a pointer. As a local of a coroutine it shows when the
// coroutine's frame is released, whether the routine ran to its end or was stopped while waiting.
struct Probe {
  int* destroyed;
  ~Probe() { ++*destroyed; }
};

// The coroutine keeps only references and a pointer to its arguments, so the engine, the list and
// the counter must stay alive for as long as the routine can still run or be released.
Routine counter(Engine& e, std::vector<int>& frames, int* destroyed) {
  Probe p{destroyed};
  frames.push_back(e.frame());
  co_await nextFrame();
  frames.push_back(e.frame());
  co_await seconds(0.1f);
  frames.push_back(e.frame());
}
}  // namespace

TEST(EngineRoutines, RunToFirstSuspensionThenOncePerFrame) {
  Engine e;
  auto* host = e.createObject("H")->addComponent<Recorder>();
  std::vector<int> frames;
  int destroyed = 0;
  e.step(0.05f);  // frame 1
  // Each step is 0.05 s. The routine records frame 1 here and frame 2 after nextFrame, then waits
  // 0.1 s: frame 3 brings 0.05 s and frame 4 the full 0.1 s, hence 1, 2, 4.
  RoutineId id = e.startRoutine(*host, counter(e, frames, &destroyed));
  EXPECT_EQ(frames, std::vector<int>{1}) << "the first step runs inside startRoutine";
  EXPECT_TRUE(e.routineRunning(id));
  e.step(0.05f);  // frame 2: resumes after nextFrame, then waits 0.1 s
  e.step(0.05f);  // frame 3
  EXPECT_EQ(frames.size(), 2u);
  e.step(0.05f);  // frame 4: 0.1 s passed
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 4}));
  EXPECT_FALSE(e.routineRunning(id));
  EXPECT_EQ(destroyed, 1);
}

TEST(EngineRoutines, StoppingOrDestroyingTheOwnerReleasesTheFrame) {
  Engine e;
  SceneObject* o = e.createObject("H");
  auto* host = o->addComponent<Recorder>();
  std::vector<int> frames;
  int destroyed = 0;
  RoutineId a = e.startRoutine(*host, counter(e, frames, &destroyed));
  // Stopping releases the suspended frame at once, before any step, so the count is 1 on the next
  // line.
  e.stopRoutine(a);
  EXPECT_EQ(destroyed, 1);
  e.startRoutine(*host, counter(e, frames, &destroyed));
  // Destroying the owner is deferred, so the second routine's frame is released during the step
  // and brings the count to 2.
  e.destroy(o);
  e.step(0.01f);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(e.routineCount(), 0u);
}

TEST(EngineRoutines, ExceptionsEndTheRoutineAndAreLogged) {
  Engine e;
  auto* host = e.createObject("H")->addComponent<Recorder>();
  auto failing = [](Engine&) -> Routine {
    co_await nextFrame();
    throw std::runtime_error("WWW download had an error: refused");
  };
  e.startRoutine(*host, failing(e));
  // The throw happens inside step(), which must not let it out. The message goes to the log and
  // the routine leaves the count.
  e.step(0.01f);
  e.step(0.01f);
  EXPECT_TRUE(e.log.contains("WWW download had an error: refused"));
  EXPECT_EQ(e.routineCount(), 0u);
}

TEST(EngineRoutines, ChildRoutineRunsAndParentWaits) {
  Engine e;
  auto* host = e.createObject("H")->addComponent<Recorder>();
  std::vector<std::string> order;
  auto child = [](std::vector<std::string>& o) -> Routine {
    o.push_back("child start");
    co_await nextFrame();
    o.push_back("child end");
  };
  // The body reaches child through the closure, so the closure must outlive any use of its
  // captures by the coroutine. Both lambdas are locals of the test and live until its end.
  auto parent = [&](std::vector<std::string>& o) -> Routine {
    o.push_back("parent start");
    co_await child(o);
    o.push_back("parent end");
  };
  // Awaiting a child starts it at once, so both first entries exist before any step. The parent
  // continues only after the child has ended.
  e.startRoutine(*host, parent(order));
  EXPECT_EQ(order, (std::vector<std::string>{"parent start", "child start"}));
  e.step(0.01f);
  e.step(0.01f);
  EXPECT_EQ(order.back(), "parent end");
}

TEST(EngineInput, PressReleaseAndKeyNames) {
  Input in;
  in.press(Key::Space);
  EXPECT_TRUE(in.pressed(Key::Space));
  EXPECT_TRUE(in.held(Key::Space));
  // A new frame clears the pressed state but keeps the key held until it is released.
  in.beginFrame();
  EXPECT_FALSE(in.pressed(Key::Space));
  EXPECT_TRUE(in.held(Key::Space));
  in.release(Key::Space);
  EXPECT_TRUE(in.released(Key::Space));
  EXPECT_EQ(keyFromName("MouseLeft"), Key::MouseLeft);
  EXPECT_EQ(keyName(Key::Left), "Left");
  EXPECT_FALSE(keyFromName("NoSuchKey"));
  in.press(Key::MouseRight);
  // Mouse buttons can also be asked for by number, and 1 is the right one.
  EXPECT_TRUE(in.buttonPressed(1));
  EXPECT_FALSE(in.buttonPressed(7)) << "out-of-range buttons are never down";
}
