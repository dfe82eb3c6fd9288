#pragma once
// Where the persistence helpers write their warnings and errors: the machine log of the action
// that called them, or the engine log when no action is given.

#include <string>

#include "platform/engine/engine.hpp"
#include "platform/fsm/action.hpp"

namespace swkit {

class PersistenceLog {
public:
  /// Lines go to the engine log under the source "persistence".
  explicit PersistenceLog(Engine& engine) : engine_(&engine) {}
  /// Lines go to the action's machine log (and through it to the engine log).
  explicit PersistenceLog(StateAction& action) : engine_(&action.engine()), action_(&action) {}

  Engine& engine() const { return *engine_; }
  void warning(std::string text) const {
    if (action_)
      action_->logWarning(std::move(text));
    else
      engine_->logWarning(std::move(text), nullptr, "persistence");
  }
  void error(std::string text) const {
    if (action_)
      action_->logError(std::move(text));
    else
      engine_->logError(std::move(text), nullptr, "persistence");
  }

private:
  Engine* engine_;
  StateAction* action_ = nullptr;
};

}  // namespace swkit
