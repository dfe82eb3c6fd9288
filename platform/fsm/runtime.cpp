/*
 * Resolves names to state machines and variables for loading and binding: a machine's own
 * variables hide globals of the same name, and both context classes go through one lookup, so they
 * agree.
 */
#include "platform/fsm/runtime.hpp"

#include "platform/fsm/state_machine.hpp"

namespace swkit {

StateMachine* Runtime::findMachine(const SceneObject* o, std::string_view name) {
  if (!o) return nullptr;
  // A machine that is being destroyed is passed over, so a later one can match instead.
  for (Component* c : o->components())
    if (auto* m = dynamic_cast<StateMachine*>(c);
        m && !m->destroying() && (name.empty() || m->machineName == name))
      return m;
  return nullptr;
}

Variable* Runtime::lookup(const StateMachine* m, std::string_view name) const {
  if (m)
    if (Variable* v = m->variables.find(name)) return v;
  return globals.find(name);
}

Variable* BindContext::find(std::string_view name) const { return runtime.lookup(&machine, name); }

void BindContext::error(std::string text) const { machine.write(LogLevel::Error, std::move(text), action); }

Variable* FsmLoadContext::lookupVariable(std::string_view name) const {
  return Runtime::of(engine).lookup(machine, name);
}

}  // namespace swkit
