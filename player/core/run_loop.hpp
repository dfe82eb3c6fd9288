#pragma once
// The frame loop of `swplay run` and `swplay test`: steps an engine until a frame count, a
// condition (`--until`, the scenarios' "until"), a wall-clock timeout or the caller says stop.
// Between frames in which only I/O can move the scene on, it sleeps on the transfers instead of
// running empty frames (Engine::waitForIo); simulated time still advances by dt per frame.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

struct State;
class StateMachine;

/// One condition that ends a run as met.
struct UntilCondition {
  enum class Kind : uint8_t {
    State,  ///< "MACHINE_PATH:STATE": that machine's active state is STATE
    Event,  ///< "event:NAME": a machine received NAME
    Log,    ///< "log:TEXT": a log line contains TEXT
    Frame,  ///< "frame:N": frame N has run
  };
  Kind kind = Kind::Frame;
  std::string text;     ///< as written
  std::string machine;  ///< State: the machine path as written
  std::string name;     ///< State: the state; Event: the event; Log: the text
  int frame = 0;        ///< Frame: the frame number
};

/// Parses a condition; nullopt with the reason in `why` when it is malformed.
std::optional<UntilCondition> parseUntil(std::string_view text, std::string& why);

/// A condition that names a machine or a state the loaded scene does not have.
class UntilError : public std::runtime_error {
public:
  UntilError(size_t index, const std::string& what) : std::runtime_error(what), index(index) {}
  size_t index;                  ///< which condition
  const char* option = "until";  ///< the list it is in: "until" or "fail-on"
};

/// Watches a loaded engine for conditions. Feed it the runtime's trace records and the log lines.
class UntilWatch {
public:
  /// Resolves machines and states against the loaded scene; throws UntilError.
  UntilWatch(Engine& engine, std::vector<UntilCondition> conditions);
  ~UntilWatch();
  UntilWatch(const UntilWatch&) = delete;
  UntilWatch& operator=(const UntilWatch&) = delete;

  void traced(const Json& record);
  void logged(const LogEntry& line);
  /// At the end of frame `frame`: the first condition met (in the order given), or nullptr.
  const UntilCondition* metAfter(int frame);
  /// The conditions, as written, separated by ", ".
  std::string list() const;
  bool empty() const { return watched_.empty(); }

private:
  struct Watched;
  std::vector<Watched> watched_;
};

/// How a run ended.
enum class RunEnd : uint8_t {
  Frames,      ///< the frame count ran out (no conditions)
  Met,         ///< a condition was met
  FrameBound,  ///< conditions given, the frame bound came first
  Timeout,     ///< conditions given, the wall-clock timeout came first
  Stopped,     ///< the caller's afterFrame said stop
  Failed,      ///< a failure condition was met (RunBounds::failOn)
};

struct RunBounds {
  /// Last frame to run; unset: no bound (only with conditions).
  std::optional<int> lastFrame;
  /// Wall-clock deadline; unset: none.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  /// Descriptors that end an idle wait early when readable (file and signal watches).
  std::span<const int> wakeFds;
  /// Called after each frame with its number; returning false stops the run.
  std::function<bool(int)> afterFrame;
  /// Conditions that end the run as failed (checked before the ending conditions); may be null.
  UntilWatch* failOn = nullptr;
};

struct RunOutcome {
  RunEnd end = RunEnd::Frames;
  int frame = 0;                        ///< last frame run
  const UntilCondition* met = nullptr;  ///< RunEnd::Met and RunEnd::Failed: the condition
  int idleWaits = 0;                    ///< frames followed by a wait on I/O
  double idleSeconds = 0;               ///< wall time spent in those waits
};

/// Runs frames of `dt` from the engine's current frame until an end (see RunEnd).
RunOutcome runFrames(Engine& engine, float dt, const RunBounds& bounds, UntilWatch* until);

/// The closing line of a run with conditions: which condition at which frame, or which bound
/// came first.
std::string untilSummary(const RunOutcome& r, const UntilWatch& until, std::optional<double> timeoutSeconds,
                         double wallSeconds);

}  // namespace swkit
