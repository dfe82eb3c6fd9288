/*
 * Passes requests to the engine's thread and batches back to the pages, all through queues under
 * one mutex. Jobs and their done callbacks run with the mutex released, so they may call the hub
 * again; onDeliver runs with it held and must not.
 */
#include "player/live_page/hub.hpp"

namespace swkit::live_page {

Reply okReply(const Json& j) { return {200, jsonText(j), "application/json"}; }
Reply badRequest(std::string_view message) { return {400, jsonText(errorJson(message)), "application/json"}; }
Reply unavailable(std::string_view message) {
  return {503, jsonText(errorJson(message)), "application/json"};
}

void Hub::post(std::function<Reply()> work, std::function<void(Reply)> done) {
  {
    std::lock_guard<std::mutex> l(lock);
    if (!stopping) {
      jobs.push_back(std::make_shared<Job>(Job{std::move(work), std::move(done)}));
      jobReady.notify_all();
      return;
    }
  }
  done(unavailable("the inspector is stopping"));
}

void Hub::serviceJobs() {
  std::deque<std::shared_ptr<Job>> now;
  {
    std::lock_guard<std::mutex> l(lock);
    now.swap(jobs);
  }
  // The queue was swapped out, so jobs posted while these run wait for the next call.
  for (auto& j : now) {
    Reply r;
    try {
      r = j->work();
    } catch (const std::exception& e) {
      r = {500, jsonText(errorJson(e.what()))};
    }
    j->done(std::move(r));
  }
}

void Hub::waitForJobs(std::chrono::steady_clock::time_point until) {
  std::unique_lock<std::mutex> l(lock);
  jobReady.wait_until(l, until, [&] { return !jobs.empty(); });
}

bool Hub::open(const std::shared_ptr<Page>& p, size_t limit) {
  std::lock_guard<std::mutex> l(lock);
  // Testing the limit and adding the page under one lock keeps two callers from both taking the
  // last place.
  if (stopping || pages.size() >= limit) return false;
  pages.push_back(p);
  return true;
}

void Hub::close(const std::shared_ptr<Page>& p) {
  std::lock_guard<std::mutex> l(lock);
  p->closed = true;
  pages.erase(std::remove(pages.begin(), pages.end(), p), pages.end());
}

void Hub::deliver(Page& p, std::string b) {
  std::lock_guard<std::mutex> l(lock);
  size_t waiting = 0;
  for (const std::string& q : p.outbox) waiting += q.size();
  // An empty outbox takes a batch of any size, or one above the limit could never be sent: 70 MiB
  // passes alone, but 30 MiB on top of 40 MiB waiting does not. The refused batch is dropped too.
  if (p.outbox.size() >= kOutboxLimit || (waiting > 0 && waiting + b.size() > kOutboxBytes)) {
    // The page does not keep up: drop what waits and send everything afresh next time.
    p.outbox.clear();
    p.cursor.fresh = true;
    return;
  }
  p.outbox.push_back(std::move(b));
  if (onDeliver) onDeliver();
}

void Hub::stop() {
  std::deque<std::shared_ptr<Job>> refused;
  {
    std::lock_guard<std::mutex> l(lock);
    stopping = true;
    for (auto& p : pages) p->closed = true;
    refused.swap(jobs);
    if (onDeliver) onDeliver();
  }
  for (auto& j : refused) j->done(unavailable("the inspector is stopping"));
}

}  // namespace swkit::live_page
