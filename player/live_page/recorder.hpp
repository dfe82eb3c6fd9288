#pragma once
// The live page's recorder: the runtime's observer and a log listener that keep what the machines
// do (events sent, state changes, log lines) in a bounded timeline ring, and each machine's latest
// state, in compact arrays written without allocating. It knows nothing of JSON or HTTP: the wire
// (wire.hpp) reads it to build what a page is sent.
//
// Everything here runs on the engine's thread.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit::live_page {

/// The index of state `s` among `m`'s states; -1 for none.
int stateIndex(const StateMachine& m, const State* s);

class Recorder final : public RuntimeObserver {
public:
  static constexpr size_t kTimelineCapacity = 2048;  ///< timeline entries kept
  static constexpr size_t kTimelineOthers = 50;  ///< entries of unselected machines a batch carries at most
  static constexpr uint32_t kInlineStates = 3;

  /// What recording and batches read and write of a machine, in one cache line: the generation of
  /// its object slot, where its names are (its source name, its states' names in stateName_, its
  /// events' in eventName_, as indices into the name table), its first states' addresses (the rest
  /// are in stateAt_), and its latest state as recorded (what a batch's "active" carries).
  struct alignas(64) Live {
    uint32_t generation = 0;  ///< of the machine's object slot (0 never names a live object)
    uint32_t dirtyAt = 0;     ///< its place in the changed list when its state changed since the last publish
    int state = -1, from = -1, event = -1;
    uint32_t path = 0;                    ///< name index of its source name
    uint32_t states = 0, stateCount = 0;  ///< its range in stateAt_ / stateName_
    uint32_t events = 0, eventCount = 0;  ///< its range in eventName_
    const State* first[kInlineStates] = {};
  };
  /// Who sent an event, as a batch names it: the sender's kind and route, and for an action its
  /// machine's id and the action (whose place and type a batch reads while that machine lives:
  /// recording reads nothing of it); for a widget the name index of its object's path.
  struct Sender {
    EventSender::Kind kind = EventSender::Kind::Engine;
    EventSender::Route route = EventSender::Route::None;
    int machine = -1;  ///< an action's machine id; a widget's path as a name index
    const StateAction* action = nullptr;
  };
  /// One timeline entry: event, state change or log line (whose text is at the same slot).
  struct Entry {
    enum Kind : uint8_t { Event, Change, Log };
    int frame = 0;
    int machine = -1;  ///< id, -1 for a log line
    /// The machine's event id; -1: none (change) or a name no transition knows (event, in the text).
    int event = -1;
    int state = -1, from = -1;  ///< state indices in the machine
    Kind kind = Log;
    Sender sender;  ///< an event's
  };
  /// Text of a log line or of an event name no transition knows.
  struct Text {
    LogLevel level = LogLevel::Info;
    std::string source, text;
  };
  /// A machine whose state changed since the last publish, with that state.
  struct Changed {
    int machine, state;
  };

  /// Registers every machine of `engine`'s scene.
  explicit Recorder(Engine& engine);

  // ---- the observer (inside frames) --------------------------------------------------------

  // Recording writes a few words into the timeline ring and the machine's live record: the
  // machine's object slot gives its id, the state is found among the machine's states kept here.
  // Nothing here allocates, except once for a machine seen for the first time.
  void eventSent(const StateMachine& m, const State& state, int id, std::string_view name,
                 const EventSender& by) override;
  void stateChanged(const StateMachine& m, const State* from, const State& to, int id) override;
  void logged(const LogEntry& l);

  // ---- machines ----------------------------------------------------------------------------

  /// The id of machine `m`, registering it when it is new.
  int idOf(const StateMachine& m);
  /// Registers every machine of the scene not known yet.
  void rescan();
  /// The live machine with id `k`, or null (no such id, or destroyed).
  StateMachine* machine(long long k) const;
  /// Machines registered so far (ids 0 to count-1, destroyed ones included).
  size_t machineCount() const { return rows_.size(); }
  /// Whether machine `k`'s object still holds it (a destroyed machine keeps its id and records).
  bool machineKept(size_t k) const { return static_cast<bool>(rows_[k].get()); }
  /// The machine's own object, null once it is gone (for names added after it was registered).
  const StateMachine* machineObject(size_t k) const { return rows_[k].get(); }
  const Live& live(size_t k) const { return latest_[k]; }
  /// The machines whose state changed since the last clearChanged().
  const std::vector<Changed>& changed() const { return dirty_; }
  void clearChanged() { dirty_.clear(); }

  // ---- names -------------------------------------------------------------------------------

  /// Machine, state and event names, each kept once: name(i) for the indices in Live.
  const std::string& name(uint32_t i) const { return names_[i]; }
  size_t nameCount() const { return names_.size(); }
  /// The name index of state `st` of machine `r`; -1 for none.
  long long stateName(const Live& r, int st) const {
    return st >= 0 && static_cast<uint32_t>(st) < r.stateCount
               ? static_cast<long long>(stateName_[r.states + static_cast<uint32_t>(st)])
               : -1;
  }
  /// The name index of event `ev` of machine `r`; -1 when it is not among those kept.
  long long eventName(const Live& r, int ev) const {
    return ev >= 0 && static_cast<uint32_t>(ev) < r.eventCount
               ? static_cast<long long>(eventName_[r.events + static_cast<uint32_t>(ev)])
               : -1;
  }

  // ---- the timeline ------------------------------------------------------------------------

  /// Entries recorded so far; entry `seq` counts from 1.
  uint64_t newest() const { return nextSeq_; }
  /// The oldest entry still in the ring.
  uint64_t oldestKept() const { return nextSeq_ > kTimelineCapacity ? nextSeq_ - kTimelineCapacity + 1 : 1; }
  const Entry& entry(uint64_t seq) const { return ring_[slotOf(seq)]; }
  const Text& text(uint64_t seq) const { return texts_[slotOf(seq)]; }

  /// The machines some page shows: from now on their entries are listed apart as they record, so
  /// that a batch finds them without walking the entries it leaves out.
  void setWatched(const std::vector<int>& machines);

  /// The entries a page that was sent everything up to `sentSeq` is sent now, in the order
  /// recorded: every log line and every entry of machine `watch`, and of the other machines'
  /// entries the newest kTimelineOthers. `full`: the page's first batch, which walks the ring (its
  /// machine was not yet listed apart when the entries were recorded). Calls `send(seq)` for each;
  /// returns how many were left out (or overwritten in the ring before this).
  template <class Send>
  uint64_t since(uint64_t sentSeq, int watch, bool full, Send&& send) const;

private:
  /// The ring slot of entry `seq`.
  static size_t slotOf(uint64_t seq) { return static_cast<size_t>((seq - 1) % kTimelineCapacity); }
  static bool alwaysSent(const Entry& e, int watch) {
    return e.kind == Entry::Log || (e.machine == watch && e.machine >= 0);
  }
  uint32_t nameId(const std::string& plain);
  int trackOf(const StateMachine& m);
  int stateOf(int k, const StateMachine& m, const State* s) const;
  void markDirty(Live& l, int k);
  Entry& push(Entry::Kind kind, int machine);

  Engine& engine_;
  std::vector<Ref<StateMachine>> rows_;  // machines by id
  std::vector<Live> latest_;             // what recording and batches use of them, by id
  std::vector<Changed> dirty_;           // the machines whose state changed since the last publish
  std::vector<int> bySlot_;              // machine ids by object slot (ObjectId index), -1: none
  std::vector<const State*> stateAt_;    // every machine's states, in its row's range
  std::vector<uint32_t> stateName_;      // their names (names_ indices)
  std::vector<uint32_t> eventName_;      // every machine's event names (names_ indices), in its row's range
  std::vector<std::string> names_;       // machine, state and event names, each once
  std::unordered_map<std::string, uint32_t> nameIds_;
  std::vector<Entry> ring_;       // the timeline, kTimelineCapacity entries
  std::vector<uint64_t> marked_;  // the newest entries that batches always carry, a ring too
  uint64_t markedCount_ = 0;      // entries listed in marked_ so far
  std::vector<uint8_t> watched_;  // by machine id: a page shows it (its entries go to marked_)
  std::vector<int> watchedIds_;   // the machines watched_ marks
  std::vector<Text> texts_;       // text of its log lines and unknown events, at the same slots
  uint64_t nextSeq_ = 0;          // entries recorded so far
};

/// Attaches a recorder to an engine while it lives: the runtime's observer and a log listener.
class Recording {
public:
  Recording(Engine& e, Recorder& r);
  ~Recording();
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;

private:
  Engine& engine_;
  size_t listener_;
};

template <class Send>
uint64_t Recorder::since(uint64_t sentSeq, int watch, bool full, Send&& send) const {
  const uint64_t first = std::max(sentSeq + 1, oldestKept());
  uint64_t dropped = first - (sentSeq + 1);
  // How far back the newest others reach.
  size_t room = kTimelineOthers;
  uint64_t newest = nextSeq_ + 1;  // the oldest of the newest others sent
  while (room > 0 && newest > first) {
    --newest;
    if (!alwaysSent(ring_[slotOf(newest)], watch)) --room;
  }
  // Before `newest` only what is always sent goes; the list of marked entries finds it.
  uint64_t kept = 0;
  if (full) {
    for (uint64_t q = first; q < newest; ++q)
      if (alwaysSent(ring_[slotOf(q)], watch)) {
        send(q);
        ++kept;
      }
  } else {
    uint64_t i = markedCount_;
    while (i > 0 && markedCount_ - i < kTimelineCapacity && marked_[(i - 1) % kTimelineCapacity] >= first)
      --i;
    for (; i < markedCount_; ++i) {
      const uint64_t q = marked_[i % kTimelineCapacity];
      if (q >= newest) break;
      if (alwaysSent(ring_[slotOf(q)], watch)) {
        send(q);
        ++kept;
      }
    }
  }
  dropped += newest - first - kept;
  for (uint64_t q = newest; q <= nextSeq_; ++q) send(q);
  return dropped;
}

}  // namespace swkit::live_page
