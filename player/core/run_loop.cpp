/*
 * Turns texts such as "event:NAME" into conditions, watches a loaded engine for them, and steps
 * the engine until a condition or a bound ends the run. While a frame runs, the caller passes
 * trace records and log lines to the watch, which marks conditions as hit; after the frame the
 * loop asks metAfter() for the verdict. A hit is not taken back later. The outcome points into the
 * watch whose condition was met, so that watch has to outlive the outcome and its summary.
 */
#include "player/core/run_loop.hpp"

#include <charconv>

#include <fmt/format.h>

#include "platform/fsm/runtime.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

namespace {

/// One wait on I/O never runs longer than this, whatever else bounds it.
constexpr double kLongestIdleWait = 1.0;

std::string jsonQuoted(std::string_view s) { return Json(std::string(s)).dump(); }

}  // namespace

// Splits at the first colon, so "log:a:b" looks for the text "a:b". The words event, log and frame
// are taken as kinds before a machine path is considered. `why` is written only on failure.
std::optional<UntilCondition> parseUntil(std::string_view text, std::string& why) {
  UntilCondition c;
  c.text = std::string(text);
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    why = "expected MACHINE_PATH:STATE, event:NAME, log:TEXT or frame:N";
    return std::nullopt;
  }
  std::string_view head = text.substr(0, colon), rest = text.substr(colon + 1);
  if (head == "frame") {
    c.kind = UntilCondition::Kind::Frame;
    // The number must use up the whole rest: "12x" stops before the x, "0" falls below 1 and a
    // value too big for int sets ec, so all three are refused.
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), c.frame);
    if (rest.empty() || ec != std::errc() || end != rest.data() + rest.size() || c.frame < 1) {
      why = "expected a frame number from 1 after \"frame:\"";
      return std::nullopt;
    }
    return c;
  }
  // An empty text would be found in any log line, so it is refused here.
  if (rest.empty()) {
    why = head == "event" ? "expected an event name after \"event:\""
          : head == "log" ? "expected a text after \"log:\""
                          : "expected a state name after the machine path";
    return std::nullopt;
  }
  if (head == "event") {
    c.kind = UntilCondition::Kind::Event;
  } else if (head == "log") {
    c.kind = UntilCondition::Kind::Log;
  } else if (head.empty()) {
    why = "expected a machine path before \":\"";
    return std::nullopt;
  } else {
    c.kind = UntilCondition::Kind::State;
    c.machine = std::string(head);
  }
  c.name = std::string(rest);
  return c;
}

// ---- watch --------------------------------------------------------------------------------------

struct UntilWatch::Watched {
  UntilCondition condition;
  Ref<StateMachine> machine;
  const State* state = nullptr;
  std::string source;  ///< the machine as trace records name it
  bool hit = false;
};

UntilWatch::UntilWatch(Engine& engine, std::vector<UntilCondition> conditions) {
  watched_.reserve(conditions.size());
  for (size_t i = 0; i < conditions.size(); ++i) {
    Watched w;
    w.condition = std::move(conditions[i]);
    if (w.condition.kind == UntilCondition::Kind::State) {
      // "Object/Path/Machine" as the trace names machines, or the object's path alone for its
      // first machine.
      const std::string& path = w.condition.machine;
      // With "Level/Door/Lock" the first try is machine "Lock" on object "Level/Door"; the whole
      // path as an object is tried when that finds nothing.
      StateMachine* m = nullptr;
      if (size_t slash = path.rfind('/'); slash != std::string::npos)
        if (SceneObject* o = engine.findPath(std::string_view(path).substr(0, slash)))
          m = Runtime::findMachine(o, std::string_view(path).substr(slash + 1));
      if (!m)
        if (SceneObject* o = engine.findPath(path)) m = Runtime::findMachine(o, "");
      if (!m)
        throw UntilError(
            i, "no state machine " + jsonQuoted(path) +
                   " (name it OBJECT_PATH/MACHINE_NAME as the trace does, or give the path of an object "
                   "with one machine)");
      // Looked up now so that a misspelt state fails before the run instead of waiting for
      // something that cannot happen.
      const State* s = m->findState(w.condition.name);
      if (!s) {
        std::string names;
        for (const auto& st : m->states()) names += (names.empty() ? "" : ", ") + st->name;
        throw UntilError(i, m->sourceName() + " has no state " + jsonQuoted(w.condition.name) +
                                " (its states: " + names + ")");
      }
      w.machine = Ref<StateMachine>(m);
      w.state = s;
      // Trace records carry this name, which can differ from the path as written, for instance
      // when that gave just the object.
      w.source = m->sourceName();
    }
    watched_.push_back(std::move(w));
  }
}

UntilWatch::~UntilWatch() = default;

void UntilWatch::traced(const Json& record) {
  auto type = record.find("type");
  if (type == record.end() || !type->is_string()) return;
  bool event = *type == "event", state = *type == "state";
  if (!event && !state) return;
  for (Watched& w : watched_) {
    // Skipping hits matters: the assignments below would overwrite an earlier true with false.
    if (w.hit) continue;
    if (event && w.condition.kind == UntilCondition::Kind::Event)
      w.hit = record.value("event", "") == w.condition.name;
    else if (state && w.condition.kind == UntilCondition::Kind::State)
      // A state entered and left within one frame still counts.
      w.hit = record.value("to", "") == w.condition.name && record.value("machine", "") == w.source;
  }
}

void UntilWatch::logged(const LogEntry& line) {
  for (Watched& w : watched_)
    if (!w.hit && w.condition.kind == UntilCondition::Kind::Log &&
        line.text.find(w.condition.name) != std::string::npos)
      w.hit = true;
}

// Goes by the order of the list, not of time: if the second and then the first condition were hit
// in one frame, the first is returned. State conditions are also tested against the active state,
// which catches a machine that was in that state before the watch existed.
const UntilCondition* UntilWatch::metAfter(int frame) {
  for (Watched& w : watched_) {
    switch (w.condition.kind) {
      case UntilCondition::Kind::Frame:
        w.hit = w.hit || frame >= w.condition.frame;
        break;
      case UntilCondition::Kind::State:
        if (StateMachine* m = w.machine.get(); m && m->activeState() == w.state) w.hit = true;
        break;
      default:
        break;
    }
    if (w.hit) return &w.condition;
  }
  return nullptr;
}

std::string UntilWatch::list() const {
  std::string out;
  for (const Watched& w : watched_) out += (out.empty() ? "" : ", ") + w.condition.text;
  return out;
}

// ---- loop ---------------------------------------------------------------------------------------

RunOutcome runFrames(Engine& engine, float dt, const RunBounds& bounds, UntilWatch* until) {
  using Clock = std::chrono::steady_clock;
  RunOutcome r;
  r.frame = engine.frame();
  for (;;) {
    // Tested before the step, so a bound already reached runs no frame, while a condition met on
    // the last frame still ends the run as met.
    if (bounds.lastFrame && engine.frame() >= *bounds.lastFrame) {
      r.end = until ? RunEnd::FrameBound : RunEnd::Frames;
      break;
    }
    engine.step(dt);
    r.frame = engine.frame();
    if (bounds.failOn)
      if (const UntilCondition* c = bounds.failOn->metAfter(r.frame)) {
        r.end = RunEnd::Failed;
        r.met = c;
        break;
      }
    if (until)
      if (const UntilCondition* c = until->metAfter(r.frame)) {
        r.end = RunEnd::Met;
        r.met = c;
        break;
      }
    if (bounds.afterFrame && !bounds.afterFrame(r.frame)) {
      r.end = RunEnd::Stopped;
      break;
    }
    double left = kLongestIdleWait;
    // Looked at after the step, so even an expired deadline lets one frame finish. With 0.3 s
    // left, the wait below is given 0.3 instead of 1.0.
    if (bounds.deadline) {
      auto now = Clock::now();
      if (now >= *bounds.deadline) {
        r.end = RunEnd::Timeout;
        break;
      }
      left = std::min(left, std::chrono::duration<double>(*bounds.deadline - now).count());
    }
    // No wait after the last frame, as no further frame would use what arrives.
    if ((!bounds.lastFrame || engine.frame() < *bounds.lastFrame) && engine.waitingOnIo()) {
      ++r.idleWaits;
      r.idleSeconds += engine.waitForIo(left, bounds.wakeFds);
    }
  }
  return r;
}

// runFrames() sets r.met whenever it ends with Met, so that branch may dereference it.
std::string untilSummary(const RunOutcome& r, const UntilWatch& until, std::optional<double> timeoutSeconds,
                         double wallSeconds) {
  switch (r.end) {
    case RunEnd::Met:
      return fmt::format("until {} met at frame {} ({:.2f} s)", r.met->text, r.frame, wallSeconds);
    case RunEnd::Timeout:
      return fmt::format("until: the timeout of {} s came first, at frame {}; not met: {}",
                         timeoutSeconds.value_or(0), r.frame, until.list());
    case RunEnd::FrameBound:
      return fmt::format("until: the frame bound came first, at frame {} ({:.2f} s); not met: {}", r.frame,
                         wallSeconds, until.list());
    default:
      return fmt::format("until: stopped at frame {}; not met: {}", r.frame, until.list());
  }
}

}  // namespace swkit
