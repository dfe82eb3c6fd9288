#include "player/live_page/recorder.hpp"

namespace swkit::live_page {

namespace {

void collectMachines(SceneObject& o, std::vector<StateMachine*>& out) {
  for (Component* c : o.components())
    if (auto* m = dynamic_cast<StateMachine*>(c); m && !m->destroying()) out.push_back(m);
  for (SceneObject* ch : o.children())
    if (!ch->destroying()) collectMachines(*ch, out);
}

}  // namespace

int stateIndex(const StateMachine& m, const State* s) {
  if (!s) return -1;
  const auto& states = m.states();
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].get() == s) return static_cast<int>(i);
  return -1;
}

Recorder::Recorder(Engine& engine) : engine_(engine) {
  ring_.resize(kTimelineCapacity);
  texts_.resize(kTimelineCapacity);
  marked_.resize(kTimelineCapacity);
  rescan();
}

/// The id of a machine that is sending an event or changing state: its object slot leads to it.
[[gnu::always_inline]] inline int Recorder::trackOf(const StateMachine& m) {
  const ObjectId oid = m.id();
  if (oid.index < bySlot_.size()) {
    const int k = bySlot_[oid.index];
    if (k >= 0 && latest_[static_cast<size_t>(k)].generation == oid.generation) return k;
  }
  return idOf(m);
}

/// The index of state `s` in machine `k` (`m`), from the addresses kept at registration.
[[gnu::always_inline]] inline int Recorder::stateOf(int k, const StateMachine& m, const State* s) const {
  if (!s) return -1;
  const Live& l = latest_[static_cast<size_t>(k)];
  for (uint32_t i = 0; i < kInlineStates; ++i)
    if (l.first[i] == s) return static_cast<int>(i);
  for (uint32_t i = kInlineStates; i < l.stateCount; ++i)
    if (stateAt_[l.states + i] == s) return static_cast<int>(i);
  return stateIndex(m, s);  // a state added after the machine was registered
}

[[gnu::always_inline]] inline void Recorder::markDirty(Live& l, int k) {
  // A place that holds another machine (or lies past the end) is left from an earlier publish.
  if (l.dirtyAt < dirty_.size() && dirty_[l.dirtyAt].machine == k) {
    dirty_[l.dirtyAt].state = l.state;
    return;
  }
  l.dirtyAt = static_cast<uint32_t>(dirty_.size());
  dirty_.push_back({k, l.state});
}

[[gnu::always_inline]] inline Recorder::Entry& Recorder::push(Entry::Kind kind, int machine) {
  Entry& e = ring_[slotOf(++nextSeq_)];
  e.kind = kind;
  e.frame = engine_.frame();
  e.machine = machine;
  e.event = e.state = e.from = -1;
  e.sender = Sender{};
  // What a batch always carries (log lines and the entries of a machine a page shows) is also
  // listed apart, so that a batch finds it without walking the entries it leaves out. The list
  // never holds more than the ring does, so what it drops has left the ring already.
  if (machine < 0 || watched_[static_cast<size_t>(machine)])
    marked_[(markedCount_++) % kTimelineCapacity] = nextSeq_;
  return e;
}

void Recorder::eventSent(const StateMachine& m, const State& state, int id, std::string_view name,
                         const EventSender& by) {
  const int k = trackOf(m);
  // The sending action's machine is found as the receiver is (it is the receiver, unless an
  // action forwarded the event); a widget's path is kept as a name, made when a widget sends.
  Sender s;
  s.kind = by.kind;
  s.route = by.route;
  if (const StateAction* a = by.sendingAction()) {
    s.machine = &a->machine() == &m ? k : trackOf(a->machine());
    s.action = a;
  } else if (const SceneObject* o = by.widgetObject()) {
    s.machine = static_cast<int>(nameId(o->path()));
  }
  Entry& e = push(Entry::Event, k);
  e.state = stateOf(k, m, &state);
  e.event = id;
  e.sender = s;
  if (id < 0) texts_[slotOf(nextSeq_)].text.assign(name);
}

void Recorder::stateChanged(const StateMachine& m, const State* from, const State& to, int id) {
  const int k = trackOf(m);
  Entry& e = push(Entry::Change, k);
  e.state = stateOf(k, m, &to);
  e.from = stateOf(k, m, from);
  e.event = id;
  Live& l = latest_[static_cast<size_t>(k)];
  l.state = e.state;
  l.from = e.from;
  l.event = id;
  markDirty(l, k);
}

void Recorder::logged(const LogEntry& l) {
  push(Entry::Log, -1);
  Text& t = texts_[slotOf(nextSeq_)];
  t.level = l.level;
  t.source = l.source;
  t.text = l.text;
}

uint32_t Recorder::nameId(const std::string& plain) {
  auto [it, added] = nameIds_.try_emplace(plain, static_cast<uint32_t>(names_.size()));
  if (added) names_.push_back(plain);
  return it->second;
}

int Recorder::idOf(const StateMachine& m) {
  const ObjectId oid = m.id();
  if (oid.index < bySlot_.size() && bySlot_[oid.index] >= 0 &&
      latest_[static_cast<size_t>(bySlot_[oid.index])].generation == oid.generation && oid.generation != 0)
    return bySlot_[oid.index];
  Live l;
  l.generation = oid.generation;
  l.state = stateIndex(m, m.activeState());
  l.path = nameId(m.sourceName());
  l.states = static_cast<uint32_t>(stateAt_.size());
  for (const auto& st : m.states()) {
    stateAt_.push_back(st.get());
    stateName_.push_back(nameId(st->name));
  }
  l.stateCount = static_cast<uint32_t>(stateAt_.size()) - l.states;
  for (uint32_t i = 0; i < std::min(kInlineStates, l.stateCount); ++i) l.first[i] = stateAt_[l.states + i];
  l.events = static_cast<uint32_t>(eventName_.size());
  for (const std::string& n : m.events()) eventName_.push_back(nameId(n));
  l.eventCount = static_cast<uint32_t>(eventName_.size()) - l.events;
  rows_.push_back(Ref<StateMachine>(const_cast<StateMachine*>(&m)));
  latest_.push_back(l);
  watched_.push_back(0);
  dirty_.reserve(rows_.size());  // so that marking a machine never allocates
  const int id = static_cast<int>(rows_.size() - 1);
  if (oid.generation != 0) {
    if (bySlot_.size() <= oid.index) bySlot_.resize(oid.index + 1, -1);
    bySlot_[oid.index] = id;
  }
  markDirty(latest_.back(), id);  // pages that know the scene from before learn its state
  return id;
}

void Recorder::rescan() {
  std::vector<StateMachine*> ms;
  for (SceneObject* o : engine_.roots())
    if (!o->destroying()) collectMachines(*o, ms);
  for (StateMachine* m : ms) idOf(*m);
}

StateMachine* Recorder::machine(long long k) const {
  if (k < 0 || static_cast<size_t>(k) >= rows_.size()) return nullptr;
  StateMachine* m = rows_[static_cast<size_t>(k)].get();
  return m && !m->destroying() ? m : nullptr;
}

void Recorder::setWatched(const std::vector<int>& machines) {
  // A page's first batch is a full one, which walks the whole ring, so it misses nothing
  // recorded before this.
  for (int k : watchedIds_) watched_[static_cast<size_t>(k)] = 0;
  watchedIds_.clear();
  for (int k : machines)
    if (k >= 0 && static_cast<size_t>(k) < watched_.size() && !watched_[static_cast<size_t>(k)]) {
      watched_[static_cast<size_t>(k)] = 1;
      watchedIds_.push_back(k);
    }
}

Recording::Recording(Engine& e, Recorder& r) : engine_(e) {
  Runtime::of(e).observer = &r;
  listener_ = e.log.listen([&r](const LogEntry& l) { r.logged(l); });
}

Recording::~Recording() {
  Runtime::of(engine_).observer = nullptr;
  engine_.log.unlisten(listener_);
}

}  // namespace swkit::live_page
