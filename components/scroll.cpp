/*
 * Turns one scroll position into x coordinates for two bends and the object itself, every frame,
 * from a bend list filled once on the first update.
 */
#include "components/scroll.hpp"

#include "platform/engine/scene_object.hpp"

namespace swkit {

void Scroll::update() {
  if (!bendsLookedUp_) {
    for (PlicoBend* b : sceneObject().components<PlicoBend>()) bends.emplace_back(b);
    bendsLookedUp_ = true;
  }
  // The scroller drives a pair: with fewer than two bends it leaves everything as it is.
  if (bends.size() < 2) return;
  // With pos 3 and gap 0.5 the second bend's gizmo goes to x 2.5 and the first's to 3.5.
  if (PlicoBend* second = bends[1].get()) second->gizmoPos.x = pos - gap;
  if (PlicoBend* first = bends[0].get()) first->gizmoPos.x = pos + gap;
  Vector3 p = transform().position();
  transform().setPosition(Vector3(wpos.x + pos, p.y, p.z));
}

HomeReach Scroll::homeReach() {
  parent_ = Ref<SceneObject>(sceneObject().parent());
  HomeReach r;
  r.home = true;
  // Points at the member, because a local would be gone by the time the caller reads the list.
  if (parent_) r.reads = {&parent_, 1};
  return r;
}

void Scroll::describe(Describe<Scroll>& d) {
  d.category("Samples").description(
      "Slides two bend deformers and the object along x with one scroll position.");
  d.field("pos", &Scroll::pos).tooltip("Scroll position along x");
  d.field("gap", &Scroll::gap).tooltip("Half the distance between the two bends");
  d.field("wpos", &Scroll::wpos).tooltip("World anchor; only its x is used");
}

}  // namespace swkit
