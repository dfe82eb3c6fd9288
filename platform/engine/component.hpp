#pragma once
// Components: the parts of a scene object. Behaviours get the engine's frame callbacks.

#include <string_view>

#include "platform/engine/object.hpp"

namespace swkit {

/// A part of a scene object. Components are created by SceneObject::addComponent and owned by the
/// engine; the object holds them in order.
class Component : public Object {
 public:
  /// The scene object this component sits on (always live while the component is).
  SceneObject& sceneObject() const { return *owner_; }
  SceneObject* owner() const { return owner_; }
  Transform& transform() const;
  /// Enabled flag; plain components are always enabled.
  bool enabled() const { return enabled_; }
  void setEnabled(bool on);
  /// Enabled and its object active in the hierarchy.
  bool isActiveAndEnabled() const;

  /// Frame callbacks, called by the engine in scene order.
  virtual void awake() {}
  virtual void onEnable() {}
  virtual void start() {}
  virtual void update() {}
  virtual void fixedUpdate() {}
  virtual void lateUpdate() {}
  virtual void onGUI() {}
  virtual void onDisable() {}
  virtual void onDestroy() {}

  /// Pass group: behaviours are 0; state machines 1, so machines run after behaviours in a pass.
  virtual int passGroup() const { return 0; }
  /// Whether the engine calls the frame callbacks at all (plain data components say no).
  virtual bool receivesCallbacks() const { return false; }

 protected:
  Component() = default;

 private:
  friend class SceneObject;
  friend class Engine;
  SceneObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // onEnable ran and onDisable has not yet
};

/// A component that receives the frame callbacks.
class Behaviour : public Component {
 public:
  bool receivesCallbacks() const override { return true; }
};

}  // namespace swkit
