#pragma once
// What the widget actions share: the look-up of a widget on a target, and their texts (the
// every-frame tooltip serves the text actions too).

#include "platform/engine/scene_object.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/slots.hpp"

namespace swkit::detail {

inline constexpr const char* kCategory = "Vellum";
inline constexpr const char* kEveryFrame = "When true, runs on every frame";

inline bool cleared(const OwnerDefault& t) { return t.mode == OwnerDefault::Mode::Cleared; }

/// The object that `target` names; nullptr for a cleared target or one that resolves to none.
inline SceneObject* targetOf(const StateAction& a, const OwnerDefault& target) {
  return cleared(target) ? nullptr : a.resolve(target);
}

/// The component W on the object that `target` names; nullptr for a cleared target, a target that
/// resolves to no object, or an object without one.
template <class W>
W* widgetOn(const StateAction& a, const OwnerDefault& target) {
  SceneObject* o = targetOf(a, target);
  return o ? o->component<W>() : nullptr;
}

/// The component W on the object a slot holds; nullptr for no object or an object without one.
template <class W>
W* widgetOn(const SceneObjectVar& v) {
  SceneObject* o = v.value().get();
  return o ? o->component<W>() : nullptr;
}

/// The same two look-ups for every-frame steps: `seen` remembers the answer for its object, so a
/// step that finds the same object as the last one walks no component list.
template <class W>
W* widgetOn(const StateAction& a, const OwnerDefault& target, ComponentOn<W>& seen) {
  return seen.get(targetOf(a, target));
}
template <class W>
W* widgetOn(const SceneObjectVar& v, ComponentOn<W>& seen) {
  return seen.get(v.value().get());
}

}  // namespace swkit::detail
