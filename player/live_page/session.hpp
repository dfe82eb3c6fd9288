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
#include "player/live_page/scene_editor.hpp"
#include "player/live_page/server.hpp"
#include "player/live_page/view_scene.hpp"
#include "player/live_page/wire.hpp"

namespace swkit {
class SceneAtFrame;
}  // namespace swkit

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
  /// Requests that come this close to a frame's time wait until the frame has run.
  static constexpr auto kJobMargin = std::chrono::milliseconds(3);
  /// After a save, how long the server goes on (its reply sent) before the run restarts.
  static constexpr auto kRestartGrace = std::chrono::milliseconds(300);

  /// `live`: a running scene; otherwise a recorded trace (`traceJson`, the records as a JSON array).
  Session(Engine& engine, bool live, std::string traceJson = {});
  ~Session();

  /// Binds the server on `bind` (empty: 127.0.0.1) at `port` (0: any) and starts serving.
  void serve(const std::string& bind, int port);
  /// Stops serving: refuses what waits, closes every stream.
  void stop();
  std::string url() const;
  /// The port served on (after serve).
  int port() const { return port_; }
  /// The scene file's editor: POST /api/edit edits it, and a save ends runLive (the run restarts
  /// on the saved file). Set before serve.
  void setEditor(std::shared_ptr<SceneEditor> editor) { editor_ = std::move(editor); }

  /// Frames of `dt` under the page's control until a stop signal: paused once `frames` have run.
  /// True when it ended for a saved edit (the run restarts on the file), false on a stop signal.
  bool runLive(StopSignals& stop, int frames, float dt, const std::function<void()>& afterFrame,
               FramePacer& pacer);
  /// Serves a recorded trace until a stop signal.
  void runTrace(StopSignals& stop);

  /// A recorded trace's scene, loaded afresh as the trace's run loaded it: the 3D view shows it
  /// run again to the frame a page asks for (POST /api/view).
  using SceneMaker = std::function<std::unique_ptr<SceneAtFrame>()>;
  void setReplay(SceneMaker make) { makeReplay_ = std::move(make); }
  /// The most frames the 3D view runs a trace's scene to.
  static constexpr int kMaxReplayFrame = 1000000;

  /// Builds the batch of every open page now and hands each to its page.
  void publish();
  /// Stops (or restarts) the clock the 3D view's time share is counted on: while the live page
  /// stands aside (measurements that compare with it and without), its time is not the view's.
  void holdViewClock(bool hold);
  Recorder& recorder() { return recorder_; }
  Controls& controls() { return controls_; }
  Hub& hub() { return hub_; }

private:
  void publishIfDue();
  void serviceJobs(FramePacer& pacer);
  Routes routes(std::string traceJson);
  /// The view's batches for the pages that show it (`pages`: those of this publish).
  void publishView(const std::vector<std::shared_ptr<Page>>& pages);
  /// POST /api/view: the trace's scene run to the frame asked for.
  Reply viewFrame(const Json& body);
  /// The engine the view shows: the trace's scene run again when there is one, else the run's.
  Engine& viewEngine();

  Engine& engine_;
  Recorder recorder_;
  Controls controls_;
  BatchWriter writer_;
  SceneDescription description_;  // GET /api/scene, its machines' parts kept between requests
  Hub hub_;
  GraphRenderer renderer_;
  std::string traceJson_;
  std::unique_ptr<Server> server_;
  int port_ = 0;
  std::shared_ptr<SceneEditor> editor_;
  std::unique_ptr<EditWorker> editWorker_;         // edits, off the engine's thread
  std::vector<std::shared_ptr<Page>> publishing_;  // the pages a publish builds batches for
  std::vector<int> watchedIds_;                    // the machines they show
  std::chrono::steady_clock::time_point lastPublish_{};
  SceneMaker makeReplay_;
  std::unique_ptr<SceneAtFrame> replay_;
  std::unique_ptr<ViewScene> view_;  // while a page shows the 3D view (goes before the replay)
  bool viewDue_ = false;             // a replay moved: the view's pages are sent it at once
  std::chrono::steady_clock::duration viewClockHeld_{};  // time the view's clock stood still
  std::optional<std::chrono::steady_clock::time_point> heldSince_;
};

}  // namespace swkit::live_page
