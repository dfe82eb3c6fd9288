#pragma once
// Components: the parts of a scene object. Behaviours get the engine's frame callbacks.

#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "platform/engine/object.hpp"

namespace swkit {

/// Frame callbacks a component type overrides; the engine only calls those.
enum CallbackBits : uint8_t {
  kCallStarted = 1,
  kCallUpdate = 2,
  kCallFixedStep = 4,
  kCallLateUpdate = 8,
  kCallGuiPass = 16,
  kCallAll = 31,
};

/// Where a component's frame callbacks reach: what the engine's plan of a pass needs to know to
/// run the component on a worker thread beside others (docs/lifecycle.md, "Threads").
struct HomeReach {
  /// Everything the callbacks write, and all they read beside `reads`, `readsTagged` and the
  /// frame's time, input and screen, lies in the component's home: its object and that object's
  /// children. False runs the component on the main thread, in scene order.
  bool home = false;
  /// Objects outside the home that the callbacks read and never write.
  std::span<const Ref<SceneObject>> reads;
  /// A tag whose objects the callbacks read (the main camera's); empty for none.
  std::string_view readsTagged;
};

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
  /// Enabled and its object active in the hierarchy (kept up to date by both, so the frame
  /// passes read it without visiting the object).
  bool isLive() const { return live_; }

  /// Frame callbacks, called by the engine in scene order.
  virtual void created() {}
  virtual void activated() {}
  virtual void started() {}
  virtual void update() {}
  virtual void fixedStep() {}
  virtual void lateUpdate() {}
  virtual void guiPass() {}
  virtual void deactivated() {}
  virtual void destroyed() {}

  /// Pass group: behaviours are 0; state machines 1, so machines run after behaviours in a pass.
  virtual int passGroup() const { return 0; }
  /// Whether the engine calls the frame callbacks at all (plain data components say no).
  virtual bool receivesCallbacks() const { return false; }
  /// Which of started, update, fixedStep, lateUpdate and guiPass the type overrides.
  uint8_t callbacks() const { return callbacks_; }
  void setCallbacks(uint8_t mask) { callbacks_ = mask; }
  /// Memory the component's next frame callback reads first, beyond the component itself (a
  /// state machine names its active state's first action). The frame passes fetch it into the
  /// cache a few components ahead, so that in a scene larger than the cache the callback does not
  /// start by waiting for memory. Only a hint: it is never read through.
  void setFrameHint(const void* p) { frameHint_ = p; }
  const void* frameHint() const { return frameHint_; }
  /// Where the frame callbacks reach (asked on the main thread, between passes). The default
  /// keeps the component on the main thread.
  virtual HomeReach homeReach() { return {}; }

protected:
  Component() = default;

private:
  friend class SceneObject;
  friend class Engine;
  SceneObject* owner_ = nullptr;
  const void* frameHint_ = nullptr;
  bool enabled_ = true;
  bool created_ = false;
  bool started_ = false;
  bool activated_ = false;  // activated ran and deactivated has not yet
  bool live_ = false;       // enabled_ and owner_->active()
  uint8_t callbacks_ = kCallAll;
};

/// The callbacks that type T overrides (a member pointer to an inherited callback names Component).
template <class T>
constexpr uint8_t callbackMaskOf() {
  using Base = void (Component::*)();
  uint8_t m = 0;
  if constexpr (!std::is_same_v<decltype(&T::started), Base>) m |= kCallStarted;
  if constexpr (!std::is_same_v<decltype(&T::update), Base>) m |= kCallUpdate;
  if constexpr (!std::is_same_v<decltype(&T::fixedStep), Base>) m |= kCallFixedStep;
  if constexpr (!std::is_same_v<decltype(&T::lateUpdate), Base>) m |= kCallLateUpdate;
  if constexpr (!std::is_same_v<decltype(&T::guiPass), Base>) m |= kCallGuiPass;
  return m;
}

/// A component that receives the frame callbacks.
class Behaviour : public Component {
public:
  bool receivesCallbacks() const override { return true; }
};

}  // namespace swkit
