#pragma once
// The state-machine runtime of one engine: global variables, the shared event-data record and
// the trace of machine activity.

#include <functional>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/fsm/event_sender.hpp"
#include "platform/fsm/variable.hpp"

namespace swkit {

/// Data that travels with the next event sent (set before sending, read by the receiver).
struct EventData {
  std::string stringData;
  float floatData = 0;
  int intData = 0;
  bool boolData = false;
  Vector2 vector2Data{0};
  Vector3 vector3Data{0};
  Color colorData{};
  Ref<SceneObject> gameObjectData;
  Ref<Object> objectData;
  void clear() { *this = EventData{}; }
};

/// Watches machine activity as it happens (the player's live page). Calls come from inside the
/// frame, on the engine's thread; an observer must not send events or change states itself.
class RuntimeObserver {
public:
  virtual ~RuntimeObserver() = default;
  /// An event was sent to `m` while in state `state` (`id` is -1 for a name no transition knows)
  /// by `by` (its action, object or kind, alive during the call).
  virtual void eventSent(const StateMachine& m, const State& state, int id, std::string_view name,
                         const EventSender& by) = 0;
  /// `m` left `from` (nullptr at start) for `to`, on event `id` (-1 when set directly).
  virtual void stateChanged(const StateMachine& m, const State* from, const State& to, int id) = 0;
};

class Runtime final : public EngineService {
public:
  explicit Runtime(Engine& e) : EngineService(e) {}
  static Runtime& of(Engine& e) { return e.service<Runtime>(); }

  VariableSet globals;
  EventData eventData;
  /// Receives one JSON record per event, state change and machine log line when set.
  std::function<void(const Json&)> tracer;
  /// Sees every event and state change when set (one pointer test per event, nothing per frame).
  RuntimeObserver* observer = nullptr;
  /// A machine that changes state more often than this in one frame is stopped with an error.
  int maxTransitionsPerFrame = 100;

  /// A machine on an object by name (the first one when the name is empty).
  static StateMachine* findMachine(const SceneObject* o, std::string_view name);
  /// A variable of the machine, then a global one.
  Variable* lookup(const StateMachine* m, std::string_view name) const;
};

/// What slot fields need at preparation: the machine whose variables they bind to.
class BindContext {
public:
  BindContext(StateMachine& m, Runtime& r) : machine(m), runtime(r) {}
  StateMachine& machine;
  Runtime& runtime;
  /// The action being bound, for messages.
  const StateAction* action = nullptr;
  Variable* find(std::string_view name) const;
  void error(std::string text) const;
};

/// Load context of a machine: variables are known while its states are read.
class FsmLoadContext : public LoadContext {
public:
  using LoadContext::LoadContext;
  StateMachine* machine = nullptr;
  /// The variable a name resolves to while loading (machine first, then globals), or nullptr.
  Variable* lookupVariable(std::string_view name) const;
};

}  // namespace swkit
