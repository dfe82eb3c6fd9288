#pragma once
// How swplay run steps its frames: as fast as they go, or paced to the wall clock (--realtime),
// with variable changes in the trace (--trace-vars), or under the live page (--inspect).

#include <chrono>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <CLI/CLI.hpp>

#include <functional>

#include "platform/engine/reflect.hpp"

namespace swkit {

class Engine;
class StateMachine;
namespace live_page {
class SceneEditor;
}  // namespace live_page

/// Options of `run` that decide how frames are stepped.
struct LiveOptions {
  bool realtime = false;            ///< a frame waits until its time has come
  bool traceVars = false;           ///< the trace gains every variable change
  bool inspect = false;             ///< serve the live page (implies realtime)
  int port = 0;                     ///< live page port (0: the system picks a free one)
  std::string bind;                 ///< live page address; empty: 127.0.0.1
  bool paused = false;              ///< the live page's run starts paused
  std::vector<std::string> breaks;  ///< the live page's breakpoints before the first frame
  bool editing = false;             ///< the live page opens with editing on (swplay edit)
  /// The scene file's editor (a run on a scene file): the page edits and saves it.
  std::shared_ptr<live_page::SceneEditor> editor;
};

/// Adds --realtime, --trace-vars, --inspect, --port and --inspect-bind to the run subcommand.
std::shared_ptr<LiveOptions> addLiveOptions(CLI::App& run);

/// Paces frames to the wall clock: frame k is due `interval` after frame k-1 started. A frame
/// that starts late is counted, and the frames after it keep their spacing from it: nothing is
/// skipped and nothing is rushed to catch up.
class FramePacer {
public:
  using Clock = std::chrono::steady_clock;
  /// A frame that starts this much after its time counts as late.
  static constexpr std::chrono::microseconds kLateSlack{2000};

  /// `interval` in seconds; 0 paces nothing.
  explicit FramePacer(double interval = 0) { setInterval(interval); }
  void setInterval(double seconds);
  double interval() const { return std::chrono::duration<double>(interval_).count(); }
  /// The next frame is due `interval` from now (after a pause, or a change of speed).
  void restart() { due_ = Clock::now(); }
  /// When the next frame is due.
  Clock::time_point due() const { return due_; }
  /// Sleeps until the next frame is due.
  void wait();
  /// Marks the start of a frame (call after waiting, right before stepping).
  void frameStarted();

  int frames() const { return frames_; }
  int lateFrames() const { return late_; }
  double worstLateMs() const { return worstLateMs_; }
  /// "realtime: 150 frames, 0 late" (with the worst delay when some were late).
  std::string summary() const;

private:
  Clock::duration interval_{};
  Clock::time_point due_ = Clock::now();
  bool started_ = false;
  int frames_ = 0;
  int late_ = 0;
  double worstLateMs_ = 0;
};

/// Writes a trace record for every machine variable that changed since the last call (all of
/// them on the first): {"frame","machine","type":"var","name","value"}.
class VariableTrace {
public:
  explicit VariableTrace(Engine& e) : engine_(e) {}
  void record(std::ostream& trace);

private:
  Engine& engine_;
  /// Last value written, by machine and variable name.
  std::map<std::pair<const void*, std::string>, Json> seen_;
};

/// Runs `frames` frames of `dt` the way the options ask; `trace` is the open trace, if any.
/// Under the live page the run lasts until it is interrupted.
void runLiveFrames(Engine& engine, const LiveOptions& opt, int frames, float dt, std::ostream* trace,
                   std::ostream& out);

}  // namespace swkit
