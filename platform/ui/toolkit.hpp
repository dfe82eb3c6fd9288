#pragma once
// The toolkit's operations on objects, and its registration.

#include "platform/engine/reflect.hpp"
#include "platform/engine/scene_object.hpp"

namespace swkit {

namespace ui {
/// The toolkit's set-active: switches the object itself; its descendants follow through the
/// hierarchy and keep their own flags. No object: nothing happens.
void setActive(SceneObject* o, bool active);

/// The component of type T on `o`, added first when the object has none (a component that
/// requires another calls this when it is created).
template <class T>
T& requireComponent(SceneObject& o) {
  if (T* t = o.component<T>()) return *t;
  return *o.addComponent<T>();
}
}  // namespace ui

/// Declares every toolkit component (widgets, font, UI root) in a type registry.
void registerUiToolkit(TypeRegistry& r);

}  // namespace swkit
