// The deformed mesh of an object: computed on read and kept until what it depends on changes
// (settings, deformers, mesh, time for animated kinds, transforms across objects), with a version
// that says so; steady reads allocate nothing; bad input is logged once and leaves the mesh alone.
#include "platform/deformer/deformed_mesh.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/deformer/plico_bend.hpp"
#include "platform/deformer/plico_modifiers.hpp"
#include "platform/deformer/plico_morph.hpp"
#include "platform/deformer/plico_surface.hpp"
#include "platform/deformer/plico_warps.hpp"
#include "tests/platform/deformer/deform_test_support.hpp"
#include "tests/support/alloc_counter.hpp"

namespace swkit {
namespace {

using test::DeformScene;
using test::sameBits;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Stops at the first component that is NaN or infinite. An empty array passes, so a caller that
// needs vertices has to check for them in some other way.
bool allFinite(const std::vector<Vector3>& v) {
  for (const Vector3& p : v)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  return true;
}

TEST(DeformedMesh, ComputedOnReadAndKeptUntilAnInputChanges) {
  DeformScene s(test::gridBar());
  auto* bend = s.add<PlicoBend>();
  bend->axis = PlicoAxis::Y;
  // Adding a deformer and setting its axis compute nothing; the first computation waits for the
  // read below.
  EXPECT_EQ(s.computations(), 0u);

  const uint64_t v1 = s.read().version;
  EXPECT_EQ(s.computations(), 1u);
  EXPECT_EQ(s.read().version, v1);  // nothing changed: the kept arrays
  EXPECT_EQ(s.computations(), 1u);

  bend->angle = 0;  // the same value written again (as an every-frame action does)
  EXPECT_EQ(deformedMeshVersion(*s.bar), v1);

  struct Change {
    const char* what;
    std::function<void()> make;
  };
  // Filled in by the fourth change and destroyed by the fifth. The lambdas capture the variable by
  // reference, so the later one sees the pointer, and these two rows must stay in this order.
  PlicoTwist* twist = nullptr;
  // The changes pile up on one scene, each measured against the version left by the one before.
  // The last row writes the same grid again and still has to raise the version: writing a mesh's
  // vertices counts as a change even when the values are equal, unlike rewriting a deformer's
  // setting.
  const std::vector<Change> changes{
      {"a setting", [&] { bend->angle = 30; }},
      {"the gizmo", [&] { bend->gizmoPos = Vector3(0, 1, 0); }},
      {"the enabled flag", [&] { bend->ModEnabled = false; }},
      {"a deformer added", [&] { twist = s.add<PlicoTwist>(); }},
      {"a deformer removed", [&] { s.engine.destroyImmediate(twist); }},
      {"the mesh", [&] { s.mesh->setVertices(test::gridBar()); }},
  };
  uint64_t last = v1;
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.make();
    // The version has to move as soon as the input does, before anything is recomputed, and the
    // read further down must then carry this same number.
    const uint64_t peek = deformedMeshVersion(*s.bar);
    EXPECT_GT(peek, last);
    const uint64_t before = s.computations();
    EXPECT_EQ(deformedMeshVersion(*s.bar), peek);  // asking again changes nothing
    EXPECT_EQ(s.computations(), before);           // and the version alone computes nothing
    EXPECT_EQ(s.read().version, peek);
    // Exactly one more. Had one of the version queries above already computed the mesh, this read
    // would have found kept arrays and the count would still equal `before`.
    EXPECT_EQ(s.computations(), before + 1);
    last = peek;
  }
  // The object's own transform does not matter to a modifier (the arrays are in its local space).
  s.bar->transform.localPosition = Vector3(5, 0, 0);
  EXPECT_EQ(deformedMeshVersion(*s.bar), last);
}

TEST(DeformedMesh, TimeCountsOnlyForKindsThatAnimate) {
  DeformScene s(test::gridBar());
  auto* hump = s.add<PlicoHump>();
  // The speed is set from the start, so that the animate flag alone decides whether the step below
  // matters.
  hump->amount = 0.2f, hump->cycles = 1, hump->speed = 90;
  const uint64_t v = s.read().version;
  s.engine.step(1.0f / 60);
  EXPECT_EQ(s.read().version, v);  // not animated: time is not an input
  hump->animate = true;
  // Switching the flag is itself a change of a setting and raises the version without any step.
  // Taking `a` after it leaves time as the only thing that differs in the next comparison.
  const uint64_t a = s.read().version;
  EXPECT_GT(a, v);
  s.engine.step(1.0f / 60);
  EXPECT_GT(s.read().version, a);
  hump->amount = 0;  // neutral: nothing moves, so time is not read
  const uint64_t n = s.read().version;
  s.engine.step(1.0f / 60);
  EXPECT_EQ(s.read().version, n);
}

TEST(DeformedMesh, WarpsDependOnBothTransforms) {
  DeformScene s(test::gridBar());
  SceneObject* field = s.engine.createObject("Field");
  // The warp sits on its own object and reaches the bar through the binding, so the result depends
  // on where the two stand relative to each other as well as on the warp's own settings.
  auto* w = field->addComponent<PlicoTwistWarp>();
  w->Height = 2, w->angle = 90, w->axis = PlicoAxis::Y;
  s.add<PlicoWarpBind>()->SetTarget(field);
  uint64_t v = s.read().version;
  for (auto move : std::vector<std::function<void()>>{
           [&] { field->transform.localPosition = Vector3(0, 1, 0); },
           [&] { s.bar->transform.localRotation = quaternionFromEuler(Vector3(0, 30, 0)); },
           [&] { w->angle = 45; },
           [&] { w->Decay = 0.5f; },
       }) {
    move();
    const uint64_t nv = s.read().version;
    EXPECT_GT(nv, v);
    // Each move is compared with the version after the previous one, so every one of the four has
    // to raise it by itself.
    v = nv;
  }
}

TEST(DeformedMesh, OtherObjectsDataCounts) {
  // What a deformer reads from elsewhere is an input too: a path's knots, where an attracting
  // shape or a conform target stands, the pixels of a displacement map.
  DeformScene s(test::gridBar());
  // All three deformers sit on the same bar, so its single version has to answer for the path, the
  // map and the floor together.
  auto* shape = s.engine.createObject("Shape")->addComponent<PlicoShape>();
  shape->splines.push_back({{{0, 0, 0}, {10, 0, 0}}, false});
  auto* path = s.add<PlicoWorldPathDeform>();
  path->path = Ref<PlicoShape>(shape);
  path->axis = PlicoAxis::Y;
  Texture2D* map = s.engine.createAsset<Texture2D>(2, 2);
  auto* displace = s.add<PlicoDisplace>();
  displace->map = Ref<Texture2D>(map);
  displace->amount = 0.1f;
  SceneObject* floor = s.engine.createObject("Floor");
  s.showMesh(*floor, {{-5, -1, -5}, {-5, -1, 5}, {5, -1, 5}})->setTriangles({0, 1, 2});
  auto* conform = s.add<PlicoConformMod>();
  conform->target = Ref<SceneObject>(floor);
  conform->conformAmount = 0.5f, conform->raydist = 100, conform->raystartoff = 50,
  conform->axis = PlicoAxis::Y;
  uint64_t v = s.read().version;
  // The knot is assigned straight into the shape's vector, with no setter that could announce the
  // change, and the transforms are plain assignments too.
  for (auto change : std::vector<std::function<void()>>{
           [&] { shape->splines[0].knots[1] = Vector3(10, 1, 0); },
           [&] { shape->sceneObject().transform.localPosition = Vector3(0, 0, 3); },
           [&] {
             // The deformer still refers to the same texture; only a pixel inside it differs, so
             // comparing the reference would miss this.
             map->setPixel(1, 1, Color{1, 0, 0, 1});
           },
           [&] { floor->transform.localPosition = Vector3(0, -2, 0); },
       }) {
    change();
    // Only the version is asked for and no mesh is read between changes, so each change has to
    // show without a computation in between.
    const uint64_t nv = deformedMeshVersion(*s.bar);
    EXPECT_GT(nv, v);
    v = nv;
  }
}

TEST(DeformedMesh, SteadyReadsAllocateNothing) {
  DeformScene s(test::gridBar());
  auto* bend = s.add<PlicoBend>();
  bend->angle = 40, bend->axis = PlicoAxis::Y;
  auto* noise = s.add<PlicoNoise>();
  noise->Scale = 1, noise->Strength = Vector3(0.1f);
  // Reads made before the window opens may allocate, since the arrays have to be built once. Only
  // what happens after the window is constructed is counted.
  s.read();
  s.read();
  test::AllocationWindow window;
  for (int i = 0; i < 10; ++i) {
    bend->angle = 40;  // rewritten, unchanged
    // The library is called directly because the scene's vertices() returns a copy of the array,
    // which would allocate by itself.
    deformedMesh(*s.bar);
    deformedMeshVersion(*s.bar);
  }
  EXPECT_EQ(window.count(), 0u);
}

TEST(DeformedMesh, NormalsFollowTheVerticesWhenTheMeshHasTriangles) {
  // A strip along y, facing +z: its normals stand on z until the bend turns them.
  std::vector<Vector3> strip;
  std::vector<uint32_t> tris;
  for (int j = 0; j <= 4; ++j) {
    strip.emplace_back(0, 0.5f * static_cast<float>(j), 0);
    strip.emplace_back(1, 0.5f * static_cast<float>(j), 0);
    if (j > 0) {
      const uint32_t a = static_cast<uint32_t>(2 * j - 2);
      // Row j adds vertices 2j and 2j + 1, and `a` is the first vertex of the row below. For j =
      // 1, a is 0 and the triangles are (0, 2, 1) and (1, 2, 3), both wound the same way, so their
      // normals agree.
      tris.insert(tris.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
    }
  }
  DeformScene s(strip);
  ASSERT_TRUE(s.mesh->setTriangles(tris));
  auto* bend = s.add<PlicoBend>();
  bend->axis = PlicoAxis::Y, bend->dir = 90;  // curls towards z
  // The bend has no angle yet, so the mesh's own normals must come through unchanged to the bit.
  EXPECT_TRUE(sameBits(s.read().normals, s.mesh->normals()));
  bend->angle = 90;
  const DeformedMesh& d = s.read();
  ASSERT_EQ(d.normals.size(), strip.size());
  EXPECT_FALSE(sameBits(d.normals, s.mesh->normals()));
  for (const Vector3& n : d.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-5f);

  DeformScene bare({{0, 0, 0}, {0, 1, 0}});  // no triangles: no normals
  bare.add<PlicoSkew>()->amount = 1;
  EXPECT_TRUE(bare.read().normals.empty());
}

TEST(DeformedMesh, NoMeshNoResult) {
  // A bare engine is used because DeformScene always gives its object a mesh. The bend has an
  // angle, so it is the absent mesh that decides the result.
  Engine e;
  SceneObject* o = e.createObject("Empty");
  o->addComponent<PlicoBend>()->angle = 10;
  EXPECT_EQ(deformedMesh(*o), nullptr);
  EXPECT_EQ(deformedMeshVersion(*o), 0u);
  o->addComponent<MeshFilter>();  // a filter without a mesh
  EXPECT_EQ(deformedMesh(*o), nullptr);
}

// ---- bad input ------------------------------------------------------------------------------------

TEST(DeformedMesh, BadInputIsLoggedOnceAndLeavesTheMeshAsItWas) {
  TypeRegistry types;
  // PlicoBend is the one type registered here, and the two rows that expect a component's name in
  // the message are both bends. The other rows match only the part that states the problem.
  types.addComponent<PlicoBend>();
  struct Row {
    const char* what;
    std::function<void(DeformScene&)> setup;
    const char* message;
  };
  const std::vector<Row> rows{
      {"a setting that is NaN", [](DeformScene& s) { s.add<PlicoBend>()->angle = kNaN; },
       "PlicoBend on Bar: angle is not a finite number"},
      {"an infinite gizmo", [](DeformScene& s) { s.add<PlicoBend>()->gizmoPos = Vector3(kInf, 0, 0); },
       "PlicoBend on Bar: gizmoPos is not a finite number"},
      {"a gizmo of zero scale",
       [](DeformScene& s) {
         auto* b = s.add<PlicoBend>();
         b->angle = 30, b->gizmoScale = Vector3(1, 0, 1);
       },
       "its gizmo scale has a zero component"},
      {"a path deformer without its shape", [](DeformScene& s) { s.add<PlicoPathDeform>(); },
       "it has no path shape"},
      {"a world path on a curve that is not there",
       [](DeformScene& s) {
         // The shape is left without any splines, so curve 2 does not exist.
         auto* shape = s.engine.createObject("Shape")->addComponent<PlicoShape>();
         auto* p = s.add<PlicoWorldPathDeform>();
         p->path = Ref<PlicoShape>(shape);
         p->curve = 2;
       },
       "its path shape has no curve 2"},
      {"a displace map without pixels",
       [](DeformScene& s) {
         auto* d = s.add<PlicoDisplace>();
         d->amount = 1;
         // Created without a size, unlike a 2 by 2 map, so it holds no pixels. The name is set
         // because the message quotes it.
         Texture2D* t = s.engine.createAsset<Texture2D>();
         t->setName("blank");
         d->map = Ref<Texture2D>(t);
       },
       "its map \"blank\" has no pixels to read"},
      {"a displace without a map", [](DeformScene& s) { s.add<PlicoDisplace>()->amount = 1; },
       "it has no map"},
      {"a noise of no scale", [](DeformScene& s) { s.add<PlicoNoise>()->Strength = Vector3(1); },
       "its Scale is not above 0"},
      {"a ripple of no wave length", [](DeformScene& s) { s.add<PlicoRipple>()->amp = 1; },
       "its wave length is not above 0"},
      {"a stretch to no length", [](DeformScene& s) { s.add<PlicoStretch>()->amount = -1; },
       "its amount is -1 or less"},
      {"a result past the largest float",
       [](DeformScene& s) { s.add<PlicoStretch>()->amount = 3e38f; },  // along x: 1e38 * 3e38
       "it produced a number that is not finite"},
      {"a morph target of the wrong size",
       [](DeformScene& s) {
         s.add<PlicoMorph>()->chanBank = {{"Smile", 100, {{1, 1, 1}}}};
       },
       "channel \"Smile\" has 1 target positions for 2 vertices"},
      {"a point cache frame of the wrong size",
       [](DeformScene& s) {
         auto* c = s.add<PlicoPointCache>();
         c->weight = 1;
         c->frames = {{{0, 0, 0}}};
       },
       "a frame holds 1 positions for 2 vertices"},
      {"a warp binding to an object without a warp",
       [](DeformScene& s) { s.add<PlicoWarpBind>()->SetTarget(s.engine.createObject("Nothing")); },
       "Nothing carries no space warp"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Two vertices, as the messages about wrong sizes expect. The x of 1e38 is finite itself but
    // overflows once the stretch row multiplies it by about 3e38, the largest float being about
    // 3.4e38.
    DeformScene s({{1e38f, 0, 0}, {0, 2, 0}}, &types);
    r.setup(s);
    for (int i = 0; i < 3; ++i) {
      s.engine.step(1.0f / 60);
      // Without this, later passes could return the kept result and never meet the bad input
      // again. The memory of what was already logged has to outlast the clearing.
      MeshDeformation::of(s.engine).clear();  // compute again: still one line
      EXPECT_TRUE(sameBits(s.vertices(), s.mesh->vertices()));
    }
    EXPECT_EQ(s.logged(r.message), 1)
        << "log: " << (s.engine.log.recent().empty() ? "" : s.engine.log.recent().back().text);
  }
}

TEST(DeformedMesh, AMeshWithoutVerticesIsReportedOnce) {
  DeformScene s({});
  s.add<PlicoBend>()->angle = 30;
  EXPECT_TRUE(s.vertices().empty());
  // Another deformer changes the inputs, so the next read has a fresh reason to report the empty
  // mesh, yet the line must not appear again.
  s.add<PlicoTwist>()->angle = 30;
  EXPECT_TRUE(s.vertices().empty());
  EXPECT_EQ(s.logged("Bar: its mesh has no vertices, so there is nothing to deform"), 1);
}

TEST(DeformedMesh, ABadDeformerLeavesTheOthersAtWork) {
  DeformScene s({{1, 0, 0}, {1, 2, 0}});
  auto* skew = s.add<PlicoSkew>();
  skew->amount = 1, skew->axis = PlicoAxis::Y;
  // Placed between the two skews, so the test covers a deformer that runs before the bad one and
  // one that runs after it.
  s.add<PlicoBend>()->angle = kNaN;
  auto* skew2 = s.add<PlicoSkew>();
  skew2->amount = 1, skew2->axis = PlicoAxis::Y;
  const std::vector<Vector3> v = s.vertices();
  EXPECT_TRUE(allFinite(v));
  // Each skew shifts the top, at the full height of 2, by its amount of 1, so x goes 1, 2, 3.
  // Stopping at the bend would give 2, and dropping the whole stack would give 1.
  EXPECT_NEAR(v[1].x, 3.0f, 1e-6f);  // both skews, the bend skipped
}

}  // namespace
}  // namespace swkit
