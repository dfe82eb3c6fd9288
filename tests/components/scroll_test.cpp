/*
 * Steps a scene with one object, "S", and checks what Scroll writes: the x of two PlicoBend gizmo
 * positions and the object's own position. scrollScene builds the scene text with a chosen number
 * of bends listed ahead of the Scroll, and the tests step the scene before they read any result.
 */
#include <gtest/gtest.h>

#include "components/scroll.hpp"
#include "tests/components/sample_scene.hpp"

using namespace swkit;
using namespace swkit::test;

namespace {
std::string scrollScene(int bends, const char* scroll = R"("pos":2,"gap":0.5,"wpos":[10,0,0])") {
  std::string comps;
  for (int i = 0; i < bends; ++i) comps += R"({"type":"PlicoBend","gizmoPos":[7,7,7]},)";
  return R"({"objects":[{"name":"S","transform":{"position":[0,3,4]},"components":[)" + comps +
         R"({"type":"Scroll",)" + scroll + "}]}]}";
}
}  // namespace

TEST(Scroll, PlacesTheTwoBendsAroundThePositionAndMovesTheObject) {
  SampleScene s(scrollScene(2));
  s.step();
  auto bends = s.object("S")->components<PlicoBend>();
  EXPECT_FLOAT_EQ(bends[1]->gizmoPos.x, 1.5f) << "second bend: pos - gap";
  EXPECT_FLOAT_EQ(bends[0]->gizmoPos.x, 2.5f) << "first bend: pos + gap";
  EXPECT_EQ(bends[0]->gizmoPos.y, 7) << "only x is written";
  // The object lands at wpos.x + pos, 10 + 2 = 12, while y and z keep the scene's 3 and 4. With
  // pos -1 the next step gives 10 - 1 = 9.
  EXPECT_EQ(s.object("S")->transform.position(), Vector3(12, 3, 4));

  s.component<Scroll>("S")->pos = -1;
  s.step();
  EXPECT_FLOAT_EQ(bends[1]->gizmoPos.x, -1.5f);
  EXPECT_EQ(s.object("S")->transform.position(), Vector3(9, 3, 4));
}

TEST(Scroll, FewerThanTwoBendsLeaveEverythingAsItIs) {
  for (int n : {0, 1}) {
    SCOPED_TRACE(n);
    SampleScene s(scrollScene(n));
    s.step(2);
    EXPECT_EQ(s.object("S")->transform.position(), Vector3(0, 3, 4));
    for (PlicoBend* b : s.object("S")->components<PlicoBend>()) EXPECT_EQ(b->gizmoPos.x, 7);
  }
}

TEST(Scroll, BendsAreLookedUpOnceAndADestroyedOneIsSkipped) {
  SampleScene s(scrollScene(2));
  s.step();
  SceneObject* o = s.object("S");
  auto* added = o->addComponent<PlicoBend>();
  PlicoBend* first = o->components<PlicoBend>()[0];
  // Destroying the first bend moves the others down one index, so index 0 below is the old second
  // bend: 4 - 0.5 = 3.5.
  s.engine.destroyImmediate(first);
  s.component<Scroll>("S")->pos = 4;
  s.step();
  EXPECT_FLOAT_EQ(o->components<PlicoBend>()[0]->gizmoPos.x, 3.5f)
      << "the old second bend still gets pos - gap";
  EXPECT_EQ(added->gizmoPos.x, 0) << "a bend added later is not part of the pair";
  EXPECT_FLOAT_EQ(o->transform.position().x, 14);
}
