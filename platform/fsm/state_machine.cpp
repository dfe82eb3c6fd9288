#include "platform/fsm/state_machine.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

#include "platform/engine/camera.hpp"
#include "platform/engine/deferred_internal.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/engine_internal.hpp"
#include "platform/fsm/runtime.hpp"

namespace swkit {

namespace {
constexpr size_t kMachineLogCapacity = 1024;

size_t alignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

// Trace records and observer calls of a machine on the pool wait for the main thread (see
// platform/engine/deferred_internal.hpp); on the main thread they go out at once.
void trace(Runtime& rt, Json&& record) {
  if (Deferred* d = deferredEffect()) {
    d->record = std::move(record);
    d->apply = [](Engine& e, Deferred& x) {
      if (Runtime& r = Runtime::of(e); r.tracer) r.tracer(x.record);
    };
    return;
  }
  rt.tracer(record);
}

void observeEvent(Runtime& rt, const StateMachine& m, const State& state, int id, std::string_view name,
                  const EventSender& by) {
  if (Deferred* d = deferredEffect()) {
    d->subject = &m;
    d->from = &state;
    d->id = id;
    d->text.assign(name);
    d->sender = by.who;
    d->senderCode = by.code();
    d->apply = [](Engine& e, Deferred& x) {
      if (Runtime& r = Runtime::of(e); r.observer)
        r.observer->eventSent(*static_cast<const StateMachine*>(x.subject),
                              *static_cast<const State*>(x.from), x.id, x.text,
                              EventSender::fromCode(x.sender, x.senderCode));
    };
    return;
  }
  rt.observer->eventSent(m, state, id, name, by);
}

void observeChange(Runtime& rt, const StateMachine& m, const State* from, const State& to, int id) {
  if (Deferred* d = deferredEffect()) {
    d->subject = &m;
    d->from = from;
    d->to = &to;
    d->id = id;
    d->apply = [](Engine& e, Deferred& x) {
      if (Runtime& r = Runtime::of(e); r.observer)
        r.observer->stateChanged(*static_cast<const StateMachine*>(x.subject),
                                 static_cast<const State*>(x.from), *static_cast<const State*>(x.to), x.id);
    };
    return;
  }
  rt.observer->stateChanged(m, from, to, id);
}

/// A machine on the pool changes only itself: an event or a state from another machine's action
/// would change a machine that may be running beside it.
void requireOwnMachine(const StateMachine& m) {
  if (Engine::onWorker() && Engine::workerComponent() != &m)
    throw std::logic_error(
        "sending an event to another machine from a machine running beside others on the "
        "pool: its actions must declare that they do not stay at home");
}

/// Listens to what an action's parameters reach: this machine's variables and objects of its
/// home stay at home, objects outside it that are only read are listed, anything else does not.
class HomeCheck final : public Reach {
public:
  HomeCheck(const StateMachine& m, State::Reached& out) : machine_(m), out_(out) {}
  bool readsOnly = false;  // of the field being looked at

  void variable(const Variable& v) override {
    for (const auto& own : machine_.variables.all())
      if (own.get() == &v) return;
    out_.home = false;  // a global, or another machine's
  }
  void object(const Object* o) override {
    const SceneObject* so = dynamic_cast<const SceneObject*>(o);
    if (!so)
      if (const auto* c = dynamic_cast<const Component*>(o)) so = c->owner();
    if (!so) return;  // nothing, or an asset (meshes and textures are passed on, not changed)
    for (const SceneObject* a = so; a; a = a->parent())
      if (a == machine_.owner()) return;
    if (readsOnly)
      out_.reads.emplace_back(const_cast<SceneObject*>(so));
    else
      out_.home = false;
  }
  void owner() override {}
  void unknown() override { out_.home = false; }

private:
  const StateMachine& machine_;
  State::Reached& out_;
};
}  // namespace

// FINISHED takes the first place in the event table, so its id is 0 and a transition naming it
// finds this entry instead of adding one.
StateMachine::StateMachine() { events_.emplace_back("FINISHED"); }

// Actions are destroyed in reverse order of creation. The overflow blocks are released only after
// that, because actions live in them, and each with the alignment it was allocated with, as
// aligned delete requires.
StateMachine::~StateMachine() {
  for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) it->type->destroy(it->action);
  for (const Overflow& o : overflow_) ::operator delete(o.mem, std::align_val_t(o.align));
}

void StateMachine::describe(Describe<StateMachine>& d) {
  d.category("Runtime").description("A state machine: states of actions, transitions, variables and events.");
}

// ---- definition -------------------------------------------------------------------------------

State& StateMachine::addState(std::string name) {
  // States are held by pointer, so references and transition targets stay valid when the vector
  // grows.
  auto s = std::make_unique<State>();
  s->name = std::move(name);
  states_.push_back(std::move(s));
  // The first state added is the start state unless one is already set.
  if (!start_) start_ = states_.back().get();
  return *states_.back();
}

State* StateMachine::findState(std::string_view name) const {
  for (const auto& s : states_)
    if (s->name == name) return s.get();
  return nullptr;
}

const State* StateMachine::stateOf(const StateAction& a) const {
  for (const auto& s : states_)
    for (const StateAction* x : s->actions)
      if (x == &a) return s.get();
  return nullptr;
}

int StateMachine::findEvent(std::string_view name) const {
  for (size_t i = 0; i < events_.size(); ++i)
    if (events_[i] == name) return static_cast<int>(i);
  return -1;
}

// An id is an index into the table, which only ever grows here, so ids already stored in
// transitions stay valid.
int StateMachine::eventId(std::string_view name) {
  int id = findEvent(name);
  if (id >= 0) return id;
  events_.emplace_back(name);
  return static_cast<int>(events_.size() - 1);
}

void StateMachine::addTransition(State& from, std::string_view event, State* to) {
  from.transitions.push_back({eventId(event), to});
}

void StateMachine::addGlobalTransition(std::string_view event, State* to) {
  globalTransitions_.push_back({eventId(event), to});
}

void StateMachine::reserveActions(size_t bytes) {
  arena_.reset(bytes ? static_cast<std::byte*>(::operator new[](bytes, std::align_val_t(kActionAlign)))
                     : nullptr);
  arenaSize_ = bytes;
  arenaUsed_ = 0;
}

// The room one action takes including padding; the sum over all actions is enough for
// reserveActions, since createAction starts each one on an aligned offset.
size_t StateMachine::arenaBytesFor(const TypeInfo& t) { return alignUp(t.size, kActionAlign); }

StateAction* StateMachine::createAction(State& s, const TypeInfo& t) {
  void* mem = nullptr;
  size_t at = alignUp(arenaUsed_, kActionAlign);
  if (arena_ && t.align <= kActionAlign && at + t.size <= arenaSize_) {
    mem = arena_.get() + at;
    arenaUsed_ = at + t.size;
  } else {
    // Outside the arena: still on a line, or on the type's own alignment when that is larger.
    const size_t align = std::max(t.align, kActionAlign);
    mem = ::operator new(t.size, std::align_val_t(align));
    overflow_.push_back({mem, align});
  }
  auto* a = static_cast<StateAction*>(t.construct(mem));
  a->machine_ = this;
  a->owner_ = owner();
  a->type_ = &t;
  for (size_t i = 0; i < states_.size(); ++i)
    if (states_[i].get() == &s) a->stateIndex_ = static_cast<uint16_t>(i);
  a->index_ = static_cast<uint16_t>(s.actions.size());
  owned_.push_back({a, &t});
  s.actions.push_back(a);
  if (t.actionHooks & 1) s.updates.push_back(a);
  if (t.actionHooks & 2) s.lates.push_back(a);
  if (t.actionHooks & 4) s.fixeds.push_back(a);
  if (&s == active_) bindHooks();  // the lists may have moved
  return a;
}

// ---- running ----------------------------------------------------------------------------------

const std::string& StateMachine::activeStateName() const {
  static const std::string none;
  return active_ ? active_->name : none;
}

std::string StateMachine::sourceName() const {
  return owner() ? owner()->path() + "/" + machineName : machineName;
}

void StateMachine::prepare() {
  BindContext b(*this, Runtime::of(engine()));
  for (const Owned& o : owned_) {
    b.action = o.action;
    for (const FieldDesc& f : o.type->fields)
      if (f.bind) f.bind(o.action, b);
  }
  if (!prepared_) {
    prepared_ = true;
    for (const Owned& o : owned_) call<&StateAction::init>(*o.action, "init");
  }
  needsPrepare_ = false;
  workOutAllReach();
}

// ---- where the actions reach ------------------------------------------------------------------

bool StateMachine::workOutReach(State& s) {
  // Worked out into the machine's scratch, which trades places with the state's answer when the
  // answer changed: both keep their room, so an entry allocates nothing once they have grown.
  State::Reached& now = reachScratch_;
  now.home = true;
  now.readsMainCamera = false;
  now.reads.clear();
  HomeCheck check(*this, now);
  for (StateAction* a : s.actions) {
    const TypeInfo* t = a->type();
    const Access touch = t ? t->touchesOf(a) : Access::Scene;
    if (!has(touch, Access::Home)) {
      now.home = false;
      break;
    }
    now.readsMainCamera = now.readsMainCamera || has(touch, Access::ReadsMainCamera);
    for (const FieldDesc& f : t->fields) {
      if (!f.reach) continue;
      check.readsOnly = f.readsOnly;
      f.reach(a, check);
    }
    if (!now.home) break;
  }
  if (!now.home) {
    now.readsMainCamera = false;
    now.reads.clear();
  }
  const State::Reached& was = s.reach;
  const bool same =
      was.home == now.home && was.readsMainCamera == now.readsMainCamera &&
      std::equal(was.reads.begin(), was.reads.end(), now.reads.begin(), now.reads.end(),
                 [](const Ref<SceneObject>& a, const Ref<SceneObject>& b) { return a.sameTarget(b); });
  if (same) return false;
  std::swap(s.reach, now);
  reachKnown_ = false;
  detail::EngineInternals::markPlanStale(engine());
  return true;
}

void StateMachine::workOutAllReach() {
  for (auto& s : states_) workOutReach(*s);
  reachKnown_ = false;
  detail::EngineInternals::markPlanStale(engine());
}

HomeReach StateMachine::homeReach() {
  if (!reachKnown_) {
    reachKnown_ = true;
    reachHome_ = prepared_ && !host && owner();
    readsMainCamera_ = false;
    reads_.clear();
    for (const auto& s : states_) {
      reachHome_ = reachHome_ && s->reach.home;
      readsMainCamera_ = readsMainCamera_ || s->reach.readsMainCamera;
      reads_.insert(reads_.end(), s->reach.reads.begin(), s->reach.reads.end());
    }
  }
  HomeReach r;
  r.home = reachHome_;
  if (r.home) {
    r.reads = reads_;
    if (readsMainCamera_) r.readsTagged = Camera::kMainCameraTag;
  }
  return r;
}

// Switching on also raises the flag of every host up the chain; switching off leaves the hosts as
// they are. Each machine touched binds its fields again at its next update.
void StateMachine::setHandleFixedStep(bool on) {
  handleFixedStep = on;
  needsPrepare_ = true;
  for (StateMachine* m = host; m; m = m->host) {
    m->handleFixedStep = m->handleFixedStep || on;
    m->needsPrepare_ = true;
  }
}

// An exception from a hook becomes an error entry and goes no further, so the caller's loop and
// its busy_ count carry on as if the hook had returned.
template <void (StateAction::*Hook)()>
[[gnu::always_inline]] inline void StateMachine::call(StateAction& a, const char* hookName) {
  try {
    (a.*Hook)();
  } catch (const std::exception& ex) {
    write(LogLevel::Error, std::string("Exception in ") + hookName + ": " + ex.what(), &a);
  } catch (...) {
    write(LogLevel::Error, std::string("Exception in ") + hookName + ": unknown error", &a);
  }
}

template <void (StateAction::*Hook)()>
void StateMachine::runHook(const HookSpan& list, const char* hookName) {
  State* s = active_;
  if (!s) return;
  // While busy_ is above zero, sendEvent and setState only record their target, so the state is
  // not left in the middle of this loop.
  ++busy_;
  StateAction* const* const end = list.first + list.count;
  // In a long list each action's first line would be a wait for memory at its call; it is
  // fetched kAhead actions early (far enough to arrive in time, near enough to stay in cache).
  constexpr ptrdiff_t kAhead = 6;
  for (StateAction* const* it = list.first; it != end; ++it) {
    // With 10 actions, index 3 fetches index 9; from index 4 on nothing lies far enough ahead.
    if (end - it > kAhead) __builtin_prefetch(it[kAhead]);
    StateAction* a = *it;
    if (a->flags_ != StateAction::kEntered) continue;  // not entered, or finished
    call<Hook>(*a, hookName);
    if (pending_) break;  // the rest of the state's actions skip this pass
  }
  --busy_;
  if (pending_)
    processPending();
  else
    checkFinished(*s);
}

// The active state's own transitions come before the global ones, and the first match ends the
// search even if its target is null.
State* StateMachine::targetFor(int event) const {
  if (!active_) return nullptr;
  for (const Transition& t : active_->transitions)
    if (t.event == event) return t.target;
  for (const Transition& t : globalTransitions_)
    if (t.event == event) return t.target;
  return nullptr;
}

void StateMachine::sendEvent(int id, EventSender by) {
  if (id < 0 || static_cast<size_t>(id) >= events_.size() || !active_ || exiting_ || destroying()) return;
  requireOwnMachine(*this);
  reportEvent(id, events_[static_cast<size_t>(id)], by);
  State* target = targetFor(id);
  if (!target || pending_) return;  // no transition, or one is already waiting (the first wins)
  pending_ = target;
  pendingEvent_ = id;
  if (busy_ == 0) processPending();
}

void StateMachine::sendEvent(std::string_view name, EventSender by) {
  int id = findEvent(name);
  if (id < 0) {
    // Unknown to every transition: still traced, so a mistyped event is visible (but, like any
    // event, not while the state is being left or the machine destroyed).
    if (!active_ || exiting_ || destroying()) return;
    requireOwnMachine(*this);
    reportEvent(-1, name, by);
    return;
  }
  sendEvent(id, by);
}

void StateMachine::reportEvent(int id, std::string_view name, const EventSender& by) {
  Runtime& rt = Runtime::of(engine());
  if (rt.tracer)
    trace(rt, Json{{"frame", engine().frame()},
                   {"machine", sourceName()},
                   {"type", "event"},
                   {"state", active_->name},
                   {"event", name},
                   {"sender", by.text()}});
  if (rt.observer) observeEvent(rt, *this, *active_, id, name, by);
}

void StateMachine::sendEvent(int id) { sendEvent(id, EventSender{}); }
void StateMachine::sendEvent(std::string_view name) { sendEvent(name, EventSender{}); }

void StateMachine::setState(State* s) {
  if (!s || exiting_) return;
  requireOwnMachine(*this);
  pending_ = s;
  pendingEvent_ = -1;
  if (busy_ == 0) processPending();
}

void StateMachine::processPending() {
  if (processing_) return;  // the outer loop takes the next transition
  // A state set or an event sent before the machine's first frame: its actions are bound and
  // initialised before anything is entered, as at start.
  if (!prepared_) prepare();
  processing_ = true;
  Runtime& rt = Runtime::of(engine());
  while (pending_) {
    if (transitionFrame_ != engine().frame()) {
      transitionFrame_ = engine().frame();
      transitionsThisFrame_ = 0;
    }
    if (++transitionsThisFrame_ > rt.maxTransitionsPerFrame) {
      pending_ = nullptr;
      write(LogLevel::Error,
            "More than " + std::to_string(rt.maxTransitionsPerFrame) +
                " transitions in one frame; stopped in state " + (active_ ? active_->name : std::string()),
            nullptr);
      break;
    }
    State* next = pending_;
    int event = pendingEvent_;
    pending_ = nullptr;
    State* prev = active_;
    if (prev) exitState(*prev);
    active_ = next;
    bindHooks();
    if (rt.tracer)
      trace(rt, Json{{"frame", engine().frame()},
                     {"machine", sourceName()},
                     {"type", "state"},
                     {"from", prev ? Json(prev->name) : Json(nullptr)},
                     {"to", next->name},
                     {"event", event >= 0 ? Json(events_[static_cast<size_t>(event)]) : Json(nullptr)}});
    if (rt.observer) observeChange(rt, *this, prev, *next, event);
    enterState(*next);
  }
  processing_ = false;
}

// The spans point straight into the active state's lists, so this must run again whenever the
// active state changes or its lists grow.
void StateMachine::bindHooks() {
  auto span = [](const std::vector<StateAction*>& v) { return HookSpan{v.data(), v.size()}; };
  if (!active_) {
    updates_ = lates_ = fixeds_ = HookSpan{};
    setFrameHint(nullptr);
    return;
  }
  updates_ = span(active_->updates);
  lates_ = span(active_->lates);
  fixeds_ = span(active_->fixeds);
  // The state's actions lie one after another in the arena: the first is where a pass starts.
  setFrameHint(active_->actions.empty() ? nullptr : active_->actions.front());
}

void StateMachine::enterState(State& s) {
  finishedSent_ = false;
  for (StateAction* a : s.actions) {
    a->flags_ = 0;
  }
  unfinished_ = s.actions.size();
  ++busy_;
  for (StateAction* a : s.actions) {
    a->flags_ |= StateAction::kEntered;
    call<&StateAction::enter>(*a, "enter");
    if (pending_) break;  // the remaining actions are not entered
  }
  --busy_;
  // Entry hooks may have filled in what the actions reach (a camera looked up, a mesh copied).
  workOutReach(s);
  if (!pending_) checkFinished(s);
}

// Only entered actions get exit, including those already finished. With exiting_ set, events and
// state changes requested by an exit hook are ignored, so the chosen target stands.
void StateMachine::exitState(State& s) {
  exiting_ = true;
  ++busy_;
  for (StateAction* a : s.actions) {
    if (!(a->flags_ & StateAction::kEntered)) continue;
    a->flags_ &= static_cast<uint8_t>(~StateAction::kEntered);
    call<&StateAction::exit>(*a, "exit");
  }
  --busy_;
  exiting_ = false;
}

void StateMachine::checkFinished(State& s) {
  // Every action of the state counts as unfinished from its entry until it finishes, so a count
  // of zero means all of them are done.
  if (finishedSent_ || active_ != &s || unfinished_ != 0) return;
  finishedSent_ = true;
  sendEvent(kFinished, EventSender::finished());
}

void StateMachine::started() {
  if (!prepared_) prepare();
  // A state set before the start is kept; the start state is entered only when none is active.
  if (!start_ || active_) return;
  setState(start_);
}

void StateMachine::update() {
  if (needsPrepare_) prepare();
  runHook<&StateAction::update>(updates_, "update");
}

void StateMachine::lateUpdate() {
  if (lateUpdateWanted) runHook<&StateAction::lateUpdate>(lates_, "lateUpdate");
}

void StateMachine::fixedStep() {
  if (handleFixedStep) runHook<&StateAction::fixedStep>(fixeds_, "fixedStep");
}

void StateMachine::destroyed() {}

namespace {

/// Writes a value in CBOR, byte for byte as Json::to_cbor does, into a buffer sized beforehand:
/// a first walk over the value only counts the bytes (kWrite false), the second writes them. The
/// library's writer passes each byte through an output adapter into a growing vector, which costs
/// a scene of 100,000 machines a tenth of its load and leaves each machine's copy with room to
/// spare.
template <bool kWrite>
class CborWriter {
public:
  explicit CborWriter(std::uint8_t* out = nullptr) : out_(out) {}
  size_t size() const { return size_; }

  void value(const Json& j) {
    switch (j.type()) {
      case Json::value_t::null:
        byte(0xF6);
        return;
      case Json::value_t::boolean:
        byte(j.get_ref<const Json::boolean_t&>() ? 0xF5 : 0xF4);
        return;
      case Json::value_t::number_integer: {
        const std::int64_t v = j.get_ref<const Json::number_integer_t&>();
        if (v >= 0)
          head(0x00, static_cast<std::uint64_t>(v));
        else
          head(0x20, static_cast<std::uint64_t>(-1 - v));
        return;
      }
      case Json::value_t::number_unsigned:
        head(0x00, j.get_ref<const Json::number_unsigned_t&>());
        return;
      case Json::value_t::number_float:
        number(j.get_ref<const Json::number_float_t&>());
        return;
      case Json::value_t::string:
        text(j.get_ref<const Json::string_t&>());
        return;
      case Json::value_t::array: {
        const auto& items = j.get_ref<const Json::array_t&>();
        head(0x80, items.size());
        for (const Json& x : items) value(x);
        return;
      }
      case Json::value_t::object: {
        const auto& members = j.get_ref<const Json::object_t&>();
        head(0xA0, members.size());
        for (const auto& [k, v] : members) {
          text(k);
          value(v);
        }
        return;
      }
      case Json::value_t::binary:
      case Json::value_t::discarded:
        // Not in a parsed document: written as the library writes it.
        {
          std::vector<std::uint8_t> bytes;
          Json::to_cbor(j, bytes);
          if constexpr (kWrite) std::memcpy(out_ + size_, bytes.data(), bytes.size());
          size_ += bytes.size();
        }
        return;
    }
  }

private:
  void byte(unsigned b) {
    if constexpr (kWrite) out_[size_] = static_cast<std::uint8_t>(b);
    ++size_;
  }
  /// The big-endian bytes of `v`, `n` of them.
  void bigEndian(std::uint64_t v, int n) {
    if constexpr (kWrite)
      for (int i = 0; i < n; ++i) out_[size_ + i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
    size_ += static_cast<size_t>(n);
  }
  /// A major type's head: the count or value in the shortest form.
  void head(unsigned major, std::uint64_t v) {
    if (v <= 0x17) {
      byte(major + static_cast<unsigned>(v));
    } else if (v <= 0xFF) {
      byte(major + 0x18);
      bigEndian(v, 1);
    } else if (v <= 0xFFFF) {
      byte(major + 0x19);
      bigEndian(v, 2);
    } else if (v <= 0xFFFFFFFF) {
      byte(major + 0x1A);
      bigEndian(v, 4);
    } else {
      byte(major + 0x1B);
      bigEndian(v, 8);
    }
  }
  void text(const std::string& s) {
    head(0x60, s.size());
    if constexpr (kWrite) std::memcpy(out_ + size_, s.data(), s.size());
    size_ += s.size();
  }
  /// A float as half-precision NaN or infinity, as single precision when that holds it exactly,
  /// else as double precision.
  void number(double d) {
    if (std::isnan(d)) {
      byte(0xF9), byte(0x7E), byte(0x00);
    } else if (std::isinf(d)) {
      byte(0xF9), byte(d > 0 ? 0x7C : 0xFC), byte(0x00);
    } else if (d >= static_cast<double>(std::numeric_limits<float>::lowest()) &&
               d <= static_cast<double>(std::numeric_limits<float>::max()) &&
               static_cast<double>(static_cast<float>(d)) == d) {
      byte(0xFA);
      bigEndian(std::bit_cast<std::uint32_t>(static_cast<float>(d)), 4);
    } else {
      byte(0xFB);
      bigEndian(std::bit_cast<std::uint64_t>(d), 8);
    }
  }

  std::uint8_t* out_;
  size_t size_ = 0;
};

}  // namespace

void StateMachine::setDefinition(const Json& source) {
  definition_.clear();
  if (source.is_null()) {
    definition_.shrink_to_fit();
    return;
  }
  CborWriter<false> count;
  count.value(source);
  std::vector<std::uint8_t> bytes(count.size());
  CborWriter<true>(bytes.data()).value(source);
  definition_ = std::move(bytes);
}

Json StateMachine::definition() const { return definition_.empty() ? Json() : Json::from_cbor(definition_); }

// ---- log --------------------------------------------------------------------------------------

void StateMachine::write(LogLevel level, std::string text, const StateAction* action) {
  // Errors reach the engine's log even with logging off, but are then not kept in the machine's
  // own log.
  if (!logEnabled && level != LogLevel::Error) return;
  std::string stateName = action ? action->state().name : (active_ ? active_->name : std::string());
  std::string actionName = action ? std::string(action->typeName()) : std::string();
  std::string source = sourceName() + " : " + stateName;
  if (!actionName.empty()) source += " : " + actionName;
  if (logEnabled) {
    // Stores a copy of the text, which is moved away in the engine call below.
    log_.push_back({engine().frame(), level, stateName, actionName, text});
    while (log_.size() > kMachineLogCapacity) log_.pop_front();
  }
  engine().write(level, std::move(text), owner(), std::move(source));
}

}  // namespace swkit
