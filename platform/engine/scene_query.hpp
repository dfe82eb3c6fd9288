#pragma once
// Walks over the scene without building lists, for lookups that run on every frame (tags, the main
// camera). The order is the engine's scene order: roots in order, each object before its children.

#include <string_view>
#include <vector>

#include "platform/engine/engine.hpp"

namespace swkit {

namespace detail {
template <class F>
bool walkActive(SceneObject* o, F& f) {
  // An inactive or dying object hides its whole subtree.
  if (!o->ownActive() || o->destroying()) return false;
  if (f(*o)) return true;
  for (SceneObject* c : o->children())
    if (walkActive(c, f)) return true;
  return false;
}
}  // namespace detail

/// Calls `f(SceneObject&)` for every active object in scene order until it returns true; returns
/// whether it stopped early. Allocates nothing.
template <class F>
bool forEachActiveObject(const Engine& engine, F&& f) {
  for (SceneObject* r : engine.roots())
    if (detail::walkActive(r, f)) return true;
  return false;
}

/// Refills `out` with every active object carrying `tag`, in scene order. Reuses the list's
/// storage, so once it has grown to the largest result it allocates nothing.
template <class R>
void findAllWithTag(const Engine& engine, std::string_view tag, std::vector<R>& out) {
  out.clear();
  forEachActiveObject(engine, [&](SceneObject& o) {
    if (o.tag == tag) out.emplace_back(&o);
    return false;
  });
}

}  // namespace swkit
