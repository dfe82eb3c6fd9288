#pragma once
// A live page session: the recorder on the engine, the pages' batches, the controls, the hub and
// the server, and the loop that runs frames (or, for a recorded trace, only requests) on the
// engine's thread until a stop signal.

#include <signal.h>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "player/core/frame_loop.hpp"
#include "player/core/graph.hpp"
#include "player/live_page/controls.hpp"
#include "player/live_page/hub.hpp"
#include "player/live_page/recorder.hpp"
#include "player/live_page/server.hpp"
#include "player/live_page/wire.hpp"

namespace swkit::live_page {

/// The signals that end a run under the live page, blocked on every thread so the loop can look
/// for them. Made before the server's threads start, so that they inherit the mask.
class StopSignals {
public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  /// Takes a pending SIGINT or SIGTERM; true when there was one.
  bool pending();

private:
  sigset_t set_, old_;
};

class Session {
public:
  static constexpr auto kBatchInterval = std::chrono::milliseconds(34);  ///< at most 30 batches a second
  static constexpr auto kIdleWait = std::chrono::milliseconds(20);  ///< how often a waiting loop looks up

  /// `live`: a running scene; otherwise a recorded trace (`traceJson`, the records as a JSON array).
  Session(Engine& engine, bool live, std::string traceJson = {});
  ~Session();

  /// Binds the server on `bind` (empty: 127.0.0.1) at `port` (0: any) and starts serving.
  void serve(const std::string& bind, int port);
  /// Stops serving: refuses what waits, closes every stream.
  void stop();
  std::string url() const;

  /// Frames of `dt` under the page's control until a stop signal: paused once `frames` have run.
  void runLive(StopSignals& stop, int frames, float dt, const std::function<void()>& afterFrame,
               FramePacer& pacer);
  /// Serves a recorded trace until a stop signal.
  void runTrace(StopSignals& stop);

  /// Builds the batch of every open page now and hands each to its page.
  void publish();
  Recorder& recorder() { return recorder_; }
  Controls& controls() { return controls_; }
  Hub& hub() { return hub_; }

private:
  void publishIfDue();
  void serviceJobs(FramePacer& pacer);
  Routes routes(std::string traceJson);

  Engine& engine_;
  Recorder recorder_;
  Controls controls_;
  BatchWriter writer_;
  Hub hub_;
  GraphRenderer renderer_;
  std::string traceJson_;
  std::unique_ptr<Server> server_;
  std::vector<std::shared_ptr<Page>> publishing_;  // the pages a publish builds batches for
  std::vector<int> watchedIds_;                    // the machines they show
  std::chrono::steady_clock::time_point lastPublish_{};
};

}  // namespace swkit::live_page
