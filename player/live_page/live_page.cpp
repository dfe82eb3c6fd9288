#include "player/live_page/live_page.hpp"

#include <httplib.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/engine/engine.hpp"
#include "platform/engine/text_file.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/fsm_traits.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_dump.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "player/core/frame_loop.hpp"
#include "player/core/graph.hpp"

namespace swkit {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kTimelineCapacity = 2048;     // timeline entries kept for the page
constexpr size_t kTimelineOthers = 50;         // entries of unselected machines a batch carries at most
constexpr size_t kMaxControlBody = 16 * 1024;  // control requests are small JSON objects
constexpr size_t kMaxPayload = 1024 * 1024;    // what the server reads of any request at all
constexpr size_t kOutboxLimit = 8;             // batches waiting for a slow page before a resync
constexpr auto kBatchInterval = std::chrono::milliseconds(34);  // at most 30 batches a second
constexpr uint64_t kWatchEvery = 4;                             // batches per dump of a page's watch
constexpr auto kIdleWait = std::chrono::milliseconds(20);       // how often a waiting loop looks up
constexpr auto kReplyTimeout = std::chrono::seconds(10);
constexpr int kMaxStep = 100000;
constexpr double kMinSpeed = 0.25, kMaxSpeed = 8;

struct Reply {
  int status = 200;
  std::string body;
  std::string type = "application/json";
};

Reply okReply(const Json& j) { return {200, j.dump(), "application/json"}; }
Reply badRequest(const std::string& message) {
  return {400, Json{{"error", message}}.dump(), "application/json"};
}

/// Work for the engine's thread, with the reply the HTTP thread waits for.
struct Job {
  std::function<Reply()> work;
  std::promise<Reply> done;
};

/// What a batch's "status" carries: the frame and the run's state.
struct RunStatus {
  int frame = 0;
  bool paused = false, ended = false;
  double speed = 1;  // 0: as fast as possible
  int late = 0;
  bool operator==(const RunStatus&) const = default;
};

/// One open event stream (one page). The engine thread fills the outbox; the stream's HTTP
/// thread empties it.
struct Client {
  int watchMachine = -1;
  std::string watchObject;
  // Engine thread only: what this page has been sent.
  bool fresh = true;
  uint64_t batches = 0;
  uint64_t controlsSeen = 0;  // the session's control count when the watch was last dumped
  uint64_t sentSeq = 0;
  std::optional<RunStatus> sentStatus;
  std::string sentWatch;     // as JSON text
  Ref<SceneObject> watched;  // the object at watchObject, once found
  // Under the hub's lock.
  std::deque<std::string> outbox;
  bool closed = false;
  std::condition_variable ready;
};

/// What the HTTP threads and the engine thread share, under one lock.
struct Hub {
  std::mutex lock;
  std::condition_variable wake;  // the engine thread waits on it for jobs
  std::deque<std::shared_ptr<Job>> jobs;
  std::vector<std::shared_ptr<Client>> clients;
  std::map<int, std::string> svgs;  // laid-out graphs by machine id
  bool stopping = false;

  /// Runs `work` on the engine thread and waits for its reply.
  Reply call(std::function<Reply()> work) {
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    std::future<Reply> f = job->done.get_future();
    {
      std::lock_guard<std::mutex> l(lock);
      if (stopping) return {503, Json{{"error", "the inspector is stopping"}}.dump()};
      jobs.push_back(job);
    }
    wake.notify_all();
    if (f.wait_for(kReplyTimeout) != std::future_status::ready)
      return {503, Json{{"error", "the run did not answer in time"}}.dump()};
    return f.get();
  }
};

/// Reads a value the way scene files give a variable's value.
class ValueContext final : public LoadContext {
public:
  using LoadContext::LoadContext;
  void defer(std::function<void()> f) override { f(); }
  SceneObject* findObject(std::string_view path) override { return engine.findPath(path); }
};

/// The signals that end a run under the live page, blocked on every thread so the loop can look for them.
class LivePageSignals {
public:
  LivePageSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~LivePageSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  LivePageSignals(const LivePageSignals&) = delete;
  LivePageSignals& operator=(const LivePageSignals&) = delete;
  /// Takes a pending SIGINT or SIGTERM; true when there was one.
  bool pending() {
    timespec zero{0, 0};
    return sigtimedwait(&set_, nullptr, &zero) > 0;
  }

private:
  sigset_t set_, old_;
};

bool isLoopback(std::string_view addr) {
  return addr == "localhost" || addr == "::1" || addr.starts_with("127.");
}

bool isIpLiteral(std::string_view h) {
  if (h.empty()) return false;
  if (h.front() == '[') return h.back() == ']';
  for (char c : h)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.')) return false;
  return true;
}

void collectMachines(SceneObject& o, std::vector<StateMachine*>& out) {
  for (Component* c : o.components())
    if (auto* m = dynamic_cast<StateMachine*>(c); m && !m->destroying()) out.push_back(m);
  for (SceneObject* ch : o.children())
    if (!ch->destroying()) collectMachines(*ch, out);
}

int stateIndex(const StateMachine& m, const State* s) {
  if (!s) return -1;
  const auto& states = m.states();
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].get() == s) return static_cast<int>(i);
  return -1;
}

/// Appends `s` as a JSON string (quoted, escaped).
void appendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    const auto u = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20)
          fmt::format_to(std::back_inserter(out), "\\u{:04x}", u);
        else
          out += ch;
    }
  }
  out += '"';
}

/// The text of a batch as it is built. Pieces are copied in without a check per character; the
/// buffer is kept from batch to batch, so building one allocates nothing once it has grown.
class BatchText {
public:
  void clear() { size_ = 0; }
  size_t size() const { return size_; }
  char back() const { return buf_[size_ - 1]; }
  void pop_back() { --size_; }
  void truncate(size_t n) { size_ = n; }
  /// Counts `n` characters written where room() pointed.
  void advance(size_t n) { size_ += n; }
  /// Makes room for `n` more characters and returns where they go.
  [[gnu::always_inline]] char* room(size_t n) {
    if (size_ + n > buf_.size()) [[unlikely]]
      grow(n);
    return buf_.data() + size_;
  }
  template <size_t N>
  void lit(const char (&s)[N]) {
    std::memcpy(room(N - 1), s, N - 1);
    size_ += N - 1;
  }
  void put(std::string_view s) {
    std::memcpy(room(s.size()), s.data(), s.size());
    size_ += s.size();
  }
  void put(char c) {
    *room(1) = c;
    ++size_;
  }
  void num(long long v) {
    char* p = room(24);
    size_ = static_cast<size_t>(std::to_chars(p, p + 24, v).ptr - buf_.data());
  }
  void real(double v) {
    char* p = room(40);
    size_ += fmt::format_to_n(p, 40, "{}", v).size;
  }
  /// `s` as a JSON string (quoted, escaped).
  void quoted(std::string_view s) {
    bool plain = true;
    for (char ch : s) plain = plain && static_cast<unsigned char>(ch) >= 0x20 && ch != '"' && ch != '\\';
    if (plain) {
      put('"');
      put(s);
      put('"');
      return;
    }
    scratch_.clear();
    appendJsonString(scratch_, s);
    put(scratch_);
  }
  std::string str() const { return std::string(buf_.data(), size_); }

private:
  [[gnu::noinline]] void grow(size_t n) { buf_.resize(std::max(buf_.size() * 2, size_ + n + 4096)); }
  std::vector<char> buf_;
  size_t size_ = 0;
  std::string scratch_;
};

// ---- the session ------------------------------------------------------------------------------

class Session final : public RuntimeObserver {
  friend class swkit::LivePageLoad;  // measures the engine side without the server

public:
  Session(Engine& e, std::string bind, int port, bool live)
      : engine_(e), bind_(std::move(bind)), port_(port), live_(live) {
    if (bind_.empty()) bind_ = "127.0.0.1";
    ring_.resize(kTimelineCapacity);
    texts_.resize(kTimelineCapacity);
    marked_.resize(kTimelineCapacity);
    rescan();
  }

  /// Trace replay: the recorded lines, served to the page as they are.
  std::string traceJson;

  // ---- observer (engine thread, inside frames) ---------------------------------------------

  // Recording writes a few words into the timeline ring and the machine's live record, all in
  // the session's own compact arrays: the machine's slot gives its id, the state is found among
  // the machine's states kept here. Text is made only when a batch is built, and only for what it
  // carries. Nothing here allocates, except once for a machine seen for the first time.
  void eventSent(const StateMachine& m, const State& state, int id, std::string_view name) override {
    const int k = trackOf(m);
    Entry& e = push(Entry::Event, k);
    e.state = stateOf(k, m, &state);
    e.event = id;
    if (id < 0) texts_[slotOf(nextSeq_)].text.assign(name);
  }
  void stateChanged(const StateMachine& m, const State* from, const State& to, int id) override {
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
  void logged(const LogEntry& l) {
    push(Entry::Log, -1);
    Text& t = texts_[slotOf(nextSeq_)];
    t.level = l.level;
    t.source = l.source;
    t.text = l.text;
  }

  // ---- server ------------------------------------------------------------------------------

  /// Binds and starts serving; returns the port.
  int start() {
    server_.set_payload_max_length(kMaxPayload);
    server_.set_keep_alive_max_count(100);
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (!livePageHostAllowed(req.get_header_value("Host"), bind_, port_)) {
        res.status = 403;
        res.set_content("forbidden: the Host header does not name this inspector\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (req.method == "POST") {
        // A page from elsewhere may post to a loopback address; only our own page may control.
        const std::string origin = req.get_header_value("Origin");
        if (!origin.empty() && !(origin.starts_with("http://") &&
                                 livePageHostAllowed(std::string_view(origin).substr(7), bind_, port_))) {
          res.status = 403;
          res.set_content("forbidden: the request comes from another page\n", "text/plain");
          return httplib::Server::HandlerResponse::Handled;
        }
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_header(
          "Content-Security-Policy",
          "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; "
          "connect-src 'self'; frame-ancestors 'none'");
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_header("Cache-Control", "no-store");
      res.set_content(std::string(livePageHtml()), "text/html; charset=utf-8");
    });
    server_.Get("/api/scene", [this](const httplib::Request&, httplib::Response& res) {
      send(res, hub_.call([this] { return okReply(snapshot()); }));
    });
    server_.Get("/api/trace", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-store");
      res.set_content(traceJson.empty() ? std::string("[]") : traceJson, "application/json");
    });
    server_.Get("/api/graph",
                [this](const httplib::Request& req, httplib::Response& res) { graph(req, res); });
    server_.Get("/api/stream",
                [this](const httplib::Request& req, httplib::Response& res) { stream(req, res); });
    server_.Post("/api/control", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.body.size() > kMaxControlBody)
        return send(res,
                    badRequest(fmt::format("request body too large (at most {} bytes)", kMaxControlBody)));
      if (req.get_header_value("Content-Type").find("application/json") == std::string::npos)
        return send(res, badRequest("expected a JSON body (Content-Type: application/json)"));
      Json body = Json::parse(req.body, nullptr, false);
      if (body.is_discarded() || !body.is_object()) return send(res, badRequest("expected a JSON object"));
      send(res, hub_.call([this, body] { return control(body); }));
    });
    int port =
        port_ == 0 ? server_.bind_to_any_port(bind_) : (server_.bind_to_port(bind_, port_) ? port_ : -1);
    if (port < 0) throw std::runtime_error(fmt::format("the inspector cannot listen on {}:{}", bind_, port_));
    port_ = port;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    return port_;
  }

  void stop() {
    {
      std::lock_guard<std::mutex> l(hub_.lock);
      hub_.stopping = true;
      for (auto& c : hub_.clients) {
        c->closed = true;
        c->ready.notify_all();
      }
      for (auto& j : hub_.jobs) j->done.set_value({503, Json{{"error", "the inspector is stopping"}}.dump()});
      hub_.jobs.clear();
    }
    server_.stop();
    if (thread_.joinable()) thread_.join();
  }

  std::string url() const {
    return bind_.find(':') != std::string::npos ? fmt::format("http://[{}]:{}/", bind_, port_)
                                                : fmt::format("http://{}:{}/", bind_, port_);
  }

  // ---- the loop ----------------------------------------------------------------------------

  /// Frames of `dt` under the page's control, until a stop signal.
  void runLive(LivePageSignals& stop, int frames, float dt, const std::function<void()>& afterFrame,
               FramePacer& pacer) {
    dt_ = dt;
    pacer.setInterval(dt);
    int run = 0;
    while (!stop.pending()) {
      serviceJobs(pacer);
      const bool stepping = stepBudget_ > 0;
      if (!stepping && paused_) {
        publishIfDue();
        waitForJobs(Clock::now() + kIdleWait);
        continue;
      }
      if (!stepping && speed_ > 0 && Clock::now() < pacer.due()) {
        publishIfDue();
        waitForJobs(std::min(pacer.due(), Clock::now() + kIdleWait));
        continue;
      }
      if (!stepping) pacer.frameStarted();
      engine_.step(dt);
      afterFrame();
      ++run;
      if (stepping && --stepBudget_ == 0) paused_ = true;
      if (!pastEnd_ && run >= frames) {
        ended_ = true;
        paused_ = true;
        stepBudget_ = 0;
      }
      publishIfDue();
    }
  }

  /// Serves a recorded trace until a stop signal.
  void runTrace(LivePageSignals& stop) {
    FramePacer idle;
    while (!stop.pending()) {
      serviceJobs(idle);
      waitForJobs(Clock::now() + kIdleWait);
    }
  }

private:
  /// A machine the session knows, by id (the index in rows_ and latest_).
  struct Row {
    Ref<StateMachine> machine;
  };
  static constexpr uint32_t kInlineStates = 3;
  /// What recording and batches read and write of a machine, in one cache line: the generation of
  /// its object slot, where its names are (as JSON text in names_: its source name, its states'
  /// names in stateName_, its events' in eventName_), its first states' addresses (the rest are in
  /// stateAt_), and its latest state as recorded (what a batch's "active" carries).
  struct alignas(64) Live {
    uint32_t generation = 0;  ///< of the machine's object slot (0 never names a live object)
    uint32_t dirtyAt = 0;     ///< its place in dirty_ when its state changed since the last publish
    int state = -1, from = -1, event = -1;
    uint32_t path = 0;                    ///< names_ index of its source name
    uint32_t states = 0, stateCount = 0;  ///< its range in stateAt_ / stateName_
    uint32_t events = 0, eventCount = 0;  ///< its range in eventName_
    const State* first[kInlineStates] = {};
  };
  /// One timeline entry: event, state change or log line (whose text is in texts_ at the same slot).
  struct Entry {
    enum Kind : uint8_t { Event, Change, Log };
    int frame = 0;
    int machine = -1;  ///< id, -1 for a log line
    int event =
        -1;  ///< the machine's event id; -1: none (change) or a name no transition knows (event, in texts_)
    int state = -1, from = -1;  ///< state indices in the machine
    Kind kind = Log;
  };
  /// Text of a log line or of an event name no transition knows.
  struct Text {
    LogLevel level = LogLevel::Info;
    std::string source, text;
  };

  // ---- machines and timeline (engine thread) -----------------------------------------------

  uint32_t nameId(const std::string& plain) {
    std::string quoted;
    appendJsonString(quoted, plain);
    auto [it, added] = nameIds_.try_emplace(std::move(quoted), static_cast<uint32_t>(names_.size()));
    if (added) names_.push_back(it->first);
    return it->second;
  }

  /// The id of machine `m`, registering it when it is new.
  int idOf(const StateMachine& m) {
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
    rows_.push_back({Ref<StateMachine>(const_cast<StateMachine*>(&m))});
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

  /// The id of a machine that is sending an event or changing state: its object slot leads to it.
  [[gnu::always_inline]] int trackOf(const StateMachine& m) {
    const ObjectId oid = m.id();
    if (oid.index < bySlot_.size()) {
      const int k = bySlot_[oid.index];
      if (k >= 0 && latest_[static_cast<size_t>(k)].generation == oid.generation) return k;
    }
    return idOf(m);
  }

  /// The index of state `s` in machine `k` (`m`), from the addresses kept at registration.
  [[gnu::always_inline]] int stateOf(int k, const StateMachine& m, const State* s) const {
    if (!s) return -1;
    const Live& l = latest_[static_cast<size_t>(k)];
    for (uint32_t i = 0; i < kInlineStates; ++i)
      if (l.first[i] == s) return static_cast<int>(i);
    for (uint32_t i = kInlineStates; i < l.stateCount; ++i)
      if (stateAt_[l.states + i] == s) return static_cast<int>(i);
    return stateIndex(m, s);  // a state added after the machine was registered
  }

  [[gnu::always_inline]] void markDirty(Live& l, int k) {
    // A place that holds another machine (or lies past the end) is left from an earlier publish.
    if (l.dirtyAt < dirty_.size() && dirty_[l.dirtyAt].machine == k) {
      dirty_[l.dirtyAt].state = l.state;
      return;
    }
    l.dirtyAt = static_cast<uint32_t>(dirty_.size());
    dirty_.push_back({k, l.state});
  }

  /// Registers every machine of the scene not known yet.
  void rescan() {
    std::vector<StateMachine*> ms;
    for (SceneObject* o : engine_.roots())
      if (!o->destroying()) collectMachines(*o, ms);
    for (StateMachine* m : ms) idOf(*m);
  }

  StateMachine* machine(const Json& id) {
    if (!id.is_number_integer()) return nullptr;
    auto k = id.get<long long>();
    if (k < 0 || static_cast<size_t>(k) >= rows_.size()) return nullptr;
    StateMachine* m = rows_[static_cast<size_t>(k)].machine.get();
    return m && !m->destroying() ? m : nullptr;
  }

  /// The ring slot of entry `seq` (entries count from 1).
  static size_t slotOf(uint64_t seq) { return static_cast<size_t>((seq - 1) % kTimelineCapacity); }

  [[gnu::always_inline]] Entry& push(Entry::Kind kind, int machine) {
    Entry& e = ring_[slotOf(++nextSeq_)];
    e.kind = kind;
    e.frame = engine_.frame();
    e.machine = machine;
    e.event = e.state = e.from = -1;
    // What a batch always carries (log lines and the entries of a machine a page shows) is also
    // listed apart, so that a batch finds it without walking the entries it leaves out. The list
    // never holds more than the ring does, so what it drops has left the ring already.
    if (machine < 0 || watched_[static_cast<size_t>(machine)])
      marked_[(markedCount_++) % kTimelineCapacity] = nextSeq_;
    return e;
  }

  uint64_t oldestKept() const { return nextSeq_ > kTimelineCapacity ? nextSeq_ - kTimelineCapacity + 1 : 1; }

  std::string_view name(uint32_t id) const { return names_[id]; }

  /// State `st` of machine row `r` as JSON text ("null" for none).
  std::string_view stateText(const Live& r, int st) const {
    return st >= 0 && static_cast<uint32_t>(st) < r.stateCount
               ? name(stateName_[r.states + static_cast<uint32_t>(st)])
               : std::string_view("null");
  }

  /// Event `ev` of machine row `r` as JSON text ("null" for none).
  void appendEventText(BatchText& out, int k, int ev) const {
    const Live& r = latest_[static_cast<size_t>(k)];
    if (ev < 0) {
      out.lit("null");
    } else if (static_cast<uint32_t>(ev) < r.eventCount) {
      out.put(name(eventName_[r.events + static_cast<uint32_t>(ev)]));
    } else if (const StateMachine* m = rows_[static_cast<size_t>(k)].machine.get();
               m && static_cast<size_t>(ev) < m->events().size()) {
      out.quoted(m->eventName(ev));  // an event added after the machine was registered
    } else {
      out.lit("null");
    }
  }

  /// Entry `seq` as JSON, as the trace writes it; false when its machine is gone.
  bool appendEntry(BatchText& out, uint64_t seq) const {
    const Entry& e = ring_[slotOf(seq)];
    if (e.kind != Entry::Log && !rows_[static_cast<size_t>(e.machine)].machine) return false;
    out.lit("{\"frame\":");
    out.num(e.frame);
    if (e.kind == Entry::Log) {
      const Text& t = texts_[slotOf(seq)];
      out.lit(",\"type\":\"log\",\"level\":\"");
      out.put(levelName(t.level));
      out.lit("\",\"source\":");
      out.quoted(t.source);
      out.lit(",\"text\":");
      out.quoted(t.text);
      out.put('}');
      return true;
    }
    const Live& r = latest_[static_cast<size_t>(e.machine)];
    out.lit(",\"machine\":");
    out.put(name(r.path));
    if (e.kind == Entry::Event) {
      out.lit(",\"type\":\"event\",\"state\":");
      out.put(stateText(r, e.state));
      out.lit(",\"event\":");
      if (e.event < 0)
        out.quoted(texts_[slotOf(seq)].text);
      else
        appendEventText(out, e.machine, e.event);
    } else {
      out.lit(",\"type\":\"state\",\"from\":");
      out.put(stateText(r, e.from));
      out.lit(",\"to\":");
      out.put(stateText(r, e.state));
      out.lit(",\"event\":");
      appendEventText(out, e.machine, e.event);
    }
    out.put('}');
    return true;
  }

  // ---- snapshot, graphs, controls (engine thread) ------------------------------------------

  RunStatus statusNow() const { return {engine_.frame(), paused_, ended_, speed_, lateFrames_}; }
  static void appendStatus(BatchText& out, const RunStatus& s) {
    out.lit("{\"frame\":");
    out.num(s.frame);
    out.put(s.paused ? std::string_view(",\"paused\":true") : std::string_view(",\"paused\":false"));
    out.put(s.ended ? std::string_view(",\"ended\":true") : std::string_view(",\"ended\":false"));
    out.lit(",\"speed\":");
    if (s.speed > 0)
      out.real(s.speed);
    else
      out.lit("\"max\"");
    out.lit(",\"late\":");
    out.num(s.late);
    out.put('}');
  }

  Json status() const {
    return Json{{"frame", engine_.frame()},
                {"paused", paused_},
                {"ended", ended_},
                {"speed", speed_ > 0 ? Json(speed_) : Json("max")},
                {"late", lateFrames_}};
  }

  Json machineJson(int id, const StateMachine& m) const {
    Json states = Json::array();
    for (const auto& s : m.states()) {
      Json actions = Json::array(), transitions = Json::array();
      for (const StateAction* a : s->actions) actions.push_back(std::string(a->typeName()));
      for (const Transition& t : s->transitions)
        transitions.push_back({{"event", m.eventName(t.event)}, {"to", stateIndex(m, t.target)}});
      states.push_back(
          {{"name", s->name}, {"actions", std::move(actions)}, {"transitions", std::move(transitions)}});
    }
    Json global = Json::array();
    for (const Transition& t : m.globalTransitions())
      global.push_back({{"event", m.eventName(t.event)}, {"to", stateIndex(m, t.target)}});
    Json events = Json::array();
    std::vector<std::string> seen;
    auto addEvent = [&](int ev) {
      const std::string& n = m.eventName(ev);
      if (std::find(seen.begin(), seen.end(), n) == seen.end()) seen.push_back(n);
    };
    for (const auto& s : m.states())
      for (const Transition& t : s->transitions) addEvent(t.event);
    for (const Transition& t : m.globalTransitions()) addEvent(t.event);
    for (const std::string& n : seen) events.push_back(n);
    Json vars = Json::array();
    for (const auto& v : m.variables.all())
      vars.push_back({{"name", v->name()}, {"kind", varKindName(v->kind())}});
    return Json{{"id", id},
                {"path", m.sourceName()},
                {"object", m.owner() ? m.owner()->path() : std::string()},
                {"name", m.machineName},
                {"start", stateIndex(m, m.startState())},
                {"active", stateIndex(m, m.activeState())},
                {"states", std::move(states)},
                {"global", std::move(global)},
                {"events", std::move(events)},
                {"variables", std::move(vars)},
                {"values", dumpComponent(m)["variables"]}};
  }

  void objectsJson(const SceneObject& o, int depth, Json& out) {
    Json comps = Json::array(), machines = Json::array();
    for (const Component* c : o.components()) {
      if (c->destroying()) continue;
      comps.push_back(std::string(c->typeName()));
      if (auto* m = dynamic_cast<const StateMachine*>(c)) machines.push_back(idOf(*m));
    }
    out.push_back({{"path", o.path()},
                   {"name", o.name()},
                   {"depth", depth},
                   {"components", std::move(comps)},
                   {"machines", std::move(machines)}});
    for (const SceneObject* ch : o.children())
      if (!ch->destroying()) objectsJson(*ch, depth + 1, out);
  }

  Json snapshot() {
    Json objects = Json::array();
    for (const SceneObject* o : engine_.roots())
      if (!o->destroying()) objectsJson(*o, 0, objects);
    Json machines = Json::array();
    for (size_t k = 0; k < rows_.size(); ++k)
      if (const StateMachine* m = rows_[k].machine.get(); m && !m->destroying())
        machines.push_back(machineJson(static_cast<int>(k), *m));
    Json j{{"mode", live_ ? "live" : "trace"},
           {"status", status()},
           {"dt", dt_},
           {"objects", std::move(objects)},
           {"machines", std::move(machines)}};
    return j;
  }

  void graph(const httplib::Request& req, httplib::Response& res) {
    int id = -1;
    try {
      id = std::stoi(req.get_param_value("machine"));
    } catch (const std::exception&) {
      return send(res, badRequest("expected ?machine=ID"));
    }
    {
      std::lock_guard<std::mutex> l(hub_.lock);
      auto it = hub_.svgs.find(id);
      if (it != hub_.svgs.end()) return send(res, {200, it->second, "image/svg+xml"});
    }
    Reply dot = hub_.call([this, id] {
      StateMachine* m = machine(Json(id));
      if (!m) return badRequest(fmt::format("unknown machine {}", id));
      return Reply{200, renderer_.dot({m}), "text/vnd.graphviz"};
    });
    if (dot.status != 200) return send(res, dot);
    // Layout happens here, off the engine's thread.
    Reply svg{200, renderer_.svgFromDot(dot.body), "image/svg+xml"};
    {
      std::lock_guard<std::mutex> l(hub_.lock);
      hub_.svgs[id] = svg.body;
    }
    send(res, svg);
  }

  Reply control(const Json& body) {
    if (!live_) return badRequest("this is a recorded trace: there is nothing to control");
    ++controls_;
    if (!body.contains("op") || !body["op"].is_string()) return badRequest("missing \"op\" (a text)");
    const std::string op = body["op"].get<std::string>();
    if (op == "pause") {
      paused_ = true;
      stepBudget_ = 0;
    } else if (op == "resume") {
      paused_ = false;
      stepBudget_ = 0;
      if (ended_) pastEnd_ = true;
      ended_ = false;
      restartPacing_ = true;
    } else if (op == "step") {
      const Json n = body.contains("frames") ? body["frames"] : Json(1);
      if (!n.is_number_integer() || n.get<long long>() < 1 || n.get<long long>() > kMaxStep)
        return badRequest(fmt::format("\"frames\" must be a whole number from 1 to {}", kMaxStep));
      paused_ = true;
      if (ended_) pastEnd_ = true;
      ended_ = false;
      stepBudget_ += n.get<int>();
    } else if (op == "speed") {
      const Json s = body.contains("speed") ? body["speed"] : Json();
      if (s == "max") {
        speed_ = 0;
      } else if (s.is_number() && s.get<double>() >= kMinSpeed && s.get<double>() <= kMaxSpeed) {
        speed_ = s.get<double>();
      } else {
        return badRequest("\"speed\" must be a number from 0.25 to 8, or \"max\"");
      }
      restartPacing_ = true;
    } else if (op == "event" || op == "set") {
      StateMachine* m = machine(body.contains("machine") ? body["machine"] : Json());
      if (!m)
        return badRequest("unknown machine " +
                          (body.contains("machine") ? body["machine"].dump() : "(none given)"));
      if (op == "event") return sendEvent(*m, body);
      return setVariable(*m, body);
    } else {
      return badRequest("unknown op \"" + op + "\" (pause, resume, step, speed, event, set)");
    }
    return okReply(Json{{"ok", true}, {"status", status()}});
  }

  Reply sendEvent(StateMachine& m, const Json& body) {
    if (!body.contains("event") || !body["event"].is_string())
      return badRequest("missing \"event\" (a text)");
    const std::string name = body["event"].get<std::string>();
    bool handled = false;
    int id = m.findEvent(name);
    for (const auto& s : m.states())
      for (const Transition& t : s->transitions) handled = handled || t.event == id;
    for (const Transition& t : m.globalTransitions()) handled = handled || t.event == id;
    if (id < 0 || !handled)
      return badRequest("machine " + m.sourceName() + " has no transition on \"" + name + "\"");
    m.sendEvent(id);
    return okReply(
        Json{{"ok", true}, {"state", m.activeState() ? Json(m.activeStateName()) : Json(nullptr)}});
  }

  Reply setVariable(StateMachine& m, const Json& body) {
    if (!body.contains("variable") || !body["variable"].is_string())
      return badRequest("missing \"variable\" (a text)");
    if (!body.contains("value")) return badRequest("missing \"value\"");
    const std::string name = body["variable"].get<std::string>();
    Variable* v = Runtime::of(engine_).lookup(&m, name);
    if (!v) return badRequest("machine " + m.sourceName() + " has no variable \"" + name + "\"");
    const Json& value = body["value"];
    VarValue& raw = v->raw();
    switch (v->kind()) {
      case VarKind::SceneObject:
      case VarKind::Object: {
        SceneObject* o = nullptr;
        if (value.is_string()) {
          o = engine_.findPath(value.get<std::string>());
          if (!o) return badRequest("no object at \"" + value.get<std::string>() + "\"");
        } else if (!value.is_null()) {
          return badRequest("expected an object path or null for " + std::string(varKindName(v->kind())) +
                            " \"" + name + "\"");
        }
        if (v->kind() == VarKind::SceneObject)
          raw.sceneObject = Ref<SceneObject>(o);
        else
          raw.object = Ref<Object>(o);
        break;
      }
      case VarKind::Array:
      case VarKind::Material:
      case VarKind::Texture:
      case VarKind::Unknown:
        return badRequest(std::string(varKindName(v->kind())) +
                          " variables cannot be set from the inspector");
      default:
        try {
          ValueContext c(engine_, "inspector");
          VarValue parsed = detail::loadAnyValue(v->kind(), value, c);
          switch (v->kind()) {
            case VarKind::Float:
              raw.f = parsed.f;
              break;
            case VarKind::Int:
            case VarKind::Enum:
              raw.i = parsed.i;
              break;
            case VarKind::Bool:
              raw.b = parsed.b;
              break;
            case VarKind::String:
              raw.s = std::move(parsed.s);
              break;
            case VarKind::Vector2:
              raw.v2 = parsed.v2;
              break;
            case VarKind::Vector3:
              raw.v3 = parsed.v3;
              break;
            case VarKind::Vector4:
              raw.v4 = parsed.v4;
              break;
            case VarKind::Color:
              raw.color = parsed.color;
              break;
            case VarKind::Rect:
              raw.rect = parsed.rect;
              break;
            case VarKind::Quaternion:
              raw.q = parsed.q;
              break;
            default:
              break;
          }
        } catch (const LoadError& e) {
          return badRequest(std::string(varKindName(v->kind())) + " \"" + name + "\": " + e.message);
        }
    }
    v->changed();
    // The value as the dump shows it (masked when a secret parameter reads it).
    Json vars = dumpComponent(m)["variables"];
    return okReply(vars.contains(name) ? Json{{"ok", true}, {"value", vars[name]}} : Json{{"ok", true}});
  }

  // ---- batches (engine thread) -------------------------------------------------------------

  void publishIfDue() {
    const Clock::time_point now = Clock::now();
    if (now - lastPublish_ < kBatchInterval) return;
    lastPublish_ = now;
    publish();
  }

  void publish() {
    std::vector<std::shared_ptr<Client>>& clients = publishing_;
    {
      std::lock_guard<std::mutex> l(hub_.lock);
      clients.assign(hub_.clients.begin(), hub_.clients.end());
    }
    // The machines the pages show, from now on listed apart as they record. A page's first batch
    // is a full one, which walks the whole ring, so it misses nothing recorded before this.
    for (int k : watchedIds_) watched_[static_cast<size_t>(k)] = 0;
    watchedIds_.clear();
    for (auto& c : clients)
      if (c->watchMachine >= 0 && static_cast<size_t>(c->watchMachine) < watched_.size() &&
          !watched_[static_cast<size_t>(c->watchMachine)]) {
        watched_[static_cast<size_t>(c->watchMachine)] = 1;
        watchedIds_.push_back(c->watchMachine);
      }
    for (auto& c : clients) {
      std::optional<std::string> b = batch(*c);
      if (!b) continue;
      std::lock_guard<std::mutex> l(hub_.lock);
      if (c->outbox.size() >= kOutboxLimit) {
        // The page does not keep up: drop what waits and send everything afresh next time.
        c->outbox.clear();
        c->fresh = true;
        continue;
      }
      c->outbox.push_back(std::move(*b));
      c->ready.notify_all();
    }
    clients.clear();
    // Every page now has the changes since the last publish (or is sent everything next time).
    dirty_.clear();
  }

  std::optional<std::string> batch(Client& c) {
    BatchText& out = text_;
    out.clear();
    out.put('{');
    auto key = [&out](std::string_view k) {
      if (out.size() > 1) out.put(',');
      out.put('"');
      out.put(k);
      out.lit("\":");
    };
    const bool full = c.fresh;
    c.fresh = false;
    if (full) {
      key("full");
      out.lit("true");
      c.sentSeq = oldestKept() - 1;
      c.sentStatus.reset();
      c.sentWatch.clear();
    }
    const RunStatus st = statusNow();
    if (st != c.sentStatus) {
      key("status");
      appendStatus(out, st);
      c.sentStatus = st;
    }
    appendActive(out, key, c, full);
    if (nextSeq_ > c.sentSeq) appendTimeline(out, key, c, full);
    // The selected machine and object: every fourth batch (7.5 a second at most) is live enough
    // for values, and dumping an object is the dearest part of a batch; the first batch after a
    // control request dumps them at once, so what the request did shows without waiting.
    if (++c.batches % kWatchEvery == 0 || full || c.controlsSeen != controls_) {
      c.controlsSeen = controls_;
      watchText_ = watchJson(c).dump();
      if (watchText_ != c.sentWatch) {
        key("watch");
        out.put(watchText_);
        c.sentWatch.swap(watchText_);
      }
    }
    if (out.size() == 1) return std::nullopt;
    out.put('}');
    return out.str();
  }

  /// The machines whose state changed since the page's last batch: for the page's machine its
  /// state, the state it came from and the event, {"state":1,"from":0,"event":"TICK"}; for the
  /// others only the state's index (all the page shows of them).
  template <class Key>
  void appendActive(BatchText& out, Key& key, const Client& c, bool full) const {
    const size_t before = out.size();
    key("active");
    out.put('{');
    const size_t open = out.size();
    // The others, a few hundred in a busy frame, are written in one go from the dirty list (or
    // every row, for a full batch); the page's machine follows them.
    constexpr size_t kMaxOther = 32;  // ,"id":state with two ints of up to 11 characters
    char* p = out.room(kMaxOther * (full ? rows_.size() : dirty_.size()));
    char* const start = p;
    bool watchedChanged = false;
    auto other = [&](int k, int state) {
      if (k == c.watchMachine) {
        watchedChanged = true;
        return;
      }
      if (p != start) *p++ = ',';
      *p++ = '"';
      p = std::to_chars(p, p + 11, k).ptr;
      *p++ = '"';
      *p++ = ':';
      p = std::to_chars(p, p + 11, state).ptr;
    };
    // Machines destroyed since keep the state they last had, as a page that knew them shows it.
    if (full) {
      for (size_t k = 0; k < rows_.size(); ++k)
        if (rows_[k].machine) other(static_cast<int>(k), latest_[k].state);
    } else {
      for (const Dirty& d : dirty_) other(d.machine, d.state);
    }
    out.advance(static_cast<size_t>(p - start));
    if (watchedChanged) {
      const Live& l = latest_[static_cast<size_t>(c.watchMachine)];
      if (out.size() > open) out.put(',');
      out.put('"');
      out.num(c.watchMachine);
      out.lit("\":{\"state\":");
      out.num(l.state);
      out.lit(",\"from\":");
      out.num(l.from);
      out.lit(",\"event\":");
      appendEventText(out, c.watchMachine, l.event);
      out.put('}');
    }
    if (out.size() == open) return out.truncate(before);
    out.put('}');
  }

  /// The timeline entries recorded since the page's last batch: every log line and every entry of
  /// the page's machine, and of the other machines' entries the newest kTimelineOthers. What is
  /// left out (or was overwritten in the ring before a batch came) is counted as "dropped".
  template <class Key>
  void appendTimeline(BatchText& out, Key& key, Client& c, bool full) const {
    const uint64_t first = std::max(c.sentSeq + 1, oldestKept());
    uint64_t dropped = first - (c.sentSeq + 1);
    // How far back the newest others reach.
    size_t room = kTimelineOthers;
    uint64_t newest = nextSeq_ + 1;  // the oldest of the newest others sent
    while (room > 0 && newest > first) {
      --newest;
      if (!alwaysSent(ring_[slotOf(newest)], c)) --room;
    }
    key("timeline");
    out.put('[');
    const size_t open = out.size();
    auto entry = [&](uint64_t q) {
      if (out.size() > open) out.put(',');
      if (!appendEntry(out, q) && out.back() == ',') out.pop_back();
    };
    // Before `newest` only what is always sent goes. A page's first batch walks the entries (its
    // machine was not yet listed apart when they were recorded); the others find them in the list.
    uint64_t kept = 0;
    if (full) {
      for (uint64_t q = first; q < newest; ++q)
        if (alwaysSent(ring_[slotOf(q)], c)) {
          entry(q);
          ++kept;
        }
    } else {
      uint64_t i = markedCount_;
      while (i > 0 && markedCount_ - i < kTimelineCapacity && marked_[(i - 1) % kTimelineCapacity] >= first)
        --i;
      for (; i < markedCount_; ++i) {
        const uint64_t q = marked_[i % kTimelineCapacity];
        if (q >= newest) break;
        if (alwaysSent(ring_[slotOf(q)], c)) {
          entry(q);
          ++kept;
        }
      }
    }
    dropped += newest - first - kept;
    for (uint64_t q = newest; q <= nextSeq_; ++q) entry(q);
    out.put(']');
    if (dropped > 0) {
      key("dropped");
      out.num(static_cast<long long>(dropped));
    }
    c.sentSeq = nextSeq_;
  }

  static bool alwaysSent(const Entry& e, const Client& c) {
    return e.kind == Entry::Log || (e.machine == c.watchMachine && e.machine >= 0);
  }

  Json watchJson(Client& c) {
    Json w = Json::object();
    if (StateMachine* m = machine(Json(c.watchMachine))) {
      Json actions = Json::array();
      if (const State* s = m->activeState())
        for (const StateAction* a : s->actions)
          actions.push_back({{"type", std::string(a->typeName())}, {"finished", a->finished()}});
      w["machine"] = {{"id", c.watchMachine}, {"actions", std::move(actions)}};
    }
    if (!c.watchObject.empty())
      if (SceneObject* o = watchedObject(c)) {
        w["object"] = dumpObject(*o, false);
      }
    return w;
  }

  /// The page's object: found by its path once (a walk over the scene), then kept while it lives.
  SceneObject* watchedObject(Client& c) {
    if (SceneObject* o = c.watched.get(); o && !o->destroying()) return o;
    SceneObject* o = engine_.findPath(c.watchObject);
    c.watched = Ref<SceneObject>(o);
    return o;
  }

  // ---- event streams (HTTP threads) --------------------------------------------------------

  void stream(const httplib::Request& req, httplib::Response& res) {
    auto c = std::make_shared<Client>();
    try {
      if (req.has_param("machine")) c->watchMachine = std::stoi(req.get_param_value("machine"));
    } catch (const std::exception&) {
      return send(res, badRequest("expected ?machine=ID"));
    }
    c->watchObject = req.get_param_value("object");
    {
      std::lock_guard<std::mutex> l(hub_.lock);
      if (hub_.stopping) return send(res, {503, "", "text/plain"});
      hub_.clients.push_back(c);
    }
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, c](size_t, httplib::DataSink& sink) {
          std::string out;
          {
            std::unique_lock<std::mutex> l(hub_.lock);
            c->ready.wait_for(l, std::chrono::seconds(1), [&] { return c->closed || !c->outbox.empty(); });
            if (c->closed) return false;
            for (std::string& b : c->outbox) out += "data: " + b + "\n\n";
            c->outbox.clear();
          }
          if (out.empty()) out = ": waiting\n\n";  // keeps the connection checked
          return sink.write(out.data(), out.size());
        },
        [this, c](bool) {
          std::lock_guard<std::mutex> l(hub_.lock);
          c->closed = true;
          auto& v = hub_.clients;
          v.erase(std::remove(v.begin(), v.end(), c), v.end());
        });
  }

  /// Opens a page's stream without a connection (measurements).
  std::shared_ptr<Client> addClient(int machine, const std::string& object) {
    auto c = std::make_shared<Client>();
    c->watchMachine = machine;
    c->watchObject = object;
    std::lock_guard<std::mutex> l(hub_.lock);
    hub_.clients.push_back(c);
    return c;
  }
  size_t drainClients() {
    size_t bytes = 0;
    std::lock_guard<std::mutex> l(hub_.lock);
    for (auto& c : hub_.clients) {
      for (const std::string& b : c->outbox) bytes += b.size();
      c->outbox.clear();
    }
    return bytes;
  }

  std::vector<std::string> takeBatches() {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> l(hub_.lock);
    for (auto& c : hub_.clients) {
      for (std::string& b : c->outbox) out.push_back(std::move(b));
      c->outbox.clear();
    }
    return out;
  }

  static void send(httplib::Response& res, const Reply& r) {
    res.status = r.status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(r.body, r.type);
  }

  // ---- engine thread: jobs -----------------------------------------------------------------

  void serviceJobs(FramePacer& pacer) {
    std::deque<std::shared_ptr<Job>> jobs;
    {
      std::lock_guard<std::mutex> l(hub_.lock);
      jobs.swap(hub_.jobs);
    }
    for (auto& j : jobs) {
      try {
        j->done.set_value(j->work());
      } catch (const std::exception& e) {
        j->done.set_value({500, Json{{"error", e.what()}}.dump()});
      }
    }
    if (restartPacing_) {
      restartPacing_ = false;
      pacer.setInterval(speed_ > 0 ? dt_ / speed_ : 0);
    }
    lateFrames_ = pacer.lateFrames();
  }

  void waitForJobs(Clock::time_point until) {
    std::unique_lock<std::mutex> l(hub_.lock);
    hub_.wake.wait_until(l, until, [&] { return !hub_.jobs.empty(); });
  }

  Engine& engine_;
  std::string bind_;
  int port_;
  bool live_;
  Hub hub_;
  GraphRenderer renderer_;
  httplib::Server server_;
  std::thread thread_;
  // Engine thread only.
  std::vector<Row> rows_;     // machines by id
  std::vector<Live> latest_;  // what recording and batches use of them, by id
  struct Dirty {
    int machine, state;
  };
  std::vector<Dirty> dirty_;           // the machines whose state changed since the last publish, with it
  uint64_t controls_ = 0;              // control requests so far (a page's watch follows them at once)
  std::vector<int> bySlot_;            // machine ids by object slot (ObjectId index), -1: none
  std::vector<const State*> stateAt_;  // every machine's states, in its row's range
  std::vector<uint32_t> stateName_;    // their names (names_ indices)
  std::vector<uint32_t> eventName_;    // every machine's event names (names_ indices), in its row's range
  std::vector<std::string> names_;     // machine, state and event names as JSON text, each once
  std::unordered_map<std::string, uint32_t> nameIds_;
  std::vector<Entry> ring_;       // the timeline, kTimelineCapacity entries
  std::vector<uint64_t> marked_;  // the newest entries that batches always carry, a ring too
  uint64_t markedCount_ = 0;      // entries listed in marked_ so far
  std::vector<uint8_t> watched_;  // by machine id: a page shows it (its entries go to marked_)
  std::vector<int> watchedIds_;   // the machines watched_ marks
  std::vector<Text> texts_;       // text of its log lines and unknown events, at the same slots
  BatchText text_;                // the batch being built
  std::string watchText_;         // a page's selected machine and object, as JSON text
  std::vector<std::shared_ptr<Client>> publishing_;  // the pages a publish builds batches for
  uint64_t nextSeq_ = 0;                             // entries recorded so far
  Clock::time_point lastPublish_{};
  double dt_ = 1.0 / 60;
  double speed_ = 1;  // 0: as fast as possible
  bool paused_ = false, ended_ = false, pastEnd_ = false, restartPacing_ = false;
  int stepBudget_ = 0;
  int lateFrames_ = 0;
};

/// Attaches a session to an engine for its lifetime: observer and log listener.
class Attached {
public:
  Attached(Engine& e, Session& s) : engine_(e) {
    Runtime::of(e).observer = &s;
    listener_ = e.log.listen([&s](const LogEntry& l) { s.logged(l); });
  }
  ~Attached() {
    Runtime::of(engine_).observer = nullptr;
    engine_.log.unlisten(listener_);
  }
  Attached(const Attached&) = delete;
  Attached& operator=(const Attached&) = delete;

private:
  Engine& engine_;
  size_t listener_;
};

}  // namespace

struct LivePageLoad::Impl {
  explicit Impl(Engine& e) : engine(e), session(e, "", 0, true) { attached.emplace(e, session); }
  Engine& engine;
  Session session;
  std::optional<Attached> attached;
};

LivePageLoad::LivePageLoad(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}
LivePageLoad::~LivePageLoad() = default;
void LivePageLoad::openPage(int machine, const std::string& object) {
  impl_->session.addClient(machine, object);
}
void LivePageLoad::publish() { impl_->session.publish(); }
void LivePageLoad::setRecording(bool on) {
  if (!on)
    impl_->attached.reset();
  else if (!impl_->attached)
    impl_->attached.emplace(impl_->engine, impl_->session);
}
size_t LivePageLoad::drain() { return impl_->session.drainClients(); }
std::vector<std::string> LivePageLoad::take() { return impl_->session.takeBatches(); }

bool livePageHostAllowed(std::string_view host, std::string_view bind, int port) {
  const std::string suffix = ":" + std::to_string(port);
  if (!host.ends_with(suffix)) return false;
  std::string_view name = host.substr(0, host.size() - suffix.size());
  std::string_view served = bind.empty() ? std::string_view("127.0.0.1") : bind;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    if (name.substr(1, name.size() - 2) == served) return true;
  } else if (name == served) {
    return true;
  }
  if (isLoopback(served) && (name == "localhost" || name == "127.0.0.1" || name == "[::1]")) return true;
  // Bound to every address: any address literal reaches us, a name does not.
  if ((served == "0.0.0.0" || served == "::") && isIpLiteral(name)) return true;
  return false;
}

void runLivePage(Engine& engine, const LiveOptions& opt, int frames, float dt,
                 const std::function<void()>& afterFrame, std::ostream& out) {
  LivePageSignals stop;  // before the server's threads start, so they inherit the mask
  Session session(engine, opt.bind, opt.port, true);
  Attached attached(engine, session);
  FramePacer pacer(dt);
  try {
    session.start();
  } catch (const std::exception& e) {
    throw LoadError("--inspect", "", e.what());
  }
  out << "inspector: " << session.url() << std::endl;
  if (!opt.bind.empty() && !isLoopback(opt.bind))
    out << "inspector: not on loopback: whoever reaches " << opt.bind << " can drive this run" << std::endl;
  session.runLive(stop, frames, dt, afterFrame, pacer);
  session.stop();
  out << pacer.summary() << '\n';
}

// ---- swplay view ------------------------------------------------------------------------------

namespace {

int viewTrace(const Catalog& catalog, const std::string& tracePath, const std::string& scene,
              const LiveOptions& opt, std::ostream& out, std::ostream& err) {
  std::optional<std::string> text = readTextFile(tracePath);
  if (!text) {
    err << "error: " << tracePath << ": cannot open the file\n";
    return 1;
  }
  std::string records = "[";
  size_t line = 0, start = 0, count = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string_view l(text->data() + start, end - start);
    ++line;
    start = end + 1;
    if (l.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    Json j = Json::parse(l, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("frame") || !j["frame"].is_number_integer()) {
      err << "error: " << tracePath << ": line " << line
          << ": expected a trace record (a JSON object with \"frame\")\n";
      return 1;
    }
    records += (count++ ? "," : "") + j.dump();
  }
  records += "]";
  Engine engine(&catalog);
  if (!scene.empty()) {
    try {
      loadSceneFile(engine, catalog, scene);
    } catch (const LoadError& e) {
      err << "error: " << e.what() << '\n';
      return 1;
    }
  }
  LivePageSignals stop;
  Session session(engine, opt.bind, opt.port, false);
  session.traceJson = std::move(records);
  try {
    session.start();
  } catch (const std::exception& e) {
    err << "error: " << e.what() << '\n';
    return 1;
  }
  out << "inspector: " << session.url() << std::endl;
  session.runTrace(stop);
  session.stop();
  return 0;
}

}  // namespace

void addViewCommand(CLI::App& app, const Catalog& catalog, int& exitCode) {
  auto* cmd =
      app.add_subcommand("view", "Serve the inspector page over a recorded trace (until interrupted)");
  auto trace = std::make_shared<std::string>();
  auto scene = std::make_shared<std::string>();
  auto opt = std::make_shared<LiveOptions>();
  cmd->add_option("trace", *trace, "Trace file (JSON lines, from swplay run --trace)")->required();
  cmd->add_option("--scene", *scene,
                  "The scene the trace was recorded from (for graphs and starting values)");
  cmd->add_option("--port", opt->port, "Port (default 0: a free one, printed on start)")
      ->check(CLI::Range(0, 65535));
  cmd->add_option("--inspect-bind", opt->bind, "Address to listen on (default 127.0.0.1, loopback only)");
  cmd->callback([=, &catalog, &exitCode] {
    exitCode = viewTrace(catalog, *trace, *scene, *opt, std::cout, std::cerr);
  });
}

}  // namespace swkit
