#pragma once
// The component-bound action base: remembers the last object it saw and the component of kind T
// found on it, so every-frame steps look the component up only when the object changes.

#include <string>

#include "platform/engine/scene_object.hpp"
#include "platform/fsm/action.hpp"

namespace swkit {

template <class T>
class ComponentCache : public StateAction {
 public:
  /// Brings the cache up to date with object `o` and tells whether a live component of kind T is
  /// cached. Logs "Missing component: T on: name" whenever a look-up finds none.
  [[gnu::always_inline]] bool UpdateCache(SceneObject* o) {
    if (!o) return false;  // no live object: the cache stays as it is
    if (cachedObject_.is(o) && cachedComponent_) return true;  // the every-frame case
    return refresh(o);
  }
  /// The cached object and component (empty until the first update).
  const Ref<SceneObject>& cachedObject() const { return cachedObject_; }
  const Ref<T>& cachedComponent() const { return cachedComponent_; }

 private:
  /// The object changed or the component is gone: look it up again.
  [[gnu::noinline]] bool refresh(SceneObject* o) {
    if (!cachedComponent_ || !cachedObject_.is(o)) {
      cachedObject_ = Ref<SceneObject>(o);
      cachedComponent_ = Ref<T>(o->component<T>());
      if (!cachedComponent_) logWarning(std::string("Missing component: ") + T::kTypeName + " on: " + o->name());
    }
    return static_cast<bool>(cachedComponent_);
  }

  Ref<SceneObject> cachedObject_;
  Ref<T> cachedComponent_;
};

}  // namespace swkit
