#pragma once
// The state of a running scene as JSON: objects with their transforms and components (declared
// fields), state machines with their active state and variables, and the global variables.

#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

class Variable;
class VariableSet;
class StateMachine;
Json dumpScene(Engine& engine);
/// An object with its components, and its children unless `withChildren` is false.
Json dumpObject(const SceneObject& o, bool withChildren = true);
Json dumpComponent(const Component& c);
Json dumpVariableValue(const Variable& v);
/// The variables that secret parameters of `m`'s actions are bound to (its own or globals).
std::vector<const Variable*> secretVariablesOf(const StateMachine& m);
/// The variables by name, as the dump writes them; those in `secrets` show only whether they
/// hold a text.
Json dumpVariables(const VariableSet& set, const std::vector<const Variable*>& secrets);

}  // namespace swkit
