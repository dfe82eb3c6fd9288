// The tag index: look-ups by tag see every change at once, in scene order, skipping objects that do
// not take part in the frame; look-ups by name and tag allocate nothing.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/engine_internal.hpp"
#include "tests/support/alloc_counter.hpp"

using namespace swkit;

namespace {

std::vector<SceneObject*> tagged(const Engine& e, std::string_view tag) {
  std::vector<SceneObject*> out;
  e.collectTagged(tag, out);
  return out;
}

/// What a look-up must give: a walk over the whole scene, filtered by tag.
std::vector<SceneObject*> walked(const Engine& e, std::string_view tag) {
  std::vector<SceneObject*> out;
  e.forEachActiveObject([&](SceneObject& o) {
    if (o.tag() == tag) out.push_back(&o);
    return false;
  });
  return out;
}

std::vector<std::string> names(const std::vector<SceneObject*>& objects) {
  std::vector<std::string> out;
  for (const SceneObject* o : objects) out.push_back(o->name());
  return out;
}

using Names = std::vector<std::string>;

}  // namespace

TEST(TagIndex, RetagCreateAndDestroyCountAtOnce) {
  Engine e;
  SceneObject* a = e.createObject("A");
  SceneObject* b = e.createObject("B");
  EXPECT_EQ(names(tagged(e, "Untagged")), (Names{"A", "B"})) << "every object starts untagged";
  EXPECT_TRUE(tagged(e, "Player").empty());
  b->setTag("Player");
  EXPECT_EQ(b->tag(), "Player");
  EXPECT_EQ(names(tagged(e, "Player")), (Names{"B"}));
  EXPECT_EQ(names(tagged(e, "Untagged")), (Names{"A"}));
  a->setTag("Player");
  EXPECT_EQ(names(tagged(e, "Player")), (Names{"A", "B"})) << "scene order, not tagging order";
  a->setTag("Player");  // the same tag again changes nothing
  EXPECT_EQ(detail::EngineInternals::taggedCount(e, "Player"), 2u);
  SceneObject* c = e.createObject("C");
  c->setTag("Player");
  e.destroy(a);
  EXPECT_EQ(names(tagged(e, "Player")), (Names{"B", "C"}))
      << "an object marked for destruction is skipped at once";
  EXPECT_EQ(e.firstTagged("Player"), b);
  e.step(0.016f);
  EXPECT_EQ(detail::EngineInternals::taggedCount(e, "Player"), 2u) << "destruction leaves the index";
  b->setTag("Enemy");
  EXPECT_EQ(e.firstTagged("Player"), c);
  EXPECT_EQ(e.firstTagged("Enemy"), b);
  e.destroyImmediate(c);
  EXPECT_EQ(e.firstTagged("Player"), nullptr);
  EXPECT_EQ(detail::EngineInternals::taggedCount(e, "Player"), 0u);
}

TEST(TagIndex, InactiveObjectsAndDyingParentsAreSkipped) {
  Engine e;
  SceneObject* p = e.createObject("P");
  SceneObject* kid = e.createObject("Kid", p);
  SceneObject* q = e.createObject("Q");
  for (SceneObject* o : {p, kid, q}) o->setTag("T");
  p->setActive(false);
  EXPECT_EQ(names(tagged(e, "T")), (Names{"Q"})) << "an inactive parent hides its children";
  p->setActive(true);
  kid->setActive(false);
  EXPECT_EQ(names(tagged(e, "T")), (Names{"P", "Q"}));
  kid->setActive(true);
  e.destroy(p);
  EXPECT_EQ(names(tagged(e, "T")), (Names{"Q"})) << "a parent marked for destruction hides its children";
  kid->setParent(q);
  EXPECT_EQ(names(tagged(e, "T")), names(walked(e, "T")));
  e.step(0.016f);
  EXPECT_EQ(names(tagged(e, "T")), names(walked(e, "T")));
}

TEST(TagIndex, SceneOrderHoldsThroughCreationUnderParentsRetagAndReparenting) {
  Engine e;
  SceneObject* a = e.createObject("A");
  SceneObject* b = e.createObject("B");
  SceneObject* a1 = e.createObject("A1", a);  // comes before B in scene order
  a1->setTag("T");
  b->setTag("T");
  a->setTag("T");
  EXPECT_EQ(names(tagged(e, "T")), (Names{"A", "A1", "B"}));
  a->setParent(b);  // A and A1 move after B
  EXPECT_EQ(names(tagged(e, "T")), (Names{"B", "A", "A1"}));
  SceneObject* copy = e.instantiate(*a, nullptr);
  EXPECT_EQ(names(tagged(e, "T")), (Names{"B", "A", "A1", "A(Clone)", "A1"}));
  copy->setParent(a);
  EXPECT_EQ(names(tagged(e, "T")), names(walked(e, "T")));
}

// Random edits of a small scene, each followed by every look-up checked against a plain walk.
TEST(TagIndex, MatchesAWalkOfTheSceneThroughRandomEdits) {
  Engine e;
  std::mt19937 rng(20);
  // "Late" enters the index only halfway through: kept cursors that found no group find it then.
  const char* tags[] = {"Untagged", "Player", "MainCamera", "Late"};
  Engine::TagCursor kept[4], switching;  // one cursor per tag, and one that changes text every time
  auto throughCursor = [&](Engine::TagCursor& c, std::string_view tag) {
    std::vector<SceneObject*> out;
    e.forEachTagged(c, tag, [&](SceneObject& o) { return out.push_back(&o), false; });
    return out;
  };
  std::vector<Ref<SceneObject>> made;
  auto pick = [&]() -> SceneObject* {
    for (int tries = 0; tries < 8 && !made.empty(); ++tries)
      if (SceneObject* o = made[rng() % made.size()].get()) return o;
    return nullptr;
  };
  for (int op = 0; op < 3000; ++op) {
    SceneObject* o = pick();
    switch (rng() % 8) {
      case 0:
      case 1:
        made.emplace_back(e.createObject("O" + std::to_string(op), rng() % 2 ? o : nullptr));
        break;
      case 2:
      case 3:
        if (o) o->setTag(tags[rng() % (op < 1500 ? 3 : 4)]);
        break;
      case 4:
        if (o) o->setParent(rng() % 3 ? pick() : nullptr);
        break;
      case 5:
        if (o) o->setActive(!o->ownActive());
        break;
      case 6:
        if (o && rng() % 3 == 0) e.destroy(o);
        break;
      case 7:
        e.step(0.016f);
        break;
    }
    for (int i = 0; i < 4; ++i) {
      const char* t = tags[i];
      ASSERT_EQ(tagged(e, t), walked(e, t)) << "tag " << t << " after edit " << op;
      ASSERT_EQ(e.firstTagged(t), walked(e, t).empty() ? nullptr : walked(e, t).front());
      ASSERT_EQ(throughCursor(kept[i], t), walked(e, t)) << "kept cursor, tag " << t << " after edit " << op;
    }
    const char* t = tags[op % 4];
    ASSERT_EQ(throughCursor(switching, t), walked(e, t))
        << "switching cursor, tag " << t << " after edit " << op;
  }
}

TEST(TagIndex, LookUpsByNameAndTagAllocateNothing) {
  Engine e;
  SceneObject* root = e.createObject("Root");
  for (int i = 0; i < 50; ++i)
    e.createObject("N" + std::to_string(i), i % 2 ? root : nullptr)->setTag(i % 3 ? "A" : "B");
  SceneObject* cam = e.createObject("Cam", root);
  cam->setTag(Camera::kMainCameraTag);
  cam->addComponent<Camera>();
  std::vector<Ref<SceneObject>> buffer;
  e.collectTagged("A", buffer);  // grows the buffer once
  Engine::TagCursor cursor;
  e.forEachTagged(cursor, "A", [](SceneObject&) { return false; });  // keeps the text once
  root->setParent(e.createObject("Other"));  // the next look-ups sort their groups again
  root->setParent(nullptr);
  test::AllocationWindow w;
  size_t seen = 0;
  e.forEachTagged("B", [&](SceneObject&) { return ++seen, false; });
  e.collectTagged("A", buffer);
  size_t throughCursor = 0;
  e.forEachTagged(cursor, "A", [&](SceneObject&) { return ++throughCursor, false; });
  EXPECT_NE(e.firstTagged("B"), nullptr);
  EXPECT_EQ(e.firstTagged("no such tag"), nullptr);
  EXPECT_NE(e.find("N49"), nullptr);
  EXPECT_EQ(e.find("no such name"), nullptr);
  EXPECT_NE(e.findPath("Root/N1"), nullptr);
  EXPECT_EQ(Camera::mainCamera(e), cam->component<Camera>());
  EXPECT_EQ(w.count(), 0u);
  EXPECT_EQ(seen, 17u);
  EXPECT_EQ(buffer.size(), 33u);
  EXPECT_EQ(throughCursor, 33u);
}

// A component that retags and looks up from its end hooks, which run while the engine frees the
// scene: nothing may reach a freed object.
namespace {
class Retagger : public Behaviour {
public:
  static constexpr const char* kTypeName = "Retagger";
  std::string_view typeName() const override { return kTypeName; }
  void destroyed() override {
    owner()->setTag("Late");
    if (SceneObject* o = engine().firstTagged("Late")) (void)o->name();
  }
};
}  // namespace

TEST(TagIndex, RetagFromEndHooksIsSafeWhileTheSceneIsFreed) {
  Engine e;
  for (int i = 0; i < 4; ++i) e.createObject("R" + std::to_string(i))->addComponent<Retagger>();
  e.destroy(e.findPath("R1"));
  e.step(0.016f);
  EXPECT_EQ(detail::EngineInternals::taggedCount(e, "Late"), 0u)
      << "a destroyed object leaves the index after its end hooks";
}
