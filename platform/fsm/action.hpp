#pragma once
// The base of every state action. The runtime constructs an action, lets its reset hook set the
// editor defaults, fills in the stored parameters, prepares it once (init), then calls enter on
// each entry of its state, update every frame while the state is active and the action is not
// finished, lateUpdate / fixedStep for machines that ask for them, and exit when the state is left.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/fwd.hpp"
#include "platform/engine/log.hpp"
#include "platform/fsm/event_sender.hpp"
#include "platform/fsm/fwd.hpp"
#include "platform/fsm/slots.hpp"

namespace swkit {

class StateAction {
public:
  /// The class that declares the hooks (lets the catalog see which hooks a type overrides).
  using HookBase = StateAction;
  StateAction() = default;
  virtual ~StateAction() = default;
  StateAction(const StateAction&) = delete;
  StateAction& operator=(const StateAction&) = delete;

  // ---- hooks ---------------------------------------------------------------------------------
  /// Sets the editor defaults.
  virtual void reset() {}
  /// Runs once when the machine is prepared.
  virtual void init() {}
  virtual void enter() {}
  virtual void update() {}
  virtual void lateUpdate() {}
  virtual void fixedStep() {}
  virtual void exit() {}

  // ---- runtime operations --------------------------------------------------------------------
  /// Ends this activation: no more frame hooks until the state is entered again.
  void finish();
  bool finished() const { return flags_ & kFinished; }
  void logInfo(std::string text);
  void logWarning(std::string text);
  void logError(std::string text);
  /// Sends an event to this action's machine (the transition happens once the hook returns),
  /// naming this action as its sender.
  void sendEvent(const StateEvent& e);
  void sendEvent(std::string_view name);
  /// The object a target parameter names, or nullptr.
  [[gnu::always_inline]] SceneObject* resolve(const OwnerDefault& target) const {
    switch (target.mode) {
      case OwnerDefault::Mode::Cleared:
        return nullptr;
      case OwnerDefault::Mode::UseOwner:
        return owner();
      case OwnerDefault::Mode::SpecifyObject:
        return target.slot.value().get();
    }
    return nullptr;
  }
  /// The machine's owner object.
  SceneObject* owner() const { return owner_; }
  const std::string& machineName() const;
  StateMachine& machine() const { return *machine_; }
  Engine& engine() const;
  /// The state this action belongs to (found through the machine: only messages ask for it).
  const State& state() const;
  /// The class name.
  std::string_view typeName() const;
  /// The type's description in the catalog (null for an action made outside a machine).
  const TypeInfo* type() const { return type_; }
  /// Asks for late-update hooks (call from init).
  void requestLateUpdate();
  /// Sets the machine's handle-fixed-step flag (call from init).
  void setHandleFixedStep(bool on);

private:
  friend class StateMachine;
  friend ActionPlace placeOf(const StateAction& a);
  // Kept to 40 bytes: the frame loop reads the flags and the vtable pointer, and a derived
  // action's own every-frame fields share their cache line (actions start on a line).
  StateMachine* machine_ = nullptr;
  SceneObject* owner_ = nullptr;  // the machine's owner, alive as long as the machine
  const TypeInfo* type_ = nullptr;
  // Entered in this activation and finished, as bits: the frame loop runs an action whose flags
  // are exactly kEntered, with one compare.
  static constexpr uint8_t kFinished = 1, kEntered = 2;
  uint8_t flags_ = 0;
  // Where the action was made: its state's index in the machine and its index in the state's
  // list, for naming it as an event's sender (checked before use: placeOf).
  uint16_t stateIndex_ = 0, index_ = 0;
};
static_assert(sizeof(StateAction) <= 40, "an action's header stays within its 40 bytes");

}  // namespace swkit
