#pragma once
// What the live page's server thread and the engine's thread share, under one lock: the jobs the
// server hands the engine thread (each with where its reply goes), the open pages with the
// batches waiting for their streams, and the graphs laid out so far.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/live_page/wire.hpp"

namespace swkit::live_page {

/// A reply to an HTTP request.
struct Reply {
  int status = 200;
  std::string body;
  std::string type = "application/json";
};

Reply okReply(const Json& j);
/// 400 with {"error": message}.
Reply badRequest(std::string_view message);
/// 503 with {"error": message}.
Reply unavailable(std::string_view message);

/// Work for the engine's thread, and what takes its reply (called on the engine's thread, or on
/// the thread that stops the hub).
struct Job {
  std::function<Reply()> work;
  std::function<void(Reply)> done;
};

/// One open page (one event stream). The engine thread fills the outbox; the server thread
/// empties it into the page's connection.
struct Page {
  PageCursor cursor;  ///< engine thread only, but for watchMachine and watchObject, set before it is shared
  bool view = false;  ///< the 3D view's stream (view_scene.hpp), set before it is shared
  // Under the hub's lock.
  std::deque<std::string> outbox;
  bool closed = false;
};

struct Hub {
  static constexpr size_t kOutboxLimit = 8;  ///< batches waiting for a slow page before a resync
  /// Bytes waiting for a slow page before a resync (a 3D view's meshes make large batches).
  static constexpr size_t kOutboxBytes = 64u << 20;

  std::mutex lock;
  std::condition_variable jobReady;  ///< the engine thread waits on it for jobs
  std::deque<std::shared_ptr<Job>> jobs;
  std::vector<std::shared_ptr<Page>> pages;
  std::map<int, std::string> svgs;  ///< laid-out graphs by machine id
  bool stopping = false;
  /// Called (under the lock) when a page's outbox gains a batch or the hub stops, so that the
  /// server sends it. Empty without a server (measurements).
  std::function<void()> onDeliver;

  /// Hands `work` to the engine thread; `done` takes its reply. When the hub is stopping, `done`
  /// gets 503 at once.
  void post(std::function<Reply()> work, std::function<void(Reply)> done);
  /// Runs the jobs waiting (engine thread); a job that throws replies 500.
  void serviceJobs();
  /// Waits until a job comes or `until` (engine thread).
  void waitForJobs(std::chrono::steady_clock::time_point until);
  /// Adds an open page; false when stopping or when `limit` pages are open already.
  bool open(const std::shared_ptr<Page>& p, size_t limit = SIZE_MAX);
  void close(const std::shared_ptr<Page>& p);
  /// Hands batch `b` to page `p` (engine thread); a page with kOutboxLimit batches, or with
  /// kOutboxBytes with this one, waiting is sent everything afresh next time instead.
  void deliver(Page& p, std::string b);
  /// Refuses what waits (503) and closes every page: the run is ending.
  void stop();
};

}  // namespace swkit::live_page
