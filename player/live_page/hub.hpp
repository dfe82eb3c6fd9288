#pragma once
// What the live page's HTTP threads and the engine's thread share, under one lock: the jobs the
// HTTP threads hand the engine thread (each with the reply its request waits for), the open
// pages with the batches waiting for their streams, and the graphs laid out so far.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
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

/// Work for the engine's thread, with the reply the HTTP thread waits for.
struct Job {
  std::function<Reply()> work;
  std::promise<Reply> done;
};

/// One open page (one event stream). The engine thread fills the outbox; the stream's HTTP
/// thread empties it.
struct Page {
  PageCursor cursor;  ///< engine thread only, but for watchMachine and watchObject, set before it is shared
  // Under the hub's lock.
  std::deque<std::string> outbox;
  bool closed = false;
  std::condition_variable ready;
};

struct Hub {
  static constexpr size_t kOutboxLimit = 8;  ///< batches waiting for a slow page before a resync
  static constexpr auto kReplyTimeout = std::chrono::seconds(10);

  std::mutex lock;
  std::condition_variable wake;  ///< the engine thread waits on it for jobs
  std::deque<std::shared_ptr<Job>> jobs;
  std::vector<std::shared_ptr<Page>> pages;
  std::map<int, std::string> svgs;  ///< laid-out graphs by machine id
  bool stopping = false;

  /// Runs `work` on the engine thread and waits for its reply (503 when the run is stopping or
  /// does not answer within kReplyTimeout).
  Reply call(std::function<Reply()> work);
  /// Runs the jobs waiting (engine thread); a job that throws replies 500.
  void serviceJobs();
  /// Waits until a job comes or `until` (engine thread).
  void waitForJobs(std::chrono::steady_clock::time_point until);
  /// Adds an open page; false when stopping.
  bool open(const std::shared_ptr<Page>& p);
  void close(const std::shared_ptr<Page>& p);
  /// Hands batch `b` to page `p` (engine thread); a page with kOutboxLimit batches waiting is
  /// sent everything afresh next time instead.
  void deliver(Page& p, std::string b);
  /// Refuses what waits and closes every page: the run is ending.
  void stop();
};

}  // namespace swkit::live_page
