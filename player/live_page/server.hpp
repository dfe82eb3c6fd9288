#pragma once
// The live page's HTTP server, on libmicrohttpd: one server thread runs the event loop over every
// connection, so a slow or idle client holds a connection slot and a little memory, never a
// thread. It serves the embedded web files, checks the Host and Origin of every request, keeps
// the event streams, and hands every request about the run to the engine's thread through the
// hub (its reply comes back to the server thread); graph layout (Graphviz) runs on a thread of its
// own. What a client can make it hold is bounded (ServerLimits): past a bound the client is
// answered at once (400, 408, 413, 431, 503) and its memory goes back, while everyone else is
// still served.
//
//   GET  /                 the page (index.html), and its styles and modules below /
//   GET  /api/scene        the scene snapshot (wire.hpp: sceneJson)
//   GET  /api/graph?machine=ID   the machine's graph as SVG
//   GET  /api/stream?machine=ID&object=PATH   batches as server-sent events
//   GET  /api/trace        the recorded trace's records (swplay view), [] for a live run
//   POST /api/control      a control request (controls.hpp)
//   GET  /api/view         the 3D view's batches as server-sent events (view_scene.hpp)
//   POST /api/view         {"frame": N}: a recorded trace's scene run again to frame N for the view
//   POST /api/edit         an edit of the scene file (scene_editor.hpp)
//   GET  /three/PATH.js    three.js as Debian installs it (Routes::threeDir), for the 3D view

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "player/live_page/hub.hpp"

namespace swkit::live_page {

/// What one client, and all of them together, can make the live page hold. docs/security.md
/// states each.
struct ServerLimits {
  /// Request line and headers, in bytes; past it the answer is 431. (libmicrohttpd's memory for
  /// one connection, kConnectionMemory, bounds what it reads before this is checked.)
  size_t maxHeaderBytes = 16 * 1024;
  /// Header lines; past it the answer is 431.
  size_t maxHeaderLines = 64;
  /// Time from accepting a connection (or from the answer to its last request) to having the
  /// whole request, headers and body; past it the answer is 408.
  std::chrono::milliseconds requestTimeout{5000};
  /// Connections open at once; one more is answered 503 and closed.
  unsigned maxConnections = 64;
  /// Connections open at once from one client address; one more is answered 503 and closed.
  unsigned maxConnectionsPerAddress = 32;
  /// Open event streams (pages); one more is answered 503. Each page costs the engine a batch
  /// up to 30 times a second.
  unsigned maxStreams = 8;
  /// A control request's body; a larger one is read away and answered 400.
  size_t maxControlBody = 16 * 1024;
  /// What the server reads of any request body at all; past it the answer is 413.
  size_t maxPayload = 1024 * 1024;
  /// How long a request waits for the engine thread's reply; past it the answer is 503.
  std::chrono::milliseconds replyTimeout{10000};
};

/// Where Debian's libjs-three installs three.js; the 3D view's modules are served from here.
inline constexpr const char* kThreeDir = "/usr/share/javascript/three";

/// What the routes ask of the run.
struct Routes {
  std::function<Reply()> scene;                           ///< on the engine thread
  std::function<Reply(int machine)> graphDot;             ///< on the engine thread: DOT text
  std::function<std::string(const std::string&)> layout;  ///< DOT to SVG, on the layout thread
  std::function<Reply(const Json& body)> control;         ///< on the engine thread
  std::string traceJson;                                  ///< swplay view: the records as a JSON array
  std::function<Reply(const Json& body)> viewFrame;       ///< on the engine thread; unset: 400
  /// An edit: answered later through `done`, from a thread of its own (never the engine's); unset: 400.
  std::function<void(Json body, std::function<void(Reply)> done)> edit;
  /// The folder GET /three/ serves from: its .js files only, nothing that leads out of it.
  std::filesystem::path threeDir = kThreeDir;
};

/// The file below Routes::threeDir that GET /three/`rest` names: a relative path of plain names
/// ending in ".js"; empty (refused) for anything else ("..", ".", an empty name, a backslash).
std::string threeFilePath(std::string_view rest);

/// The media type of a Content-Type value, lower-cased, without its parameters and spaces:
/// "Application/JSON; charset=utf-8" is "application/json".
std::string mediaType(std::string_view contentType);

class Server {
public:
  /// libmicrohttpd's memory for one connection: what it reads of a request line and headers.
  static constexpr size_t kConnectionMemory = 32 * 1024;

  /// Serves on `bind` (empty: 127.0.0.1) at `port` (0: one the system picks).
  Server(Hub& hub, Routes routes, std::string bind, int port, ServerLimits limits = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  /// Binds and starts serving; returns the port. Throws std::runtime_error when it cannot listen.
  int start();
  /// Stops serving (stop the hub first, so that streams and waiting requests end with it).
  void stop();
  /// "http://ADDR:PORT/" ("http://[ADDR]:PORT/" for IPv6).
  std::string url() const;
  /// Connections open now.
  size_t openConnections() const;

  class Loop;

private:
  std::unique_ptr<Loop> loop_;
};

}  // namespace swkit::live_page
