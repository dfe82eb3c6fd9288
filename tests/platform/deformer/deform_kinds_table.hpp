/*
 * Builds a table with one row per deformer kind, each a name and callbacks that work on the same
 * component. `add` puts the deformer into a DeformScene and returns it; `activate` and `disable`
 * then take that pointer, so `add` has to run first. Two templates make nearly all the rows: one
 * adds a modifier through the scene, the other puts a warp on an object of its own and binds it
 * with a PlicoWarpBind. The morph row is written out by hand.
 */
#pragma once
// Every deformer kind with a setting away from its neutral one: the deformer library's tests
// check neutral, disabled and active on it, and the picture test draws each kind with it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/deformer/animation_curve.hpp"
#include "platform/deformer/plico_bend.hpp"
#include "platform/deformer/plico_modifiers.hpp"
#include "platform/deformer/plico_morph.hpp"
#include "platform/deformer/plico_surface.hpp"
#include "platform/deformer/plico_warps.hpp"
#include "tests/platform/deformer/deform_test_support.hpp"

namespace swkit::test {

// The callbacks cast the Component* to the concrete class without a check, so pass only the
// pointer that the same row's `add` returned. They hold copies of what they capture and stay
// usable after the function that made them has returned.
struct Kind {
  std::string name;
  std::function<Component*(DeformScene&)> add;  ///< adds the kind at its neutral setting
  std::function<void(Component*)> activate;     ///< a setting that moves the grid (or its UVs)
  // Test it before calling: an empty std::function throws std::bad_function_call.
  std::function<void(Component*)> disable;      ///< nullptr for a kind without an enabled flag
};

// D has to derive from PlicoModifier, whose ModEnabled the disable callback clears. `extra` runs
// once, inside `add`, and supplies what the kind needs besides numbers, such as a shape or a
// texture; it must leave the mesh unmoved, or the row would no longer start neutral. `on` does the
// moving later.
template <class D>
Kind modifier(std::function<void(D&)> on, std::function<void(DeformScene&, D&)> extra = nullptr) {
  return {D::kTypeName,
          [extra](DeformScene& s) -> Component* {
            D* d = s.add<D>();
            if (extra) extra(s, *d);
            return d;
          },
          [on](Component* c) { on(*static_cast<D*>(c)); },
          [](Component* c) { static_cast<PlicoModifier*>(c)->ModEnabled = false; }};
}

/// A warp on its own object "Field" at (0, 1, 0) with a field of 1 x 2 x 1, bound to the bar.
template <class W>
Kind warp(std::function<void(W&)> on) {
  return {W::kTypeName,
          [](DeformScene& s) -> Component* {
            SceneObject* field = s.engine.createObject("Field");
            field->transform.localPosition = Vector3(0, 1, 0);
            W* w = field->addComponent<W>();
            w->Width = 1;
            w->Height = 2;
            w->Length = 1;
            // The bind goes on through the scene, but the warp is what `add` returns. `activate`
            // and `disable` therefore change the warp, while the bind stays enabled throughout.
            s.add<PlicoWarpBind>()->SetTarget(field);
            return w;
          },
          [on](Component* c) { on(*static_cast<W*>(c)); },
          [](Component* c) { static_cast<PlicoWarp*>(c)->Enabled = false; }};
}

// Puts a single spline through the points a and b on a new object. The path rows below look this
// object up as the last root, so it matters that it is created here and not reused.
inline PlicoShape* lineShape(DeformScene& s, Vector3 a, Vector3 b) {
  PlicoShape* sh = s.engine.createObject("Shape")->addComponent<PlicoShape>();
  sh->splines.push_back({{a, b}, false});
  return sh;
}

// With all four pixels white, the value read from the map does not depend on the mesh's UVs.
inline Texture2D* whiteMap(DeformScene& s) {
  Texture2D* t = s.engine.createAsset<Texture2D>(2, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) t->setPixel(x, y, Color{1, 1, 1, 1});
  return t;
}

// Makes new rows on each call; nothing is added to a scene until a row's `add` runs. A new kind
// has to be entered here by hand. The class is named as the template argument because it cannot be
// deduced from a lambda, and the `auto&` parameters take their type from it.
inline std::vector<Kind> allKinds() {
  std::vector<Kind> k;
  k.push_back(modifier<PlicoBend>([](auto& d) { d.angle = 45, d.axis = PlicoAxis::Y; }));
  k.push_back(modifier<PlicoTwist>([](auto& d) { d.angle = 90, d.axis = PlicoAxis::Y; }));
  k.push_back(modifier<PlicoTaper>([](auto& d) { d.amount = 0.5f, d.axis = PlicoAxis::Y; }));
  k.push_back(modifier<PlicoSkew>([](auto& d) { d.amount = 0.5f, d.axis = PlicoAxis::Y; }));
  k.push_back(modifier<PlicoStretch>([](auto& d) { d.amount = 0.5f, d.axis = PlicoAxis::Y; }));
  k.push_back(modifier<PlicoSqueeze>([](auto& d) { d.amount = 0.5f, d.axis = PlicoAxis::Y; }));
  k.push_back(modifier<PlicoRadialSkew>([](auto& d) { d.angle = 30, d.axis = PlicoAxis::Y; }));
  k.push_back(modifier<PlicoCylindrify>([](auto& d) { d.Percent = 50, d.axis = PlicoAxis::Y; }));
  k.push_back(modifier<PlicoSpherify>([](auto& d) { d.percent = 50; }));
  k.push_back(modifier<PlicoBubble>([](auto& d) { d.radius = 0.2f; }));
  k.push_back(modifier<PlicoBulge>([](auto& d) { d.Amount = Vector3(0.5f); }));
  k.push_back(modifier<PlicoGlobe>([](auto& d) { d.radius = 2, d.axis = PlicoAxis::Y; }));
  k.push_back(modifier<PlicoHump>(
      [](auto& d) { d.amount = 0.2f, d.cycles = 1, d.phase = 90, d.axis = PlicoAxis::Y; }));
  k.push_back(modifier<PlicoMelt>([](auto& d) { d.Amount = 50, d.axis = PlicoAxis::Y; }));
  k.push_back(modifier<PlicoCrumple>([](auto& d) { d.scale = 0.1f, d.phase = 0.37f; }));
  k.push_back(modifier<PlicoPush>([](auto& d) { d.amount = 0.1f; }));
  k.push_back(modifier<PlicoNoise>([](auto& d) { d.Scale = 1, d.Phase = 0.3f, d.Strength = Vector3(0.1f); }));
  k.push_back(modifier<PlicoVertNoise>([](auto& d) { d.Scale = 1, d.Phase = 0.3f, d.Strength = 0.1f; }));
  k.push_back(modifier<PlicoSinusCurve>([](auto& d) { d.scale = 0.2f, d.phase = 90; }));
  k.push_back(modifier<PlicoRipple>([](auto& d) { d.amp = 0.2f, d.wave = 1.5f; }));
  k.push_back(modifier<PlicoWave>([](auto& d) { d.amp = 0.2f, d.wave = 1.5f; }));
  k.push_back(modifier<PlicoWaving>([](auto& d) { d.amp = 0.2f, d.wave = 1.5f; }));
  k.push_back(modifier<PlicoTreeBend>([](auto& d) { d.fBendScale = 0.1f, d.WindSpeed = 2; }));
  k.push_back(modifier<PlicoPageFlip>([](auto& d) { d.turn = 0.5f; }));
  // The line is in place from `add` on, running parallel to X at height 1 from x = -5 to 5. The
  // row is neutral until `activate` gives it a force.
  k.push_back(modifier<PlicoAttractorShape>([](auto& d) { d.force = 0.5f, d.distance = 1; },
                                            [](DeformScene& s, auto& d) {
                                              d.shape = Ref<PlicoShape>(lineShape(s, {-5, 1, 0}, {5, 1, 0}));
                                            }));
  k.push_back(modifier<PlicoConformMod>(
      [](auto& d) { d.conformAmount = 1, d.raydist = 10, d.axis = PlicoAxis::Y; },
      [](DeformScene& s, auto& d) {
        SceneObject* floor = s.engine.createObject("Floor");
        floor->transform.localPosition = Vector3(0, -1, 0);
        // A square of 10 x 10, placed at y = -1 by its object. Its triangles 0 1 2 and 0 2 3 share
        // the diagonal from 0 to 2. For the first one the cross product of the edges from vertex 0
        // is (0, 100, 0), so the face points up; the reverse order would turn it down.
        Mesh* m = s.showMesh(*floor, {{-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5}});
        m->setTriangles({0, 1, 2, 0, 2, 3});
        d.target = Ref<SceneObject>(floor);
      }));
  k.push_back(modifier<PlicoCurveDeform>(
      [](auto& d) { d.MaxDeviation = 0.5f, d.axis = PlicoAxis::Y; },
      [](DeformScene&, auto& d) {
        // Two keys with tangents of 1 on a line of slope 1 give the line itself, so the curve
        // returns its input: 0.25 for 0.25.
        d.defCurve = std::make_shared<AnimationCurve>(std::vector<Keyframe>{{0, 0, 1, 1}, {1, 1, 1, 1}});
      }));
  k.push_back(modifier<PlicoDisplace>([](auto& d) { d.amount = 0.1f; },
                                      [](DeformScene& s, auto& d) { d.map = Ref<Texture2D>(whiteMap(s)); }));
  k.push_back(
      modifier<PlicoDisplaceLimits>([](auto& d) { d.amount = 0.1f, d.size = Vector3(10); },
                                    [](DeformScene& s, auto& d) { d.map = Ref<Texture2D>(whiteMap(s)); }));
  // The path kinds have no neutral setting: without their path they leave the mesh as it was.
  k.push_back(modifier<PlicoPathDeform>(
      [](auto& d) { d.path = Ref<PlicoShape>(d.engine().roots().back()->template component<PlicoShape>()); },
      [](DeformScene& s, auto&) {
        lineShape(s, {0, 0, 0}, {10, 0, 0});
      }));
  k.push_back(modifier<PlicoWorldPathDeform>(
      [](auto& d) { d.path = Ref<PlicoShape>(d.engine().roots().back()->template component<PlicoShape>()); },
      [](DeformScene& s, auto&) {
        lineShape(s, {0, 0, 0}, {10, 0, 0});
      }));
  k.push_back(modifier<PlicoPointCache>([](auto& d) { d.weight = 1; },
                                        [](DeformScene& s, auto& d) {
                                          // A copy of the mesh's vertices, each raised by 1,
                                          // becomes the only frame. It keeps the mesh's vertex
                                          // count and order, and the mesh itself is not touched.
                                          std::vector<Vector3> up = s.mesh->vertices();
                                          for (Vector3& v : up) v.y += 1;
                                          d.frames = {up};
                                        }));
  k.push_back(modifier<PlicoUVAdjust>([](auto& d) { d.spiral = 10; }));
  k.push_back(modifier<PlicoUVTiles>([](auto& d) { d.TileWidth = 2, d.TileHeight = 2; }));
  k.push_back(warp<PlicoBendWarp>([](auto& w) { w.angle = 45, w.axis = PlicoAxis::Y; }));
  k.push_back(warp<PlicoBubbleWarp>([](auto& w) { w.radius = 0.2f; }));
  k.push_back(warp<PlicoCylindrifyWarp>([](auto& w) { w.Percent = 50, w.axis = PlicoAxis::Y; }));
  k.push_back(warp<PlicoGlobeWarp>([](auto& w) { w.radius = 2, w.axis = PlicoAxis::Y; }));
  k.push_back(warp<PlicoHumpWarp>(
      [](auto& w) { w.amount = 0.2f, w.cycles = 1, w.phase = 90, w.axis = PlicoAxis::Y; }));
  k.push_back(warp<PlicoMeltWarp>([](auto& w) { w.Amount = 50, w.axis = PlicoAxis::Y; }));
  k.push_back(warp<PlicoNoiseWarp>([](auto& w) { w.Scale = 1, w.Phase = 0.3f, w.Strength = Vector3(0.1f); }));
  k.push_back(warp<PlicoRippleWarp>([](auto& w) { w.amp = 0.2f, w.wave = 1.5f; }));
  k.push_back(warp<PlicoSinusCurveWarp>([](auto& w) { w.scale = 0.2f, w.phase = 90; }));
  k.push_back(warp<PlicoSkewWarp>([](auto& w) { w.amount = 0.5f, w.axis = PlicoAxis::Y; }));
  k.push_back(warp<PlicoSqueezeWarp>([](auto& w) { w.amount = 0.5f, w.axis = PlicoAxis::Y; }));
  k.push_back(warp<PlicoStretchWarp>([](auto& w) { w.amount = 0.5f, w.axis = PlicoAxis::Y; }));
  k.push_back(warp<PlicoTaperWarp>([](auto& w) { w.amount = 0.5f, w.axis = PlicoAxis::Y; }));
  k.push_back(warp<PlicoTwistWarp>([](auto& w) { w.angle = 90, w.axis = PlicoAxis::Y; }));
  k.push_back(warp<PlicoWaveWarp>([](auto& w) { w.amp = 0.2f, w.wave = 1.5f; }));
  k.push_back(warp<PlicoWavingWarp>([](auto& w) { w.amp = 0.2f, w.wave = 1.5f; }));
  k.push_back(warp<PlicoZStretchWarp>([](auto& w) { w.amount = 0.5f, w.axis = PlicoAxis::Y; }));
  // The binding alone: bound to nothing it is neutral; bound to a bend warp it bends.
  k.push_back(modifier<PlicoWarpBind>([](auto& b) {
    SceneObject* field = b.engine().createObject("Field");
    auto* w = field->template addComponent<PlicoBendWarp>();
    w->Height = 2, w->angle = 45, w->axis = PlicoAxis::Y;
    b.SetTarget(field);
  }));
  // Written out because modifier() would supply a disable callback that casts to PlicoModifier;
  // this row passes nullptr instead.
  k.push_back({PlicoMorph::kTypeName,
               [](DeformScene& s) -> Component* {
                 auto* m = s.add<PlicoMorph>();
                 std::vector<Vector3> t = s.mesh->vertices();
                 for (Vector3& v : t) v.x += 1;
                 // Wide has a target with each vertex moved by 1 along X but stands at 0 percent.
                 // Empty stands at 50 percent but has no target vertices, so the neutral state
                 // also covers a weighted channel with nothing to blend. `activate` reaches Wide
                 // by index 0, so it has to stay first.
                 m->chanBank = {{"Wide", 0, t}, {"Empty", 50, {}}};
                 return m;
               },
               [](Component* c) { static_cast<PlicoMorph*>(c)->chanBank[0].Percent = 50; }, nullptr});
  return k;
}

}  // namespace swkit::test
