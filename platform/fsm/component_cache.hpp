#pragma once
// The component-bound action base: remembers the last object it saw and the component of kind T
// found on it, so every-frame steps look the component up only when the object changes.
//
// A derived action may also mark the cached component as confirmed: its own checks passed on a
// target that cannot change, so they give the same answer for as long as the component lives and
// nothing re-enters the action. `confirmed()` then tells in one table check whether the steady
// case holds. The confirmation and the cached component come first, right after the action
// header, so the frame loop reads one cache line for them.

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
    if (!o) return false;                                      // no live object: the cache stays as it is
    if (cachedObject_.is(o) && cachedComponent_) return true;  // the every-frame case
    return refresh(o);
  }
  /// The cached object and component (empty until the first update).
  const Ref<SceneObject>& cachedObject() const { return cachedObject_; }
  const Ref<T>& cachedComponent() const { return cachedComponent_; }

  /// The confirmed component while it is still the live cached one, else nullptr. The pointer is
  /// only handed out after the table says the cached reference names exactly that object.
  [[gnu::always_inline]] T* confirmed() const {
    T* c = confirmed_;
    // The generation check is enough: the slot keeps its generation while the same object lives
    // in it, and `c` was read from that slot when it was confirmed.
    return c && cachedComponent_.alive() ? c : nullptr;
  }
  /// Marks the live cached component as confirmed (see above).
  void confirm() { confirmed_ = cachedComponent_.get(); }
  /// Drops the confirmation: the next step runs every check again.
  void unconfirm() { confirmed_ = nullptr; }

private:
  /// The object changed or the component is gone: look it up again.
  [[gnu::noinline]] bool refresh(SceneObject* o) {
    unconfirm();
    if (!cachedComponent_ || !cachedObject_.is(o)) {
      cachedObject_ = Ref<SceneObject>(o);
      cachedComponent_ = Ref<T>(o->component<T>());
      if (!cachedComponent_)
        logWarning(std::string("Missing component: ") + T::kTypeName + " on: " + o->name());
    }
    return static_cast<bool>(cachedComponent_);
  }

  T* confirmed_ = nullptr;
  Ref<T> cachedComponent_;
  Ref<SceneObject> cachedObject_;
};

}  // namespace swkit
