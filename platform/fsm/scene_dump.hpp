#pragma once
// The state of a running scene as JSON: objects with their transforms and components (declared
// fields), state machines with their active state and variables, and the global variables.

#include "platform/engine/engine.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

class Variable;
Json dumpScene(Engine& engine);
/// An object with its components, and its children unless `withChildren` is false.
Json dumpObject(const SceneObject& o, bool withChildren = true);
Json dumpComponent(const Component& c);
Json dumpVariableValue(const Variable& v);

}  // namespace swkit
