/*
 * Serves a web page that watches and steers a running engine, or shows a recorded trace. Engine
 * state belongs to the engine's thread: HTTP handlers hand it closures through Hub::call, and
 * serviceJobs runs them between frames. In the other direction, observer callbacks copy raw facts
 * into a ring, absorb resolves them to machine and state numbers, batch builds what changed for
 * each open page, and stream sends the text from that page's outbox. A live run needs its order of
 * set-up: signals blocked first, then the session, then its attachment to the engine, then the
 * server; stop comes after the loop, on the loop's own thread.
 */
#include "player/inspector/inspector.hpp"

#include <httplib.h>
#include <signal.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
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
#include "platform/fsm/catalog.hpp"
#include "platform/engine/text_file.hpp"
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

constexpr size_t kTimelineCapacity = 2048;      // timeline entries kept for the page
constexpr size_t kTimelinePerBatch = 200;       // newest entries a batch carries at most
constexpr size_t kMaxControlBody = 16 * 1024;   // control requests are small JSON objects
constexpr size_t kMaxPayload = 1024 * 1024;     // what the server reads of any request at all
constexpr size_t kOutboxLimit = 8;              // batches waiting for a slow page before a resync
constexpr auto kBatchInterval = std::chrono::milliseconds(34);  // at most 30 batches a second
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
Reply badRequest(const std::string& message) { return {400, Json{{"error", message}}.dump(), "application/json"}; }

/// Work for the engine's thread, with the reply the HTTP thread waits for.
struct Job {
  // Runs on the engine thread, possibly after the HTTP thread that queued it has given up waiting,
  // so a closure must own its arguments or refer only to things that live as long as the session.
  std::function<Reply()> work;
  // Fulfilled once: by serviceJobs after the work has run, or by stop for a job still queued. A
  // job leaves the queue before or while it is answered, so the two cannot both answer it.
  std::promise<Reply> done;
};

/// One open event stream (one page). The engine thread fills the outbox; the stream's HTTP
/// thread empties it.
struct Client {
  // The default -1 means no machine is selected, since Session::machine turns a negative id into
  // null; an empty watchObject likewise means no object. Both are set before the client joins the
  // hub's list and stay unchanged after that, so the engine thread reads them without the lock.
  int watchMachine = -1;
  std::string watchObject;
  // Engine thread only: what this page has been sent.
  bool fresh = true;
  uint64_t batches = 0;
  // For each machine id, the value of the session's change counter when the machine was last sent.
  // UINT32_MAX marks one that was not sent yet, which makes it differ from a counter that still
  // stands at 0.
  std::vector<uint32_t> sentChanges;
  uint64_t sentSeq = 0;
  Json sentStatus;
  Json sentWatch;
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
    // Must not be called on the engine thread, which would then wait for a job that only it can
    // run. The job is shared between the queue and this caller, so it stays valid when the wait
    // ends first; its work may still run later and its reply is then dropped.
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    std::future<Reply> f = job->done.get_future();
    {
      // The test of stopping and the push share one hold of the lock. Since stop sets the flag and
      // empties the queue under the same lock, no job can slip in behind it and leave its caller
      // waiting for the whole timeout.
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
  // A scene load can postpone work until its objects exist. Here a single value is read into a
  // finished scene and no later pass would run the deferred work, so it runs at once.
  void defer(std::function<void()> f) override { f(); }
  SceneObject* findObject(std::string_view path) override { return engine.findPath(path); }
};

/// The signals that end an inspector run, blocked on every thread so the loop can look for them.
class InspectorSignals {
 public:
  InspectorSignals() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    // A blocked signal stays pending instead of ending the process, so the loop can finish its
    // frame and shut the server down in order. Threads started later inherit the mask; one started
    // earlier would still receive the signal in the default way.
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~InspectorSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  InspectorSignals(const InspectorSignals&) = delete;
  InspectorSignals& operator=(const InspectorSignals&) = delete;
  /// Takes a pending SIGINT or SIGTERM; true when there was one.
  bool pending() {
    // The zero timeout makes this a poll: sigtimedwait returns the signal's number, or -1 at once
    // when none is pending. A signal found here is consumed, so the next call does not report it
    // again.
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

// Walks depth first with an object's own machines before those of its children, which fixes the
// order in which rescan hands out new ids. A child being destroyed is skipped with its whole
// subtree.
void collectMachines(SceneObject& o, std::vector<StateMachine*>& out) {
  for (Component* c : o.components())
    if (auto* m = dynamic_cast<StateMachine*>(c); m && !m->destroying()) out.push_back(m);
  for (SceneObject* ch : o.children())
    if (!ch->destroying()) collectMachines(*ch, out);
}

// Compares addresses without following s, so it may be given a recorded pointer whose state no
// longer exists. The result -1 stands for null as well as for a state that is not in this machine,
// and the timeline writes it as null.
int stateIndex(const StateMachine& m, const State* s) {
  if (!s) return -1;
  const auto& states = m.states();
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].get() == s) return static_cast<int>(i);
  return -1;
}

void appendInt(std::string& out, long long v) {
  // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion cannot
  // run out of room and its error code needs no look.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

/// Appends `s` as a JSON string (quoted, escaped).
void appendJsonString(std::string& out, std::string_view s) {
  out += '"';
  for (char ch : s) {
    const auto u = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20)
          fmt::format_to(std::back_inserter(out), "\\u{:04x}", u);
        else
          out += ch;
    }
  }
  out += '"';
}

// ---- the session ------------------------------------------------------------------------------

class Session final : public RuntimeObserver {
  friend class swkit::InspectorLoad;  // measures the engine side without the server

 public:
  Session(Engine& e, std::string bind, int port, bool live) : engine_(e), bind_(std::move(bind)), port_(port), live_(live) {
    if (bind_.empty()) bind_ = "127.0.0.1";
    // The ring gets its full size here and is not resized later, so recording reuses slots and the
    // reference push returns stays valid. The rescan after it gives ids to the machines already in
    // the scene before anything is recorded.
    ring_.resize(kTimelineCapacity);
    rescan();
  }

  /// Trace replay: the recorded lines, served to the page as they are.
  std::string traceJson;

  // ---- observer (engine thread, inside frames) ---------------------------------------------

  // Recording is a copy of a few words into the timeline ring; machines are looked up only when a
  // batch is built (absorb), so a frame pays next to nothing for being watched.
  void eventSent(const StateMachine& m, const State& state, int id, std::string_view name) override {
    // The addresses are stored as they come and resolved later by absorb. The name is copied only
    // for an event without an id, because a valid id can be turned back into its name when the
    // entry is written.
    Entry& e = push(Entry::Event);
    e.address = &m;
    e.at = &state;
    e.before = nullptr;
    e.event = id;
    if (id < 0) e.text.assign(name);
  }
  void stateChanged(const StateMachine& m, const State* from, const State& to, int id) override {
    Entry& e = push(Entry::Change);
    e.address = &m;
    e.at = &to;
    e.before = from;
    e.event = id;
  }
  void logged(const LogEntry& l) {
    Entry& e = push(Entry::Log);
    e.level = l.level;
    e.source = l.source;
    e.text = l.text;
  }

  // ---- server ------------------------------------------------------------------------------

  /// Binds and starts serving; returns the port.
  int start() {
    server_.set_payload_max_length(kMaxPayload);
    server_.set_keep_alive_max_count(100);
    // Runs before every route, so a request whose Host header names some other site gets no data
    // at all, even if that name resolves to this address. The handlers behind it can take the
    // check as done.
    server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      if (!inspectorHostAllowed(req.get_header_value("Host"), bind_, port_)) {
        res.status = 403;
        res.set_content("forbidden: the Host header does not name this inspector\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      }
      if (req.method == "POST") {
        // A page from elsewhere may post to a loopback address; only our own page may control.
        const std::string origin = req.get_header_value("Origin");
        if (!origin.empty() && !(origin.starts_with("http://") &&
                                 inspectorHostAllowed(std::string_view(origin).substr(7), bind_, port_))) {
          res.status = 403;
          res.set_content("forbidden: the request comes from another page\n", "text/plain");
          return httplib::Server::HandlerResponse::Handled;
        }
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.Get("/", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Security-Policy",
                     "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; "
                     "connect-src 'self'; frame-ancestors 'none'");
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_header("Cache-Control", "no-store");
      res.set_content(std::string(inspectorPage()), "text/html; charset=utf-8");
    });
    server_.Get("/api/scene", [this](const httplib::Request&, httplib::Response& res) {
      send(res, hub_.call([this] { return okReply(snapshot()); }));
    });
    server_.Get("/api/trace", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-store");
      res.set_content(traceJson.empty() ? std::string("[]") : traceJson, "application/json");
    });
    server_.Get("/api/graph", [this](const httplib::Request& req, httplib::Response& res) { graph(req, res); });
    server_.Get("/api/stream", [this](const httplib::Request& req, httplib::Response& res) { stream(req, res); });
    server_.Post("/api/control", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.body.size() > kMaxControlBody)
        return send(res, badRequest(fmt::format("request body too large (at most {} bytes)", kMaxControlBody)));
      // An HTML form cannot send this content type, so a control request has to come from a script
      // or a tool. The test looks for the type anywhere in the header, which lets a trailing
      // charset through.
      if (req.get_header_value("Content-Type").find("application/json") == std::string::npos)
        return send(res, badRequest("expected a JSON body (Content-Type: application/json)"));
      // With exceptions turned off, malformed text gives a discarded value, which the next line
      // answers with status 400 like any JSON that is not an object.
      Json body = Json::parse(req.body, nullptr, false);
      if (body.is_discarded() || !body.is_object()) return send(res, badRequest("expected a JSON object"));
      // The body is captured by value because the job can outlive this handler when the wait in
      // call times out.
      send(res, hub_.call([this, body] { return control(body); }));
    });
    // Port 0 lets the system choose a free port; a fixed port is either bound or reported as -1.
    // Binding is done here on the caller's thread, so a failure can be thrown to it before any
    // thread exists.
    int port = port_ == 0 ? server_.bind_to_any_port(bind_) : (server_.bind_to_port(bind_, port_) ? port_ : -1);
    if (port < 0) throw std::runtime_error(fmt::format("the inspector cannot listen on {}:{}", bind_, port_));
    // The real port has to be stored before the thread starts: the request handlers compare the
    // Host header with port_, and a 0 left there would refuse every page.
    port_ = port;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    return port_;
  }

  void stop() {
    {
      // Called on the engine thread once its loop has ended, so every job taken out by serviceJobs
      // has its answer already and only queued ones are left. Closing the clients wakes the stream
      // threads, whose providers then return false; otherwise the server would have open streams
      // to wait for when its thread is joined.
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
  void runLive(InspectorSignals& stop, int frames, float dt, const std::function<void()>& afterFrame, FramePacer& pacer) {
    dt_ = dt;
    pacer.setInterval(dt);
    int run = 0;
    while (!stop.pending()) {
      // Jobs run here, between two frames, so a control request or a snapshot does not see or
      // change the scene in the middle of a step. What they set, such as the pause or the step
      // budget, takes effect in this same turn of the loop.
      serviceJobs(pacer);
      const bool stepping = stepBudget_ > 0;
      // A paused run still publishes and answers jobs. The wait is cut short by a new job but not
      // by a signal, so its 20 ms bound is what keeps the loop looking for one.
      if (!stepping && paused_) {
        publishIfDue();
        waitForJobs(Clock::now() + kIdleWait);
        continue;
      }
      // The frame is not due yet. The wait ends at the due time or after 20 ms, whichever is
      // first, so even at quarter speed, with 67 ms between frames of 1/60 s, batches and stop
      // signals are looked at in between.
      if (!stepping && speed_ > 0 && Clock::now() < pacer.due()) {
        publishIfDue();
        waitForJobs(std::min(pacer.due(), Clock::now() + kIdleWait));
        continue;
      }
      // Stepped frames run back to back and are not reported to the pacer, so they do not shift
      // its schedule.
      if (!stepping) pacer.frameStarted();
      engine_.step(dt);
      afterFrame();
      ++run;
      // The budget is counted down after the frame has run, so a step of 3 gives exactly three
      // frames and leaves the run paused.
      if (stepping && --stepBudget_ == 0) paused_ = true;
      // The requested frame count pauses the run instead of leaving the loop, so the page can
      // still look at the final state. What remains of a step is dropped: with 600 frames asked
      // for and a step of 10 begun at frame 595, the run halts after 600. Once pastEnd_ is set by
      // a resume or a further step, this limit no longer applies.
      if (!pastEnd_ && run >= frames) {
        ended_ = true;
        paused_ = true;
        stepBudget_ = 0;
      }
      publishIfDue();
    }
  }

  /// Serves a recorded trace until a stop signal.
  void runTrace(InspectorSignals& stop) {
    FramePacer idle;
    while (!stop.pending()) {
      // Nothing is published in this mode, so an open stream carries only its keep-alive lines;
      // the page gets its data from the scene and trace requests. The pacer is there because
      // serviceJobs needs one.
      serviceJobs(idle);
      waitForJobs(Clock::now() + kIdleWait);
    }
  }

 private:
  struct Track {
    // Tracks are only ever appended and a machine's id is its position here, so an id keeps its
    // meaning after the machine is gone; then this reference yields null.
    Ref<StateMachine> machine;
    std::string pathJson;                ///< the machine's source name as a JSON string
    std::vector<std::string> stateJson;  ///< its state names as JSON strings
    int active = -1, from = -1, event = -1;
  };
  struct Entry {
    enum Kind : uint8_t { Event, Change, Log } kind = Log;
    uint64_t seq = 0;
    int frame = 0;
    // As observed: only compared, never followed, until absorb finds the machine alive.
    const StateMachine* address = nullptr;
    const State* at = nullptr;
    const State* before = nullptr;
    int event = -1;
    // Resolved by absorb.
    int machine = -1, state = -1, from = -1;
    LogLevel level = LogLevel::Info;
    std::string source, text;
  };

  // ---- machines and timeline (engine thread) -----------------------------------------------

  int idOf(const StateMachine& m) {
    // Returns the existing id of a live machine or gives it the next one. tracks_ and changes_
    // grow together, as both are indexed by id. The path and the state names are turned into JSON
    // once here, so that writing a timeline entry only has to copy text.
    if (int k = known(&m); k >= 0) return k;
    Track t;
    t.machine = Ref<StateMachine>(const_cast<StateMachine*>(&m));
    t.pathJson = Json(m.sourceName()).dump();
    for (const auto& st : m.states()) t.stateJson.push_back(Json(st->name).dump());
    t.active = stateIndex(m, m.activeState());
    tracks_.push_back(std::move(t));
    changes_.push_back(0);
    int id = static_cast<int>(tracks_.size() - 1);
    // Overwrites the entry of an earlier machine that lived at the same address, which known has
    // found to be dead by this point.
    ids_[&m] = id;
    return id;
  }

  /// The id of a live machine at this address, or -1.
  int known(const StateMachine* m) const {
    auto it = ids_.find(m);
    if (it == ids_.end()) return -1;
    // A hit in the map proves only that some machine once had this address. Comparing with the
    // tracked reference tells whether it is still that machine, so a new one built in reused
    // memory is not taken for the old one. The argument itself is not followed.
    const StateMachine* live = tracks_[static_cast<size_t>(it->second)].machine.get();
    return live == m && !live->destroying() ? it->second : -1;
  }

  /// Registers every machine of the scene not known yet.
  void rescan() {
    std::vector<StateMachine*> ms;
    for (SceneObject* o : engine_.roots())
      if (!o->destroying()) collectMachines(*o, ms);
    for (StateMachine* m : ms) idOf(*m);
  }

  StateMachine* machine(const Json& id) {
    // The id comes from a request and can be any JSON value. Anything but a whole number within
    // the range of known ids gives null, as does a machine that is gone or being destroyed.
    if (!id.is_number_integer()) return nullptr;
    auto k = id.get<long long>();
    if (k < 0 || static_cast<size_t>(k) >= tracks_.size()) return nullptr;
    StateMachine* m = tracks_[static_cast<size_t>(k)].machine.get();
    return m && !m->destroying() ? m : nullptr;
  }

  Entry& push(Entry::Kind kind) {
    // Sequence numbers start at 1, so entry q lies in slot (q - 1) % 2048: entry 2049 takes the
    // slot of entry 1. The slot still holds old values, so the fields that tell entries apart are
    // reset here and each recorder fills in those its kind uses. Clearing the text keeps its
    // memory for the next use.
    Entry& e = ring_[static_cast<size_t>(nextSeq_ % kTimelineCapacity)];
    e.kind = kind;
    e.seq = ++nextSeq_;
    e.frame = engine_.frame();
    e.machine = -1;
    if (!e.text.empty()) e.text.clear();
    return e;
  }

  // With 2200 entries recorded the oldest one left is 2200 - 2048 + 1 = 153. Until the ring has
  // filled once it is 1.
  uint64_t oldestKept() const { return nextSeq_ > kTimelineCapacity ? nextSeq_ - kTimelineCapacity + 1 : 1; }

  /// Resolves what was recorded since the last batch: which machine, which states; and follows
  /// the machines' state changes.
  void absorb() {
    // Starts after the last resolved entry, or at the oldest one left if the ring has overtaken
    // it. With 100 resolved and 2200 recorded it starts at 153, and the 52 entries from 101 to 152
    // are lost.
    uint64_t first = std::max(absorbed_ + 1, oldestKept());
    const bool lost = first > absorbed_ + 1;
    bool rescanned = false;
    for (uint64_t q = first; q <= nextSeq_; ++q) {
      Entry& e = ring_[static_cast<size_t>((q - 1) % kTimelineCapacity)];
      if (e.kind == Entry::Log) continue;
      int k = known(e.address);
      // Walking the scene is costly, so it is done at most once per call, however many entries
      // have an unknown address. An entry still unknown afterwards keeps machine -1, and
      // appendEntry leaves it out.
      if (k < 0 && !rescanned) {  // a machine that came after the last look, or one that is gone
        rescan();
        rescanned = true;
        k = known(e.address);
      }
      e.machine = k;
      if (k < 0) continue;
      Track& t = tracks_[static_cast<size_t>(k)];
      const StateMachine& m = *t.machine.get();
      e.state = stateIndex(m, e.at);
      e.from = stateIndex(m, e.before);
      if (e.kind == Entry::Change) {
        // Entries are taken in the order they were recorded, so the last change wins. This also
        // holds for a machine that rescan has just registered with its present state: the replay
        // may set it back for a moment but ends at its latest recorded change.
        t.active = e.state;
        t.from = e.from;
        t.event = e.event;
        ++changes_[static_cast<size_t>(k)];
      }
    }
    absorbed_ = nextSeq_;
    if (lost)  // entries were overwritten before they were seen: take the states as they are
      for (Track& t : tracks_)
        if (const StateMachine* m = t.machine.get(); m && stateIndex(*m, m->activeState()) != t.active) {
          t.active = stateIndex(*m, m->activeState());
          t.from = t.event = -1;
          ++changes_[static_cast<size_t>(&t - tracks_.data())];
        }
  }

  void appendEvent(std::string& out, const StateMachine& m, const Entry& e) const {
    if (e.event >= 0)
      appendJsonString(out, m.eventName(e.event));
    else if (!e.text.empty())
      appendJsonString(out, e.text);
    else
      out += "null";
  }

  /// One timeline entry as JSON, as the trace writes it; false when its machine is gone.
  bool appendEntry(std::string& out, const Entry& e) const {
    // Two cases are left out: an entry absorb could not resolve, and one whose machine has gone
    // since then. The test must come first, because the code below reads the track and asks the
    // machine for the event's name.
    if (e.kind != Entry::Log && (e.machine < 0 || !tracks_[static_cast<size_t>(e.machine)].machine)) return false;
    out += "{\"frame\":";
    appendInt(out, e.frame);
    if (e.kind == Entry::Log) {
      out += ",\"type\":\"log\",\"level\":\"";
      out += levelName(e.level);
      out += "\",\"source\":";
      appendJsonString(out, e.source);
      out += ",\"text\":";
      appendJsonString(out, e.text);
      out += '}';
      return true;
    }
    const Track& t = tracks_[static_cast<size_t>(e.machine)];
    auto name = [&](int st) -> std::string_view {
      // The names are stored as finished JSON strings, so they are appended as they are. An index
      // of -1, such as the origin of a first state, gives a bare null.
      return st >= 0 && static_cast<size_t>(st) < t.stateJson.size() ? std::string_view(t.stateJson[static_cast<size_t>(st)])
                                                                     : std::string_view("null");
    };
    out += ",\"machine\":";
    out += t.pathJson;
    if (e.kind == Entry::Event) {
      out += ",\"type\":\"event\",\"state\":";
      out += name(e.state);
    } else {
      out += ",\"type\":\"state\",\"from\":";
      out += name(e.from);
      out += ",\"to\":";
      out += name(e.state);
    }
    out += ",\"event\":";
    appendEvent(out, *t.machine.get(), e);
    out += '}';
    return true;
  }

  // ---- snapshot, graphs, controls (engine thread) ------------------------------------------

  Json status() const {
    return Json{{"frame", engine_.frame()}, {"paused", paused_}, {"ended", ended_},
                {"speed", speed_ > 0 ? Json(speed_) : Json("max")}, {"late", lateFrames_}};
  }

  Json machineJson(int id, const StateMachine& m) const {
    Json states = Json::array();
    for (const auto& s : m.states()) {
      Json actions = Json::array(), transitions = Json::array();
      for (const StateAction* a : s->actions) actions.push_back(std::string(a->typeName()));
      for (const Transition& t : s->transitions)
        transitions.push_back({{"event", m.eventName(t.event)}, {"to", stateIndex(m, t.target)}});
      states.push_back({{"name", s->name}, {"actions", std::move(actions)}, {"transitions", std::move(transitions)}});
    }
    Json global = Json::array();
    for (const Transition& t : m.globalTransitions())
      global.push_back({{"event", m.eventName(t.event)}, {"to", stateIndex(m, t.target)}});
    Json events = Json::array();
    std::vector<std::string> seen;
    auto addEvent = [&](int ev) {
      // Events are gathered by name in the order they first occur, states before global
      // transitions, so an event used by five transitions is listed once.
      const std::string& n = m.eventName(ev);
      if (std::find(seen.begin(), seen.end(), n) == seen.end()) seen.push_back(n);
    };
    for (const auto& s : m.states())
      for (const Transition& t : s->transitions) addEvent(t.event);
    for (const Transition& t : m.globalTransitions()) addEvent(t.event);
    for (const std::string& n : seen) events.push_back(n);
    Json vars = Json::array();
    for (const auto& v : m.variables.all()) vars.push_back({{"name", v->name()}, {"kind", varKindName(v->kind())}});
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

  // Not const because idOf registers machines it has not met yet. Objects are written as a flat
  // list, parents before their children, and depth lets the page rebuild the tree.
  void objectsJson(const SceneObject& o, int depth, Json& out) {
    Json comps = Json::array(), machines = Json::array();
    for (const Component* c : o.components()) {
      if (c->destroying()) continue;
      comps.push_back(std::string(c->typeName()));
      if (auto* m = dynamic_cast<const StateMachine*>(c)) machines.push_back(idOf(*m));
    }
    out.push_back({{"path", o.path()}, {"name", o.name()}, {"depth", depth}, {"components", std::move(comps)},
                   {"machines", std::move(machines)}});
    for (const SceneObject* ch : o.children())
      if (!ch->destroying()) objectsJson(*ch, depth + 1, out);
  }

  // The objects must be gathered before the machines: that walk can add tracks, and the loop over
  // tracks_ below then includes them, so an id named by an object also appears in the machine
  // list.
  Json snapshot() {
    Json objects = Json::array();
    for (const SceneObject* o : engine_.roots())
      if (!o->destroying()) objectsJson(*o, 0, objects);
    Json machines = Json::array();
    for (size_t k = 0; k < tracks_.size(); ++k)
      if (const StateMachine* m = tracks_[k].machine.get(); m && !m->destroying())
        machines.push_back(machineJson(static_cast<int>(k), *m));
    Json j{{"mode", live_ ? "live" : "trace"}, {"status", status()}, {"dt", dt_}, {"objects", std::move(objects)},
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
      // An id is not given to a second machine, so a stored graph can be returned for it without
      // asking the engine thread. The lock is released before the layout, which may be slow; two
      // requests arriving together may both do the work, and the later result replaces the earlier
      // one.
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
    if (!body.contains("op") || !body["op"].is_string()) return badRequest("missing \"op\" (a text)");
    const std::string op = body["op"].get<std::string>();
    if (op == "pause") {
      paused_ = true;
      // Dropping the rest of a step makes the pause take effect at once, because the loop gives a
      // step budget precedence over paused_.
      stepBudget_ = 0;
    } else if (op == "resume") {
      paused_ = false;
      stepBudget_ = 0;
      // Going on after the end lifts the frame limit for good. Without it the loop would find the
      // count still reached after one more frame and pause again.
      if (ended_) pastEnd_ = true;
      ended_ = false;
      // The handler has no access to the pacer, so it leaves a flag that serviceJobs acts on.
      // Restarting the interval after a pause keeps the time spent paused from counting as missed
      // frames.
      restartPacing_ = true;
    } else if (op == "step") {
      const Json n = body.contains("frames") ? body["frames"] : Json(1);
      if (!n.is_number_integer() || n.get<long long>() < 1 || n.get<long long>() > kMaxStep)
        return badRequest(fmt::format("\"frames\" must be a whole number from 1 to {}", kMaxStep));
      // A step implies a pause, so the run stands still once the budget is used up. The frames are
      // added to what is left: two requests for 10 that arrive together give 20.
      paused_ = true;
      if (ended_) pastEnd_ = true;
      ended_ = false;
      stepBudget_ += n.get<int>();
    } else if (op == "speed") {
      const Json s = body.contains("speed") ? body["speed"] : Json();
      // The text is tested first, so the numeric branch sees only other values. A missing speed is
      // null here, fits neither branch and is refused without changing the current speed.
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
      if (!m) return badRequest("unknown machine " + (body.contains("machine") ? body["machine"].dump() : "(none given)"));
      if (op == "event") return sendEvent(*m, body);
      return setVariable(*m, body);
    } else {
      return badRequest("unknown op \"" + op + "\" (pause, resume, step, speed, event, set)");
    }
    return okReply(Json{{"ok", true}, {"status", status()}});
  }

  Reply sendEvent(StateMachine& m, const Json& body) {
    if (!body.contains("event") || !body["event"].is_string()) return badRequest("missing \"event\" (a text)");
    const std::string name = body["event"].get<std::string>();
    bool handled = false;
    int id = m.findEvent(name);
    // Looks through the transitions of every state, not just the active one, so an event that is
    // known but has no effect right now is still accepted. One that no transition uses is refused,
    // which shows up a mistyped name.
    for (const auto& s : m.states())
      for (const Transition& t : s->transitions) handled = handled || t.event == id;
    for (const Transition& t : m.globalTransitions()) handled = handled || t.event == id;
    if (id < 0 || !handled) return badRequest("machine " + m.sourceName() + " has no transition on \"" + name + "\"");
    m.sendEvent(id);
    // Reports the active state as it stands when sendEvent has returned; a machine without one
    // gives null.
    return okReply(Json{{"ok", true}, {"state", m.activeState() ? Json(m.activeStateName()) : Json(nullptr)}});
  }

  Reply setVariable(StateMachine& m, const Json& body) {
    if (!body.contains("variable") || !body["variable"].is_string()) return badRequest("missing \"variable\" (a text)");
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
        // A path that leads nowhere is an error, while an explicit null clears the reference. Both
        // errors return before the variable is touched.
        if (value.is_string()) {
          o = engine_.findPath(value.get<std::string>());
          if (!o) return badRequest("no object at \"" + value.get<std::string>() + "\"");
        } else if (!value.is_null()) {
          return badRequest("expected an object path or null for " + std::string(varKindName(v->kind())) + " \"" +
                            name + "\"");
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
        return badRequest(std::string(varKindName(v->kind())) + " variables cannot be set from the inspector");
      default:
        try {
          ValueContext c(engine_, "inspector");
          // The value is read into a temporary first, so one of the wrong form throws while the
          // variable still has its old value. Only the member that belongs to the kind is then
          // copied; Int and Enum share the same one.
          VarValue parsed = fsmdetail::loadAnyValue(v->kind(), value, c);
          switch (v->kind()) {
            case VarKind::Float: raw.f = parsed.f; break;
            case VarKind::Int:
            case VarKind::Enum: raw.i = parsed.i; break;
            case VarKind::Bool: raw.b = parsed.b; break;
            case VarKind::String: raw.s = std::move(parsed.s); break;
            case VarKind::Vector2: raw.v2 = parsed.v2; break;
            case VarKind::Vector3: raw.v3 = parsed.v3; break;
            case VarKind::Vector4: raw.v4 = parsed.v4; break;
            case VarKind::Color: raw.color = parsed.color; break;
            case VarKind::Rect: raw.rect = parsed.rect; break;
            case VarKind::Quaternion: raw.q = parsed.q; break;
            default: break;
          }
        } catch (const LoadError& e) {
          return badRequest(std::string(varKindName(v->kind())) + " \"" + name + "\": " + e.message);
        }
    }
    // Writing through raw only replaces the stored value, so the change is announced here, once
    // for all kinds that can be set. Every refusal above has returned already and announces
    // nothing.
    v->changed();
    // The value as the dump shows it (masked when a secret parameter reads it).
    Json vars = dumpComponent(m)["variables"];
    return okReply(vars.contains(name) ? Json{{"ok", true}, {"value", vars[name]}} : Json{{"ok", true}});
  }

  // ---- batches (engine thread) -------------------------------------------------------------

  void publishIfDue() {
    const Clock::time_point now = Clock::now();
    // The first call finds lastPublish_ at the clock's origin. After that, however fast the frames
    // run, batches stay at least 34 ms apart, and what is recorded meanwhile waits in the ring.
    if (now - lastPublish_ < kBatchInterval) return;
    lastPublish_ = now;
    publish();
  }

  void publish() {
    std::vector<std::shared_ptr<Client>> clients;
    {
      std::lock_guard<std::mutex> l(hub_.lock);
      // Copying the list lets the batches be built without the lock, so an HTTP thread does not
      // wait while objects are dumped. The shared pointers keep a client alive whose page
      // disconnects meanwhile.
      clients = hub_.clients;
    }
    absorb();  // also with no page open: a page that opens later gets the timeline kept so far
    for (auto& c : clients) {
      std::optional<std::string> b = batch(*c);
      if (!b) continue;
      std::lock_guard<std::mutex> l(hub_.lock);
      // Batches hold differences, so leaving out just one would leave the page with a wrong
      // picture. A ninth batch meeting eight unsent ones therefore clears them all and is itself
      // dropped; the fresh flag makes the next one complete.
      if (c->outbox.size() >= kOutboxLimit) {
        // The page does not keep up: drop what waits and send everything afresh next time.
        c->outbox.clear();
        c->fresh = true;
        continue;
      }
      c->outbox.push_back(std::move(*b));
      c->ready.notify_all();
    }
  }

  std::optional<std::string> batch(Client& c) {
    std::string out = "{";
    auto key = [&out](const char* k) {
      if (out.size() > 1) out += ',';
      out += '"';
      out += k;
      out += "\":";
    };
    // A full batch forgets all that was sent, so every comparison below finds a difference.
    // Setting sentSeq to just before the oldest entry makes the timeline start with what the ring
    // still holds.
    const bool full = c.fresh;
    c.fresh = false;
    if (full) {
      key("full");
      out += "true";
      c.sentChanges.assign(tracks_.size(), UINT32_MAX);
      c.sentSeq = oldestKept() - 1;
      c.sentStatus = Json();
      c.sentWatch = Json();
    }
    Json st = status();
    if (st != c.sentStatus) {
      key("status");
      out += st.dump();
      c.sentStatus = std::move(st);
    }
    // Machines registered since the last batch get the unsent mark, so their state goes out even
    // if it has not changed since then.
    if (c.sentChanges.size() < tracks_.size()) c.sentChanges.resize(tracks_.size(), UINT32_MAX);
    bool any = false;
    for (size_t k = 0; k < tracks_.size(); ++k) {
      if (c.sentChanges[k] == changes_[k]) continue;
      c.sentChanges[k] = changes_[k];
      const Track& t = tracks_[k];
      const StateMachine* m = t.machine.get();
      if (!m) continue;
      // The key is written only when the first changed machine turns up, so an idle scene adds
      // nothing. A machine that has gone is marked as sent but produces no output.
      if (!any) key("active");
      out += any ? "," : "{";
      any = true;
      out += '"';
      appendInt(out, static_cast<long long>(k));
      out += "\":{\"state\":";
      appendInt(out, t.active);
      out += ",\"from\":";
      appendInt(out, t.from);
      out += ",\"event\":";
      if (t.event >= 0)
        appendJsonString(out, m->eventName(t.event));
      else
        out += "null";
      out += '}';
    }
    if (any) out += '}';
    if (nextSeq_ > c.sentSeq) {
      // Takes the latest of three starting points: after what was sent, the oldest entry left, and
      // the newest 200. With 1000 sent and 1500 recorded it starts at 1301, and the page is told
      // that 300 were dropped.
      uint64_t first = std::max({c.sentSeq + 1, oldestKept(), nextSeq_ > kTimelinePerBatch ? nextSeq_ - kTimelinePerBatch + 1 : 1});
      if (first > c.sentSeq + 1) {
        key("dropped");
        out += std::to_string(first - c.sentSeq - 1);
      }
      key("timeline");
      out += '[';
      const size_t open = out.size();
      for (uint64_t q = first; q <= nextSeq_; ++q) {
        if (out.size() > open) out += ',';
        // A skipped entry must take back the comma written for it, or the array would not parse.
        // At the start of the array there is none, which the test of the last character covers.
        if (!appendEntry(out, ring_[static_cast<size_t>((q - 1) % kTimelineCapacity)]) && out.back() == ',')
          out.pop_back();
      }
      out += ']';
      c.sentSeq = nextSeq_;
    }
    // The selected machine and object: every second batch (15 a second at most) is live enough
    // for values, and dumping an object is the dearest part of a batch.
    Json watch = (full || ++c.batches % 2 == 0) ? watchJson(c) : c.sentWatch;
    if (watch != c.sentWatch) {
      key("watch");
      out += watch.dump();
      c.sentWatch = std::move(watch);
    }
    // Only the opening brace was written, so nothing has changed for this page and no batch is
    // queued.
    if (out.size() == 1) return std::nullopt;
    out += '}';
    return out;
  }

  Json watchJson(const Client& c) {
    Json w = Json::object();
    if (StateMachine* m = machine(Json(c.watchMachine))) {
      Json actions = Json::array();
      if (const State* s = m->activeState())
        for (const StateAction* a : s->actions)
          actions.push_back({{"type", std::string(a->typeName())}, {"finished", a->finished()}});
      w["machine"] = {{"id", c.watchMachine}, {"actions", std::move(actions)}};
    }
    if (!c.watchObject.empty())
      if (SceneObject* o = engine_.findPath(c.watchObject)) {
        Json d = dumpObject(*o);
        // The page already has the tree from the snapshot; keeping the children here would repeat
        // a whole subtree each time a value changes.
        d.erase("children");
        w["object"] = std::move(d);
      }
    return w;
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
      // Checked under the same lock that stop holds while it closes the clients, so a stream
      // cannot join the list after that and stay open.
      if (hub_.stopping) return send(res, {503, "", "text/plain"});
      hub_.clients.push_back(c);
    }
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, c](size_t, httplib::DataSink& sink) {
          std::string out;
          {
            // Waits at most a second for a batch, then takes all that is queued and releases the
            // lock before writing, so a slow connection does not hold up the engine thread. Each
            // batch is one line, since line breaks inside texts are escaped; a raw one would split
            // the event.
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
          // Runs when the connection ends, for whatever reason. Without it the engine thread would
          // go on building batches for a page that has gone.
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
      // Swapping the queue out keeps the lock short: other threads can add jobs while these run,
      // and those are served on the next call.
      jobs.swap(hub_.jobs);
    }
    for (auto& j : jobs) {
      try {
        j->done.set_value(j->work());
      } catch (const std::exception& e) {
        // An exception from a job becomes a reply with status 500, so a failed request neither
        // ends the run nor leaves its HTTP thread waiting.
        j->done.set_value({500, Json{{"error", e.what()}}.dump()});
      }
    }
    if (restartPacing_) {
      restartPacing_ = false;
      // The interval is real time per frame, while the simulated dt stays the same: frames of 1/60
      // s at speed 2 come every 1/120 s. An interval of 0 stands for no pacing.
      pacer.setInterval(speed_ > 0 ? dt_ / speed_ : 0);
    }
    lateFrames_ = pacer.lateFrames();
  }

  void waitForJobs(Clock::time_point until) {
    std::unique_lock<std::mutex> l(hub_.lock);
    // The condition is tested before waiting, so a job queued since serviceJobs last looked ends
    // the wait at once although its notification came too early to be heard.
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
  std::vector<Track> tracks_;
  std::vector<uint32_t> changes_;  // state changes seen, by machine id (apart: every batch reads them all)
  std::unordered_map<const StateMachine*, int> ids_;
  std::vector<Entry> ring_;
  uint64_t nextSeq_ = 0;   // entries recorded so far
  uint64_t absorbed_ = 0;  // entries resolved so far
  Clock::time_point lastPublish_{};
  double dt_ = 1.0 / 60;
  double speed_ = 1;  // 0: as fast as possible
  bool paused_ = false, ended_ = false, pastEnd_ = false, restartPacing_ = false;
  // Frames still to run without pacing. A value above 0 outranks both the pause and the schedule.
  int stepBudget_ = 0;
  int lateFrames_ = 0;
};

/// Attaches a session to an engine for its lifetime: observer and log listener.
class Attached {
 public:
  Attached(Engine& e, Session& s) : engine_(e) {
    // The engine keeps plain references to the session from here on, so the session has to outlive
    // this object. Declaring it after the session ensures that, as locals and members are
    // destroyed in reverse order.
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

struct InspectorLoad::Impl {
  // Builds the engine side only: start is not called, so no port is opened and no thread runs. The
  // order of the two members matters, because attached must let go of the engine before the
  // session is destroyed.
  explicit Impl(Engine& e) : session(e, "", 0, true), attached(e, session) {}
  Session session;
  Attached attached;
};

InspectorLoad::InspectorLoad(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}
InspectorLoad::~InspectorLoad() = default;
void InspectorLoad::openPage(int machine, const std::string& object) { impl_->session.addClient(machine, object); }
// Skips the 34 ms interval, so each call does the work of one batch.
void InspectorLoad::publish() { impl_->session.publish(); }
// Returns the number of bytes queued and empties the outboxes. Without this between calls of
// publish, a page would reach the outbox limit and be sent everything afresh, which changes what
// is measured.
size_t InspectorLoad::drain() { return impl_->session.drainClients(); }

bool inspectorHostAllowed(std::string_view host, std::string_view bind, int port) {
  const std::string suffix = ":" + std::to_string(port);
  // The port must match as well as the name: for port 8123, localhost:8123 goes on to the name
  // test, while localhost alone or with another port is refused.
  if (!host.ends_with(suffix)) return false;
  std::string_view name = host.substr(0, host.size() - suffix.size());
  std::string_view served = bind.empty() ? std::string_view("127.0.0.1") : bind;
  // A Host header puts an IPv6 address in brackets but the bind address has none, so they are
  // taken off before comparing: [::1] matches ::1. A bracketed name that differs still goes on to
  // the tests below.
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

void runInspector(Engine& engine, const LiveOptions& opt, int frames, float dt, const std::function<void()>& afterFrame,
                  std::ostream& out) {
  InspectorSignals stop;  // before the server's threads start, so they inherit the mask
  Session session(engine, opt.bind, opt.port, true);
  Attached attached(engine, session);
  FramePacer pacer(dt);
  try {
    session.start();
  } catch (const std::exception& e) {
    // A server that cannot start is reported as a load error against the option, so the caller
    // sees one kind of exception for a bad set-up.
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

int viewTrace(const Catalog& catalog, const std::string& tracePath, const std::string& scene, const LiveOptions& opt,
              std::ostream& out, std::ostream& err) {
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
    // Blank lines are skipped but still counted, so the number in an error message is the one an
    // editor shows. A last line without a line break is read too, as its end is then the end of
    // the text.
    ++line;
    start = end + 1;
    if (l.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    Json j = Json::parse(l, nullptr, false);
    // Every record is checked before anything is served, and the first bad line ends the command
    // with exit code 1.
    if (j.is_discarded() || !j.is_object() || !j.contains("frame") || !j["frame"].is_number_integer()) {
      err << "error: " << tracePath << ": line " << line << ": expected a trace record (a JSON object with \"frame\")\n";
      return 1;
    }
    records += (count++ ? "," : "") + j.dump();
  }
  records += "]";
  Engine engine(&catalog);
  // Without a scene the engine stays empty: the trace is still served, but there are no machines
  // to draw graphs of. A scene has to be loaded before the session is built, whose constructor
  // registers the machines it finds.
  if (!scene.empty()) {
    try {
      loadSceneFile(engine, catalog, scene);
    } catch (const LoadError& e) {
      err << "error: " << e.what() << '\n';
      return 1;
    }
  }
  InspectorSignals stop;
  Session session(engine, opt.bind, opt.port, false);
  // Set before start because the HTTP threads read it without a lock; it must not change once the
  // server runs.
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
  auto* cmd = app.add_subcommand("view", "Serve the inspector page over a recorded trace (until interrupted)");
  // The parser writes into these values after this function has returned, so they live on the heap
  // and the callback's copies of the pointers keep them alive. The catalog and the exit code are
  // captured by reference and must outlive the parsing.
  auto trace = std::make_shared<std::string>();
  auto scene = std::make_shared<std::string>();
  auto opt = std::make_shared<LiveOptions>();
  cmd->add_option("trace", *trace, "Trace file (JSON lines, from swplay run --trace)")->required();
  cmd->add_option("--scene", *scene, "The scene the trace was recorded from (for graphs and starting values)");
  cmd->add_option("--port", opt->port, "Port (default 0: a free one, printed on start)")->check(CLI::Range(0, 65535));
  cmd->add_option("--inspect-bind", opt->bind, "Address to listen on (default 127.0.0.1, loopback only)");
  cmd->callback([=, &catalog, &exitCode] { exitCode = viewTrace(catalog, *trace, *scene, *opt, std::cout, std::cerr); });
}

}  // namespace swkit
