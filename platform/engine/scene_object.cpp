/*
 * Computes world positions, rotations and scales on demand by walking up the parent chain, and
 * keeps the scene tree's cached activity flags in step with changes. Transforms store local values
 * alone, so moving a parent moves its whole subtree with nothing to update. Activity works the
 * other way: changing an object's flag or parent refreshes the stored flags down the subtree
 * first, then starts or stops the components there. The engine is told of structural changes and
 * new components along the way.
 */
#include "platform/engine/scene_object.hpp"

#include <algorithm>

#include "platform/engine/engine.hpp"

namespace swkit {

// ---- Transform --------------------------------------------------------------------------------

Transform* Transform::parent() const {
  SceneObject* p = owner_.parent();
  return p ? &p->transform : nullptr;
}

Vector3 Transform::position() const {
  const Transform* p = parent();
  return p ? p->pointToWorld(localPosition) : localPosition;
}

void Transform::setPosition(Vector3 world) {
  const Transform* p = parent();
  localPosition = p ? p->pointToLocal(world) : world;
}

Quaternion Transform::rotation() const {
  const Transform* p = parent();
  return p ? p->rotation() * localRotation : localRotation;
}

// World rotation is parent * local, so the local one is inverse(parent) * world. Normalizing keeps
// rounding errors from building up over repeated turns.
void Transform::setRotation(Quaternion world) {
  const Transform* p = parent();
  localRotation = p ? glm::normalize(glm::inverse(p->rotation()) * world) : glm::normalize(world);
}

Vector3 Transform::worldScale() const {
  const Transform* p = parent();
  return p ? p->worldScale() * localScale : localScale;
}

Vector3 Transform::pointToWorld(Vector3 local) const {
  Vector3 v = localRotation * (local * localScale) + localPosition;
  const Transform* p = parent();
  return p ? p->pointToWorld(v) : v;
}

// Undoes pointToWorld in reverse order, outermost parent first. With position 5, scale 2 and no
// rotation, world x = 7 gives (7 - 5) / 2 = 1. An axis scaled to zero yields 0 instead of a
// division by zero.
Vector3 Transform::pointToLocal(Vector3 world) const {
  const Transform* p = parent();
  Vector3 inParent = p ? p->pointToLocal(world) : world;
  Vector3 v = glm::inverse(localRotation) * (inParent - localPosition);
  auto safeDiv = [](float a, float b) { return b == 0 ? 0.0f : a / b; };
  return {safeDiv(v.x, localScale.x), safeDiv(v.y, localScale.y), safeDiv(v.z, localScale.z)};
}

void Transform::orbit(Vector3 point, Vector3 axis, float degrees) {
  Quaternion q = angleAxis(degrees, axis);
  Vector3 pos = position();
  setPosition(point + q * (pos - point));
  setRotation(q * rotation());
}

// Multiplying on the right turns about the object's own axes; multiplying on the left turns about
// the world's.
void Transform::rotate(Vector3 degrees, bool selfSpace) {
  Quaternion q = quaternionFromEuler(degrees);
  if (selfSpace)
    localRotation = glm::normalize(localRotation * q);
  else
    setRotation(q * rotation());
}

void Transform::rotate(Vector3 axis, float degrees, bool selfSpace) {
  if (selfSpace)
    localRotation = glm::normalize(localRotation * angleAxis(degrees, axis));
  else
    setRotation(angleAxis(degrees, axis) * rotation());
}

// The delta is rotated but not scaled: a step of 1 in own space covers one world unit even at
// scale 3.
void Transform::translate(Vector3 delta, bool selfSpace) {
  setPosition(position() + (selfSpace ? directionToWorld(delta) : delta));
}

void Transform::turnToward(Vector3 target, Vector3 worldUp) {
  Vector3 d = target - position();
  if (glm::length(d) < 1e-12f) return;
  setRotation(lookRotation(d, worldUp));
}

// ---- SceneObject ------------------------------------------------------------------------------

void SceneObject::refreshActive() {
  // Reads the parent's cached flag, so a parent must be refreshed before its children.
  active_ = ownActive_ && (!parent_ || parent_->active_);
  for (Component* c : components_) c->live_ = c->enabled_ && active_;
  for (SceneObject* c : children_) c->refreshActive();
}

namespace {
void collectComponents(SceneObject* o, std::vector<Component*>& out) {
  for (Component* c : o->components()) out.push_back(c);
  for (SceneObject* ch : o->children()) collectComponents(ch, out);
}
}  // namespace

void SceneObject::setActive(bool on) {
  if (ownActive_ == on) return;
  bool was = active();
  ownActive_ = on;
  propagateActive(was);
}

void SceneObject::propagateActive(bool wasActive) {
  refreshActive();
  bool now = active();
  engine().markSceneDirty();
  // Switching on a child of an inactive parent changes its own flag but not its activity, so no
  // component is called.
  if (now == wasActive) return;
  std::vector<Component*> comps;
  // Gathered before any callback runs, so callbacks that add components or children do not disturb
  // the loop.
  collectComponents(this, comps);
  for (Component* c : comps) {
    if (c->destroying()) continue;
    // A descendant may still be off by its own flag.
    if (now) {
      // Newly active in the hierarchy: created (first time) and activated.
      if (c->owner()->active()) engine().componentAttached(*c);
    } else if (c->activated_) {
      c->activated_ = false;
      c->deactivated();
    }
  }
}

void SceneObject::setParent(SceneObject* p) {
  if (p == parent_ || p == this) return;
  Engine::requireMainThread("moving an object to another parent");
  ++engine().structureVersion_;
  for (SceneObject* a = p; a; a = a->parent_)
    if (a == this) return;  // would make a cycle
  // Taken before parent_ changes, since propagateActive compares it with the activity under the
  // new parent.
  bool was = active();
  auto& from = parent_ ? parent_->children_ : engine().roots_;
  from.erase(std::remove(from.begin(), from.end(), this), from.end());
  parent_ = p;
  (p ? p->children_ : engine().roots_).push_back(this);
  // The subtree moved in scene order: the tag groups it is in sort again on their next look-up.
  engine().sceneNumbered_ = false;
  engine().unsortTags(*this);
  propagateActive(was);
}

// For "Arm/Hand" the first pass matches "Arm" and leaves "Hand". The first child of a matching
// name is taken with no going back to a later namesake; an empty path gives the object itself.
SceneObject* SceneObject::find(std::string_view path) const {
  const SceneObject* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    const SceneObject* next = nullptr;
    for (SceneObject* ch : cur->children_)
      if (!ch->destroying() && ch->name() == head) {
        next = ch;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return const_cast<SceneObject*>(cur);
}

std::string SceneObject::path() const {
  std::string p = name();
  for (const SceneObject* o = parent_; o; o = o->parent_) p = o->name() + "/" + p;
  return p;
}

Component* SceneObject::attach(std::unique_ptr<Component> c) {
  Engine::requireMainThread("adding a component");
  c->owner_ = this;
  c->live_ = c->enabled_ && active_;
  Component* raw = static_cast<Component*>(engine().objects().adopt(std::move(c), &engine()));
  components_.push_back(raw);
  ++componentsVersion_;
  engine().componentAttached(*raw);
  return raw;
}

// Compares the exact type name, so unlike component<T>() it does not find derived types by their
// base.
Component* SceneObject::componentOfType(std::string_view typeName) const {
  for (Component* c : components_)
    if (!c->destroying() && c->typeName() == typeName) return c;
  return nullptr;
}

// ---- Component --------------------------------------------------------------------------------

void Component::setEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  live_ = on && owner_->active();
  if (destroying() || !owner_->active()) return;
  if (on) {
    engine().componentAttached(*this);
  } else if (activated_) {
    // Cleared before the callback, so a nested switch-off does not deactivate the component twice.
    activated_ = false;
    deactivated();
  }
}

}  // namespace swkit
