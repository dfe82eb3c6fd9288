#pragma once
// Forward declarations of the state-machine runtime's types.

namespace swkit {
class StateMachine;
class StateAction;
struct State;
class Variable;
class VariableSet;
class Runtime;
class Catalog;
class BindContext;
template <class T>
class Slot;
struct OwnerDefault;
struct StateEvent;
struct AnyVar;
struct EventData;
enum class VarKind : int;
}  // namespace swkit
