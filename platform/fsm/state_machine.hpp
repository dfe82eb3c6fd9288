#pragma once
// State machines: a component with states, transitions, variables, events and a log.

#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/event_sender.hpp"
#include "platform/fsm/variable.hpp"

namespace swkit {

struct Transition {
  int event = -1;  ///< id in the machine's event table
  State* target = nullptr;
};

struct State {
  std::string name;
  std::vector<StateAction*> actions;  ///< in list order
  /// The actions whose type overrides update / lateUpdate / fixedStep, in list order: the
  /// frame passes walk only these.
  std::vector<StateAction*> updates, lates, fixeds;
  std::vector<Transition> transitions;
  /// Where the state's actions reach, worked out at preparation and after each entry (entry
  /// hooks may fill in targets): whether all of them stay at home, read the main camera, and the
  /// objects outside the home they only read.
  struct Reached {
    bool home = false;
    bool readsMainCamera = false;
    std::vector<Ref<SceneObject>> reads;
  } reach;
};

/// One line of a machine's log.
struct MachineLogEntry {
  int frame = 0;
  LogLevel level = LogLevel::Info;
  std::string state;
  std::string action;
  std::string text;
};

// On a cache line of its own: what a frame pass reads of a machine (the component's fields and
// the block below) is then its first three lines, which the engine fetches ahead of the call.
class alignas(64) StateMachine final : public Behaviour {
  // What the frame passes read, first after the component's own fields so that a pass touches
  // the machine's first lines and nothing else of it before its actions: the active state's hook
  // lists as spans, the count of its unfinished actions, and the flags of the three passes.
  struct HookSpan {
    StateAction* const* first = nullptr;
    size_t count = 0;
  };
  State* active_ = nullptr;
  State* pending_ = nullptr;
  HookSpan updates_, lates_, fixeds_;  // of the active state
  size_t unfinished_ = 0;              // actions of the active state entered and not finished
  int busy_ = 0;
  bool needsPrepare_ = false;
  bool finishedSent_ = false;  // FINISHED already sent in this activation

public:
  /// Keeps late-update and fixed-step hooks coming (stored data or actions at preparation).
  bool lateUpdateWanted = false;
  bool handleFixedStep = false;

  static constexpr const char* kTypeName = "StateMachine";
  static constexpr int kFinished = 0;  ///< id of the FINISHED event
  std::string_view typeName() const override { return kTypeName; }
  int passGroup() const override { return 1; }
  StateMachine();
  ~StateMachine() override;

  // ---- definition (built by the loader) ------------------------------------------------------
  /// The machine's name.
  std::string machineName;
  VariableSet variables;
  /// Machine that hosts this one, if any (fixed-step flags travel up to it).
  StateMachine* host = nullptr;
  /// Whether log lines are recorded.
  bool logEnabled = true;

  State& addState(std::string name);
  State* findState(std::string_view name) const;
  /// The state that holds action `a` (a walk over the states).
  const State* stateOf(const StateAction& a) const;
  const std::vector<std::unique_ptr<State>>& states() const { return states_; }
  void setStartState(State* s) { start_ = s; }
  State* startState() const { return start_; }
  /// Event id of a name, added to the table when new.
  int eventId(std::string_view name);
  /// Event id of a name, or -1.
  int findEvent(std::string_view name) const;
  const std::string& eventName(int id) const { return events_.at(static_cast<size_t>(id)); }
  const std::vector<std::string>& events() const { return events_; }
  void addTransition(State& from, std::string_view event, State* to);
  void addGlobalTransition(std::string_view event, State* to);
  /// Transitions taken from any state, in the order they were added.
  const std::vector<Transition>& globalTransitions() const { return globalTransitions_; }
  /// Reserves the action arena: every action of the machine is constructed in it, in state order.
  void reserveActions(size_t bytes);
  /// Arena bytes an action of type `t` may take, with its start moved to a cache line.
  static size_t arenaBytesFor(const TypeInfo& t);
  /// Where actions start: each on a cache line of its own, so an action's header (vtable
  /// pointer, flags and the first fields of the derived action) is one line for the frame loop.
  static constexpr size_t kActionAlign = 64;
  /// Constructs an action of type `t` in the arena and appends it to `s`.
  StateAction* createAction(State& s, const TypeInfo& t);
  /// Source of the machine, kept so instantiated copies can be rebuilt. It is held in a compact
  /// binary form (CBOR), a fraction of the parsed tree, which would be half of a machine's memory;
  /// `definition()` parses it anew.
  void setDefinition(const Json& source);
  Json definition() const;
  /// The kept source as it is held (CBOR, as Json::to_cbor writes it).
  const std::vector<std::uint8_t>& keptSource() const { return definition_; }
  const Catalog* catalog = nullptr;

  // ---- running -------------------------------------------------------------------------------
  State* activeState() const { return active_; }
  const std::string& activeStateName() const;
  bool prepared() const { return prepared_; }
  /// Binds slots and runs every action's init hook; done once, at start.
  void prepare();
  bool needsPrepare() const { return needsPrepare_; }
  void markNeedsPrepare() { needsPrepare_ = true; }
  /// Sends an event: the transition happens now, or once the running hook returns. `by` names
  /// who sent it (event_sender.hpp): the trace and the live page show it.
  void sendEvent(int id, EventSender by);
  void sendEvent(std::string_view name, EventSender by);
  /// The same from code that names no sender (the trace says "engine").
  void sendEvent(int id);
  void sendEvent(std::string_view name);
  /// Moves to a state now (as a transition would).
  void setState(State* s);
  /// Sets the fixed-step flag here and on every host up the chain, marking each to be prepared again.
  void setHandleFixedStep(bool on);

  // ---- log -----------------------------------------------------------------------------------
  void write(LogLevel level, std::string text, const StateAction* action);
  const std::deque<MachineLogEntry>& logEntries() const { return log_; }
  /// The source name used in the engine log: "Object/Path/Machine".
  std::string sourceName() const;

  // ---- component callbacks -------------------------------------------------------------------
  void started() override;
  void update() override;
  void lateUpdate() override;
  void fixedStep() override;
  void destroyed() override;
  /// Stays at home when the machine has no host and every action of every state declares that it
  /// stays at home and reaches, through its parameters, only this machine's variables and objects
  /// of its home (docs/lifecycle.md, "Threads").
  HomeReach homeReach() override;

  static void describe(Describe<StateMachine>& d);

private:
  /// Writes an event sent in the active state (`id` -1: a name no transition knows) to the trace
  /// and the observer.
  void reportEvent(int id, std::string_view name, const EventSender& by);
  friend class StateAction;
  template <void (StateAction::*Hook)()>
  void runHook(const HookSpan& list, const char* hookName);
  template <void (StateAction::*Hook)()>
  void call(StateAction& a, const char* hookName);
  void processPending();
  void enterState(State& s);
  void exitState(State& s);
  void checkFinished(State& s);
  void bindHooks();
  State* targetFor(int event) const;
  /// Works out where a state's actions reach; returns whether the answer changed.
  bool workOutReach(State& s);
  void workOutAllReach();

  std::vector<std::unique_ptr<State>> states_;
  std::vector<Transition> globalTransitions_;
  std::vector<std::string> events_;
  State* start_ = nullptr;
  int pendingEvent_ = -1;
  bool prepared_ = false;
  bool processing_ = false;
  bool exiting_ = false;
  int transitionFrame_ = -1;
  int transitionsThisFrame_ = 0;
  struct ArenaFree {
    void operator()(std::byte* p) const { ::operator delete[](p, std::align_val_t(kActionAlign)); }
  };
  std::unique_ptr<std::byte[], ArenaFree> arena_;
  struct Overflow {
    void* mem;
    size_t align;
  };
  std::vector<Overflow> overflow_;
  size_t arenaSize_ = 0;
  size_t arenaUsed_ = 0;
  struct Owned {
    StateAction* action;
    const TypeInfo* type;
  };
  std::vector<Owned> owned_;
  std::deque<MachineLogEntry> log_;
  std::vector<std::uint8_t> definition_;
  // The machine's reach: every state's, joined (worked out again when a state's changes).
  bool reachKnown_ = false;
  bool reachHome_ = false;
  State::Reached reachScratch_;
  bool readsMainCamera_ = false;
  std::vector<Ref<SceneObject>> reads_;
};

}  // namespace swkit
