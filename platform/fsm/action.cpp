/*
 * Forwards an action's logging, events and lookups to the state machine that holds it, passing the
 * action along as the source of messages and events. These calls dereference `machine_` unchecked,
 * so they need an action that already belongs to a machine.
 */
#include "platform/fsm/action.hpp"

#include "platform/engine/engine.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

void StateAction::logInfo(std::string text) { machine_->write(LogLevel::Info, std::move(text), this); }
void StateAction::logWarning(std::string text) { machine_->write(LogLevel::Warning, std::move(text), this); }
void StateAction::logError(std::string text) { machine_->write(LogLevel::Error, std::move(text), this); }

void StateAction::sendEvent(const StateEvent& e) {
  // A non-negative id takes precedence over the name; an event with neither sends nothing.
  if (e.id >= 0)
    machine_->sendEvent(e.id, EventSender::action(*this));
  else if (!e.name.empty())
    machine_->sendEvent(std::string_view(e.name), EventSender::action(*this));
}

// Calling this twice counts once: the first call finds flags 2 (entered), lowers the machine's
// count and leaves 3, which no longer equals kEntered.
void StateAction::finish() {
  // Only an entered action of the active state counts (exiting clears the entered bit first).
  if (flags_ == kEntered) --machine_->unfinished_;
  flags_ |= kFinished;
}

void StateAction::sendEvent(std::string_view name) { machine_->sendEvent(name, EventSender::action(*this)); }

const std::string& StateAction::machineName() const { return machine_->machineName; }
Engine& StateAction::engine() const { return machine_->engine(); }
const State& StateAction::state() const { return *machine_->stateOf(*this); }
std::string_view StateAction::typeName() const {
  return type_ ? std::string_view(type_->name) : "StateAction";
}
void StateAction::requestLateUpdate() { machine_->lateUpdateWanted = true; }
void StateAction::setHandleFixedStep(bool on) { machine_->setHandleFixedStep(on); }

}  // namespace swkit
