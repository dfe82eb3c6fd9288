// Every deformer kind: at its neutral setting and disabled it leaves the mesh bit for bit as it
// was; a setting away from neutral moves it. Then a table of cases per kind against values worked
// out by hand from the formulas of docs/deformers.md, region limits, the gizmo frame and
// component order.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "platform/deformer/animation_curve.hpp"
#include "platform/deformer/plico_bend.hpp"
#include "platform/deformer/plico_modifiers.hpp"
#include "platform/deformer/plico_morph.hpp"
#include "platform/deformer/plico_surface.hpp"
#include "platform/deformer/plico_warps.hpp"
#include "tests/platform/deformer/deform_kinds_table.hpp"
#include "tests/platform/deformer/deform_test_support.hpp"

namespace swkit {
namespace {

using test::DeformScene;
using test::lineShape;
using test::sameBits;
using test::whiteMap;

// ---- neutral, disabled, active --------------------------------------------------------------------

using test::allKinds;
using test::Kind;

TEST(DeformerKinds, NeutralAndDisabledLeaveTheMeshBitForBit) {
  const std::vector<Kind> kinds = allKinds();
  EXPECT_EQ(kinds.size(), 53u);  // 52 kinds and the morph
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    DeformScene s(test::gridBar());
    const std::vector<Vector3> v0 = s.mesh->vertices();
    const std::vector<Vector2> uv0 = s.mesh->uv();
    Component* c = k.add(s);
    EXPECT_TRUE(sameBits(s.read().vertices, v0));
    EXPECT_TRUE(sameBits(s.read().uv, uv0));

    k.activate(c);
    const DeformedMesh& on = s.read();
    EXPECT_FALSE(sameBits(on.vertices, v0) && sameBits(on.uv, uv0)) << "the active setting moves nothing";
    for (const Vector3& v : on.vertices)
      ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));

    if (k.disable) {
      k.disable(c);
      EXPECT_TRUE(sameBits(s.read().vertices, v0));
      EXPECT_TRUE(sameBits(s.read().uv, uv0));
    }
  }
}

// ---- values worked out by hand --------------------------------------------------------------------

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kR = 4 / kPi;  // radius of a quarter bend of a bar 2 long

struct Case {
  std::string what;
  std::vector<Vector3> in;
  std::function<void(DeformScene&)> setup;
  std::vector<Vector3> out;
};

template <class D>
std::function<void(DeformScene&)> with(std::function<void(D&)> set) {
  return [set](DeformScene& s) { set(*s.add<D>()); };
}

std::vector<Case> handCases() {
  const std::vector<Vector3> bar2{{0, 0, 0}, {0, 2, 0}};
  return {
      // A quarter bend of a bar of length L = 2 along y: radius R = L / (pi / 2); the top goes to
      // (R (1 - cos 90), R sin 90) = (R, R).
      {"bend: quarter of a bar",
       bar2,
       with<PlicoBend>([](auto& d) { d.angle = 90, d.axis = PlicoAxis::Y; }),
       {{0, 0, 0}, {kR, kR, 0}}},
      {"bend: towards z (dir 90)",
       bar2,
       with<PlicoBend>([](auto& d) { d.angle = 90, d.dir = 90, d.axis = PlicoAxis::Y; }),
       {{0, 0, 0}, {0, kR, kR}}},
      // Region [0, 2] of a bar 4 long: the region bends a quarter; the rest runs on straight
      // along the end's tangent (1, 0): (R + 2, R).
      {"bend: region",
       {{0, 0, 0}, {0, 2, 0}, {0, 4, 0}},
       with<PlicoBend>([](auto& d) { d.angle = 90, d.axis = PlicoAxis::Y, d.doRegion = true, d.to = 2; }),
       {{0, 0, 0}, {kR, kR, 0}, {kR + 2, kR, 0}}},
      // A half twist: the top turns 180 degrees, x to -x; a quarter takes x to z.
      {"twist: half",
       {{1, 0, 0}, {1, 2, 0}},
       with<PlicoTwist>([](auto& d) { d.angle = 180, d.axis = PlicoAxis::Y; }),
       {{1, 0, 0}, {-1, 2, 0}}},
      {"twist: quarter",
       {{1, 0, 0}, {1, 2, 0}},
       with<PlicoTwist>([](auto& d) { d.angle = 90, d.axis = PlicoAxis::Y; }),
       {{1, 0, 0}, {0, 2, 1}}},
      {"twist: region [0, 1] holds the top at the region's angle",
       {{1, 0, 0}, {1, 2, 0}},
       with<PlicoTwist>([](auto& d) { d.angle = 90, d.axis = PlicoAxis::Y, d.doRegion = true, d.to = 1; }),
       {{1, 0, 0}, {0, 2, 1}}},
      // A taper at the top: scale 1 + amount t, t = y / 2.
      {"taper: top doubled",
       {{1, 0, 0}, {1, 2, 0}, {1, 1, 1}},
       with<PlicoTaper>([](auto& d) { d.amount = 1, d.axis = PlicoAxis::Y, d.EAxis = PlicoEffectAxis::XY; }),
       {{1, 0, 0}, {2, 2, 0}, {1.5f, 1, 1.5f}}},
      {"taper: first other axis only",
       {{1, 0, 0}, {1, 2, 0}, {1, 1, 1}},
       with<PlicoTaper>([](auto& d) { d.amount = 1, d.axis = PlicoAxis::Y; }),
       {{1, 0, 0}, {2, 2, 0}, {1.5f, 1, 1}}},
      {"skew",
       {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}},
       with<PlicoSkew>([](auto& d) { d.amount = 0.5f, d.axis = PlicoAxis::Y; }),
       {{0, 0, 0}, {0.25f, 1, 0}, {0.5f, 2, 0}}},
      // Stretch by 1 + 3 = 4 along y; the cross-section by 1 / sqrt(4).
      {"stretch keeps the volume",
       {{1, 0, 0}, {1, 2, 0}},
       with<PlicoStretch>([](auto& d) { d.amount = 3, d.axis = PlicoAxis::Y; }),
       {{0.5f, 0, 0}, {0.5f, 8, 0}}},
      // Radial squeeze 1 + 1 at w = 0, fading to 1 at |w| = 2.
      {"squeeze: radial",
       {{1, 0, 0}, {1, 2, 0}},
       with<PlicoSqueeze>([](auto& d) { d.radialamount = 1, d.axis = PlicoAxis::Y; }),
       {{2, 0, 0}, {1, 2, 0}}},
      // Axial squeeze 1 + 1 on the centre line (rho = 0), 1 at the rim.
      {"squeeze: axial",
       {{0, 2, 0}, {1, 0, 0}},
       with<PlicoSqueeze>([](auto& d) { d.amount = 1, d.axis = PlicoAxis::Y; }),
       {{0, 4, 0}, {1, 0, 0}}},
      {"radial skew 45: up by the distance from the axis",
       {{1, 0, 0}, {0, 0, 2}},
       with<PlicoRadialSkew>([](auto& d) { d.angle = 45, d.axis = PlicoAxis::Y, d.biaxial = true; }),
       {{1, 1, 0}, {0, 2, 2}}},
      {"cylindrify 100%: onto the farthest radius",
       {{1, 0, 0}, {0, 0, 0.5f}},
       with<PlicoCylindrify>([](auto& d) { d.Percent = 100, d.axis = PlicoAxis::Y; }),
       {{1, 0, 0}, {0, 0, 1}}},
      {"spherify 100%",
       {{2, 0, 0}, {0, 1, 0}},
       with<PlicoSpherify>([](auto& d) { d.percent = 100; }),
       {{2, 0, 0}, {0, 2, 0}}},
      {"bubble: out by the radius",
       {{1, 0, 0}, {0, 0, 0}},
       with<PlicoBubble>([](auto& d) { d.radius = 1; }),
       {{2, 0, 0}, {0, 0, 0}}},
      {"bulge: x doubled",
       {{1, 0, 0}, {0, 1, 0}},
       with<PlicoBulge>([](auto& d) { d.Amount = Vector3(1, 0, 0); }),
       {{2, 0, 0}, {0, 1, 0}}},
      // A globe of radius 4 / pi wraps a bar 2 long by a quarter turn, like the quarter bend.
      {"globe: wrap of radius R",
       bar2,
       with<PlicoGlobe>([](auto& d) { d.radius = kR, d.axis = PlicoAxis::Y; }),
       {{0, 0, 0}, {kR, kR, 0}}},
      {"hump: one cycle across x, phase 90",
       {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}},
       with<PlicoHump>([](auto& d) { d.amount = 1, d.cycles = 1, d.phase = 90, d.axis = PlicoAxis::Y; }),
       {{0, 1, 0}, {0.5f, -1, 0}, {1, 1, 0}}},
      // Plastic (solidity 1) fully melted: heights halved; spread 100% doubles the floor.
      {"melt",
       {{1, 0, 0}, {0, 2, 0}},
       with<PlicoMelt>([](auto& d) { d.Amount = 100, d.Spread = 100, d.axis = PlicoAxis::Y; }),
       {{2, 0, 0}, {0, 1, 0}}},
      {"crumple: the noise is 0 on its lattice",
       {{0.1f, 0.2f, 0.3f}, {0, 0, 0}},
       with<PlicoCrumple>([](auto& d) { d.scale = 0.1f; }),
       {{0.1f, 0.2f, 0.3f}, {0, 0, 0}}},
      {"push away from the centre",
       {{2, 0, 0}, {0, -1, 0}},
       with<PlicoPush>([](auto& d) { d.amount = 0.5f, d.method = PlicoNormType::Vertices; }),
       {{2.5f, 0, 0}, {0, -1.5f, 0}}},
      {"noise: 0 on its lattice",
       {{1, 2, 3}, {-1, 0, 1}},
       with<PlicoNoise>([](auto& d) { d.Scale = 1, d.Strength = Vector3(1); }),
       {{1, 2, 3}, {-1, 0, 1}}},
      {"sine curve over the width, phase 90",
       {{0, 0, 0}, {0.5f, 0, 0}, {1, 0, 0}},
       with<PlicoSinusCurve>([](auto& d) { d.scale = 1, d.phase = 90; }),
       {{0, 1, 0}, {0.5f, -1, 0}, {1, 1, 0}}},
      {"ripple: rings 4 apart",
       {{1, 0, 0}, {3, 0, 0}, {0, 0, 2}},
       with<PlicoRipple>([](auto& d) { d.amp = 1, d.amp2 = 1, d.wave = 4; }),
       {{1, 1, 0}, {3, -1, 0}, {0, 0, 2}}},
      {"wave along x, length 4",
       {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}},
       with<PlicoWave>([](auto& d) { d.amp = 1, d.amp2 = 1, d.wave = 4; }),
       {{0, 0, 0}, {1, 1, 0}, {3, -1, 0}}},
      // Waving along x from the fixed edge: z += amp (s / 4) sin(2 pi s / 4).
      {"waving",
       {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 0}},
       with<PlicoWaving>([](auto& d) { d.amp = 1, d.wave = 4; }),
       {{0, 0, 0}, {1, 0, 0.25f}, {3, 0, -0.75f}, {4, 0, 0}}},
      {"tree bend: sway 1 x 2 at the top, a quarter of it half way",
       {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}},
       with<PlicoTreeBend>([](auto& d) { d.fBendScale = 1, d.WindSpeed = 2; }),
       {{0, 0, 0}, {0.5f, 1, 0}, {2, 2, 0}}},
      {"page flip half way: a right angle about the spine",
       {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}},
       with<PlicoPageFlip>([](auto& d) { d.turn = 0.5f; }),
       {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}}},
      {"attractor: half way at half the reach",
       {{0, 0, 0}, {0, 5, 0}},
       [](DeformScene& s) {
         auto* a = s.add<PlicoAttractorShape>();
         a->shape = Ref<PlicoShape>(lineShape(s, {-5, 1, 0}, {5, 1, 0}));
         a->distance = 2, a->force = 1;
       },
       {{0, 0.5f, 0}, {0, 5, 0}}},
      {"conform onto a floor at y = -1, 0.25 above it",
       {{0, 0, 0}, {3, 2, 0}},
       [](DeformScene& s) {
         SceneObject* floor = s.engine.createObject("Floor");
         floor->transform.localPosition = Vector3(0, -1, 0);
         s.showMesh(*floor, {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}})
             ->setTriangles({0, 1, 2, 0, 2, 3});
         auto* c = s.add<PlicoConformMod>();
         c->target = Ref<SceneObject>(floor);
         c->conformAmount = 1, c->raydist = 10, c->offset = 0.25f, c->axis = PlicoAxis::Y;
       },
       {{0, -0.75f, 0}, {3, -0.75f, 0}}},
      {"curve deform: a straight curve",
       {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}},
       [](DeformScene& s) {
         auto* c = s.add<PlicoCurveDeform>();
         c->defCurve = std::make_shared<AnimationCurve>(std::vector<Keyframe>{{0, 0, 1, 1}, {1, 1, 1, 1}});
         c->MaxDeviation = 2, c->axis = PlicoAxis::Y;
       },
       {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}}},
      {"displace: a white map pushes out by the amount",
       {{2, 0, 0}},
       [](DeformScene& s) {
         auto* d = s.add<PlicoDisplace>();
         d->map = Ref<Texture2D>(whiteMap(s));
         d->amount = 0.5f, d->vertical = 1;
       },
       {{2.5f, 1, 0}}},
      {"displace limits: only inside the box",
       {{2, 0, 0}, {0.25f, 0, 0}},
       [](DeformScene& s) {
         auto* d = s.add<PlicoDisplaceLimits>();
         d->map = Ref<Texture2D>(whiteMap(s));
         d->amount = 0.5f, d->size = Vector3(1);
       },
       {{2, 0, 0}, {0.75f, 0, 0}}},
      // Lay y along a straight path on x: the side of the path is -z, its up +y.
      {"path deform: along x from half way",
       {{0, 0, 0}, {0, 2, 0}, {0.5f, 0, 0}},
       [](DeformScene& s) {
         auto* p = s.add<PlicoPathDeform>();
         p->path = Ref<PlicoShape>(lineShape(s, {0, 0, 0}, {10, 0, 0}));
         p->axis = PlicoAxis::Y, p->percent = 50;
       },
       {{5, 0, 0}, {7, 0, 0}, {5, 0, -0.5f}}},
      {"point cache: half way between two frames",
       {{0, 0, 0}, {1, 0, 0}},
       [](DeformScene& s) {
         auto* c = s.add<PlicoPointCache>();
         c->frames = {{{0, 0, 0}, {1, 0, 0}}, {{0, 2, 0}, {1, 2, 0}}};
         c->maxtime = 1, c->time = 1.5f, c->weight = 1;  // looped: 0.5
       },
       {{0, 1, 0}, {1, 1, 0}}},
      {"morph: half way to its target",
       {{0, 0, 0}, {0, 1, 0}},
       [](DeformScene& s) {
         s.add<PlicoMorph>()->chanBank = {{"Wide", 50, {{2, 0, 0}, {2, 1, 0}}}};
       },
       {{1, 0, 0}, {1, 1, 0}}},
      // Gizmo scale 2: the skew works in a frame half the size, so its shift doubles back out.
      {"skew in a scaled gizmo",
       {{0, 0, 0}, {0, 2, 0}},
       [](DeformScene& s) {
         auto* d = s.add<PlicoSkew>();
         d->amount = 0.5f, d->axis = PlicoAxis::Y, d->gizmoScale = Vector3(2);
       },
       {{0, 0, 0}, {1, 2, 0}}},
      // Gizmo moved to y = 1: the bend starts there (the part below bends the other way).
      {"bend about a moved gizmo",
       {{0, 1, 0}, {0, 3, 0}},
       [](DeformScene& s) {
         auto* d = s.add<PlicoBend>();
         d->angle = 90, d->axis = PlicoAxis::Y, d->gizmoPos = Vector3(0, 1, 0);
       },
       {{0, 1, 0}, {kR, 1 + kR, 0}}},
      // Component order: taper then skew, and skew then taper.
      {"taper, then skew",
       {{1, 0, 0}, {1, 2, 0}},
       [](DeformScene& s) {
         auto* t = s.add<PlicoTaper>();
         t->amount = 1, t->axis = PlicoAxis::Y, t->EAxis = PlicoEffectAxis::XY;
         auto* k = s.add<PlicoSkew>();
         k->amount = 0.5f, k->axis = PlicoAxis::Y;
       },
       {{1, 0, 0}, {2.5f, 2, 0}}},
      {"skew, then taper",
       {{1, 0, 0}, {1, 2, 0}},
       [](DeformScene& s) {
         auto* k = s.add<PlicoSkew>();
         k->amount = 0.5f, k->axis = PlicoAxis::Y;
         auto* t = s.add<PlicoTaper>();
         t->amount = 1, t->axis = PlicoAxis::Y, t->EAxis = PlicoEffectAxis::XY;
       },
       {{1, 0, 0}, {3, 2, 0}}},
  };
}

TEST(DeformerKinds, CasesWorkedOutByHand) {
  for (const Case& c : handCases()) {
    SCOPED_TRACE(c.what);
    DeformScene s(c.in);
    c.setup(s);
    const std::vector<Vector3> got = s.vertices();
    ASSERT_EQ(got.size(), c.out.size());
    for (size_t i = 0; i < got.size(); ++i)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[i][k], c.out[i][k], 1e-5f) << "vertex " << i << " axis " << k;
  }
}

TEST(DeformerKinds, UVKindsMoveTheUVsOnly) {
  DeformScene s({{0, 0, 0}, {1, 1, 0}});  // UVs (0, 0) and (1, 1)
  auto* tiles = s.add<PlicoUVTiles>();
  tiles->TileWidth = 2, tiles->TileHeight = 2, tiles->Frame = 1;  // top right tile
  EXPECT_EQ(s.read().uv, (std::vector<Vector2>{{0.5f, 0.5f}, {1, 1}}));
  EXPECT_TRUE(sameBits(s.read().vertices, s.mesh->vertices()));

  DeformScene r({{1, 0.5f, 0}});
  auto* adjust = r.add<PlicoUVAdjust>();
  adjust->animate = true, adjust->rotspeed = 90;
  r.engine.time.elapsed = 1;  // a quarter turn about (0.5, 0.5): (1, 0.5) to (0.5, 1)
  EXPECT_NEAR(r.read().uv[0].x, 0.5f, 1e-6f);
  EXPECT_NEAR(r.read().uv[0].y, 1.0f, 1e-6f);
}

TEST(DeformerKinds, WarpsWorkInWorldSpaceWithTheirDecay) {
  // A skew warp 2 high at the origin moves (0, 1, 0) by amount * t = 1 * 0.5; a decay of ln 2
  // per metre halves that at a distance of 1 from the warp; the binding's decay adds to it.
  struct Row {
    float warpDecay, bindDecay, dx;
  };
  for (const Row& r : {Row{0, 0, 0.5f}, Row{std::log(2.0f), 0, 0.25f}, Row{0, std::log(2.0f), 0.25f},
                       Row{std::log(2.0f), std::log(2.0f), 0.125f}}) {
    DeformScene s({{0, 1, 0}});
    SceneObject* field = s.engine.createObject("Field");
    auto* w = field->addComponent<PlicoSkewWarp>();
    w->Height = 2, w->amount = 1, w->axis = PlicoAxis::Y, w->Decay = r.warpDecay;
    auto* b = s.add<PlicoWarpBind>();
    b->SetTarget(field);
    b->decay = r.bindDecay;
    EXPECT_NEAR(s.vertices()[0].x, r.dx, 1e-6f);
  }
  // The same warp moved up by 1 (with the mesh object moved along) leaves the result alone;
  // the warp moved alone changes it: the mesh's point now sits at the warp's origin.
  DeformScene s({{0, 1, 0}});
  SceneObject* field = s.engine.createObject("Field");
  auto* w = field->addComponent<PlicoSkewWarp>();
  w->Height = 2, w->amount = 1, w->axis = PlicoAxis::Y;
  s.add<PlicoWarpBind>()->SetTarget(field);
  EXPECT_NEAR(s.vertices()[0].x, 0.5f, 1e-6f);
  field->transform.localPosition = s.bar->transform.localPosition = Vector3(3, 1, 0);
  EXPECT_NEAR(s.vertices()[0].x, 0.5f, 1e-6f);
  field->transform.localPosition = Vector3(3, 2, 0);
  EXPECT_NEAR(s.vertices()[0].x, 0.0f, 1e-6f);
}

}  // namespace
}  // namespace swkit
