#pragma once
// The live page's HTTP server: the routes, the Host and Origin checks, the event streams. It
// serves the embedded web files and hands every request about the run to the engine's thread
// through the hub; only graph layout (Graphviz) runs on its own threads.
//
//   GET  /                 the page (index.html), and its styles and modules below /
//   GET  /api/scene        the scene snapshot (wire.hpp: sceneJson)
//   GET  /api/graph?machine=ID   the machine's graph as SVG
//   GET  /api/stream?machine=ID&object=PATH   batches as server-sent events
//   GET  /api/trace        the recorded trace's records (swplay view), [] for a live run
//   POST /api/control      a control request (controls.hpp)

#include <functional>
#include <memory>
#include <string>

#include "player/live_page/hub.hpp"

namespace swkit::live_page {

/// What the routes ask of the run.
struct Routes {
  std::function<Reply()> scene;                           ///< on the engine thread
  std::function<Reply(int machine)> graphDot;             ///< on the engine thread: DOT text
  std::function<std::string(const std::string&)> layout;  ///< DOT to SVG, on the server's thread
  std::function<Reply(const Json& body)> control;         ///< on the engine thread
  std::string traceJson;                                  ///< swplay view: the records as a JSON array
};

class Server {
public:
  static constexpr size_t kMaxControlBody = 16 * 1024;  ///< control requests are small JSON objects
  static constexpr size_t kMaxPayload = 1024 * 1024;    ///< what the server reads of any request at all

  /// Serves on `bind` (empty: 127.0.0.1) at `port` (0: one the system picks).
  Server(Hub& hub, Routes routes, std::string bind, int port);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// Binds and starts serving; returns the port. Throws std::runtime_error when it cannot listen.
  int start();
  /// Stops serving (the hub must be stopped first, so that streams and waiting requests end).
  void stop();
  /// "http://ADDR:PORT/" ("http://[ADDR]:PORT/" for IPv6).
  std::string url() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace swkit::live_page
