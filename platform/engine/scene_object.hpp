#pragma once
// Scene objects and their transforms.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"

namespace swkit {

/// Position, rotation and scale of a scene object relative to its parent.
class Transform {
public:
  explicit Transform(SceneObject& owner) : owner_(owner) {}

  Vector3 localPosition{0};
  Quaternion localRotation = identityQuaternion();
  Vector3 localScale{1};

  SceneObject& sceneObject() const { return owner_; }
  Transform* parent() const;

  Vector3 position() const;
  void setPosition(Vector3 world);
  Quaternion rotation() const;
  void setRotation(Quaternion world);
  /// Euler angles in degrees (z, then x, then y), world and local.
  Vector3 eulerDegrees() const { return eulerFromQuaternion(rotation()); }
  void setEulerDegrees(Vector3 deg) { setRotation(quaternionFromEuler(deg)); }
  Vector3 localEulerDegrees() const { return eulerFromQuaternion(localRotation); }
  void setLocalEulerDegrees(Vector3 deg) { localRotation = quaternionFromEuler(deg); }
  /// Product of the scales up the hierarchy (ignores skew).
  Vector3 worldScale() const;

  Vector3 right() const { return rotation() * Vector3(1, 0, 0); }
  Vector3 up() const { return rotation() * Vector3(0, 1, 0); }
  Vector3 forward() const { return rotation() * Vector3(0, 0, 1); }

  /// Point from local to world space and back.
  Vector3 pointToWorld(Vector3 local) const;
  Vector3 pointToLocal(Vector3 world) const;
  Vector3 directionToWorld(Vector3 local) const { return rotation() * local; }

  /// Rotates about `axis` (world) through `point` by `degrees`, moving the position too.
  void orbit(Vector3 point, Vector3 axis, float degrees);
  /// Rotates by Euler angles about the object's own axes (self) or the world axes.
  void rotate(Vector3 degrees, bool selfSpace = true);
  /// Rotates about an axis of the object's own space (self) or the world.
  void rotate(Vector3 axis, float degrees, bool selfSpace);
  /// Moves by `delta` in the object's own space (self) or the world.
  void translate(Vector3 delta, bool selfSpace = true);
  /// Turns so that forward points at `target`.
  void turnToward(Vector3 target, Vector3 worldUp = Vector3(0, 1, 0));

private:
  SceneObject& owner_;
};

/// An object in the scene: name, tag, active flag, a transform, ordered children and components.
class SceneObject final : public Object {
public:
  static constexpr const char* kTypeName = "SceneObject";
  std::string_view typeName() const override { return kTypeName; }

  Transform transform{*this};

  /// The tag every object starts with.
  static constexpr std::string_view kUntagged = "Untagged";
  /// The object's tag: look-ups by tag find it (Engine::forEachTagged).
  const std::string& tag() const { return tag_; }
  /// Retags the object; the engine's tag index follows at once.
  void setTag(std::string_view tag);

  /// The object's own active flag.
  bool ownActive() const { return ownActive_; }
  /// Active here and on every parent: only such objects take part in the frame.
  bool active() const { return active_; }
  /// Activates or deactivates; components get activated / deactivated as their activity changes.
  void setActive(bool on);

  SceneObject* parent() const { return parent_; }
  const std::vector<SceneObject*>& children() const { return children_; }
  /// Moves under a new parent (nullptr for the scene root), keeping local values.
  void setParent(SceneObject* parent);
  /// A descendant by a slash-separated path of child names ("Arm/Hand").
  SceneObject* find(std::string_view path) const;
  /// Path from the root, names joined by "/".
  std::string path() const;

  const std::vector<Component*>& components() const { return components_; }
  /// Creates a component of type T on this object.
  template <class T, class... A>
  T* addComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    c->setCallbacks(callbackMaskOf<T>());
    T* raw = c.get();
    attach(std::move(c));
    return raw;
  }
  /// Attaches a component made elsewhere (scene loading, cloning).
  Component* attach(std::unique_ptr<Component> c);
  /// First component of type T (or derived), or nullptr.
  template <class T>
  T* component() const {
    for (Component* c : components_)
      if (!c->destroying())
        if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> components() const {
    std::vector<T*> out;
    for (Component* c : components_)
      if (!c->destroying())
        if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
    return out;
  }
  template <class T>
  T* componentInChildren() const {
    if (auto* t = component<T>()) return t;
    for (SceneObject* ch : children_)
      if (auto* t = ch->componentInChildren<T>()) return t;
    return nullptr;
  }
  /// A component by its type name, or nullptr.
  Component* componentOfType(std::string_view typeName) const;
  /// Moves on whenever a component is added, starts being destroyed or is removed: a look-up of
  /// this object's components stays right for as long as it does not change.
  uint32_t componentsVersion() const { return componentsVersion_; }

private:
  friend class Engine;
  SceneObject() = default;
  void propagateActive(bool wasActive);
  SceneObject* parent_ = nullptr;
  std::string tag_{kUntagged};
  uint32_t tagSlot_ = 0;     // place in its tag group's member list
  uint32_t sceneOrder_ = 0;  // position in scene order when the engine last numbered the scene
  uint32_t homeStamp_ = 0;   // the engine's mark of an object that carries a component on the pool
  uint32_t homeUnit_ = 0;    // and the unit of the plan it runs in
  std::vector<SceneObject*> children_;
  std::vector<Component*> components_;
  uint32_t componentsVersion_ = 0;
  bool ownActive_ = true;
  bool active_ = true;  // ownActive_ here and on every parent; kept up to date on change
  void refreshActive();
};

inline Transform& Component::transform() const { return owner_->transform; }

/// The first component of type T on an object, remembered: an every-frame step that asks again
/// for the same object gets it without a walk over the components, until the object's component
/// list changes or another object is asked for. Answers exactly as SceneObject::component would.
template <class T>
class ComponentOn {
public:
  T* get(SceneObject* o) {
    if (!o) return nullptr;
    if (!object_.is(o) || version_ != o->componentsVersion()) {
      object_ = Ref<SceneObject>(o);
      version_ = o->componentsVersion();
      found_ = o->component<T>();
    }
    return found_;
  }

private:
  Ref<SceneObject> object_;
  uint32_t version_ = 0;
  T* found_ = nullptr;  // valid while object_ lives with version_: a removal moves the version on
};

}  // namespace swkit
