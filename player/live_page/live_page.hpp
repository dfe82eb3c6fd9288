#pragma once
// The live page: a page served on a loopback port that shows the running scene (objects,
// machines as graphs with the active state lit, variables, a timeline of events, state changes
// and log lines) and drives it (pause, step, speed, send an event, set a variable). The engine
// stays on the player's thread: the HTTP server's threads only hand requests over and take
// finished batches back; every control reaches the engine between two frames.
//
// `swplay view TRACE.jsonl` serves the same page over a recorded trace.
//
// The rooms (docs/live_page.md): recorder.hpp (what the machines do, kept for the pages),
// wire.hpp (the JSON the page reads), hub.hpp, controls.hpp and server.hpp (the HTTP side and
// what it hands the engine's thread), session.hpp (the loop), view_command.cpp (`swplay view`),
// web/ (the page's HTML, CSS and script modules, embedded at build time).

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace swkit {

class Catalog;
class Engine;
struct LiveOptions;
struct SceneRoots;

/// Runs the loaded scene under the live page until SIGINT or SIGTERM: paced to `dt`, paused
/// once `frames` frames have run (stepping and resuming go on past it). `afterFrame` runs after
/// every frame. Prints "inspector: http://ADDR:PORT/" once listening (the text scripts wait for).
void runLivePage(Engine& engine, const LiveOptions& opt, int frames, float dt,
                 const std::function<void()>& afterFrame, std::ostream& out);

/// The engine side of a live page with pages open, without its server: what the frame pays for
/// it (the observer, the timeline, building batches) can be measured apart.
class LivePageLoad {
public:
  explicit LivePageLoad(Engine& engine);
  ~LivePageLoad();
  LivePageLoad(const LivePageLoad&) = delete;
  LivePageLoad& operator=(const LivePageLoad&) = delete;
  /// A page that has machine `machine` and the object at `object` selected.
  void openPage(int machine, const std::string& object);
  /// A page with the 3D view open.
  void openView();
  /// Builds the batch of every open page now (the live page does this at most 30 times a second).
  void publish();
  /// Stops or resumes recording what the machines do (on at first): stopped, the engine runs as
  /// with no live page at all.
  void setRecording(bool on);
  /// Takes what the pages were sent (as their stream would); returns the bytes.
  size_t drain();
  /// Takes what the pages were sent: each batch's JSON text, in order.
  std::vector<std::string> take();

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// Whether a Host header names the address the live page serves: ADDR:PORT, or localhost:PORT
/// on loopback, or any IP literal with the port when bound to every address. Names other than
/// these (a DNS name pointing at us) are refused.
bool livePageHostAllowed(std::string_view host, std::string_view bind, int port);
/// Whether the live page listens on loopback only (`bind` empty is 127.0.0.1).
bool livePageOnLoopback(std::string_view bind);

/// Serves the live page over the trace at `tracePath` (and the scene it was recorded from, when
/// `scene` is given) until SIGINT or SIGTERM; returns the exit status (1: the trace or scene
/// does not load, or the server cannot listen).
int viewTrace(const Catalog& catalog, const std::string& tracePath, const std::string& scene,
              const LiveOptions& opt, std::ostream& out, std::ostream& err);
/// The same, with the folders the 3D view's replays of the scene use (empty: the defaults for
/// resources, a scratch folder for saves and downloads).
int viewTrace(const Catalog& catalog, const std::string& tracePath, const std::string& scene,
              const SceneRoots& roots, const LiveOptions& opt, std::ostream& out, std::ostream& err);

/// `swplay view TRACE.jsonl [--scene SCENE] [--port N] [--inspect-bind ADDR]`.
void addViewCommand(CLI::App& app, const Catalog& catalog, int& exitCode);

}  // namespace swkit
