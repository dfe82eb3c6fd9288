#include "player/live_page/hub.hpp"

namespace swkit::live_page {

Reply okReply(const Json& j) { return {200, jsonText(j), "application/json"}; }
Reply badRequest(std::string_view message) { return {400, jsonText(errorJson(message)), "application/json"}; }
Reply unavailable(std::string_view message) {
  return {503, jsonText(errorJson(message)), "application/json"};
}

Reply Hub::call(std::function<Reply()> work) {
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  std::future<Reply> f = job->done.get_future();
  {
    std::lock_guard<std::mutex> l(lock);
    if (stopping) return unavailable("the inspector is stopping");
    jobs.push_back(job);
  }
  wake.notify_all();
  if (f.wait_for(kReplyTimeout) != std::future_status::ready)
    return unavailable("the run did not answer in time");
  return f.get();
}

void Hub::serviceJobs() {
  std::deque<std::shared_ptr<Job>> now;
  {
    std::lock_guard<std::mutex> l(lock);
    now.swap(jobs);
  }
  for (auto& j : now) {
    try {
      j->done.set_value(j->work());
    } catch (const std::exception& e) {
      j->done.set_value({500, jsonText(errorJson(e.what()))});
    }
  }
}

void Hub::waitForJobs(std::chrono::steady_clock::time_point until) {
  std::unique_lock<std::mutex> l(lock);
  wake.wait_until(l, until, [&] { return !jobs.empty(); });
}

bool Hub::open(const std::shared_ptr<Page>& p) {
  std::lock_guard<std::mutex> l(lock);
  if (stopping) return false;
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
  if (p.outbox.size() >= kOutboxLimit) {
    // The page does not keep up: drop what waits and send everything afresh next time.
    p.outbox.clear();
    p.cursor.fresh = true;
    return;
  }
  p.outbox.push_back(std::move(b));
  p.ready.notify_all();
}

void Hub::stop() {
  std::lock_guard<std::mutex> l(lock);
  stopping = true;
  for (auto& p : pages) {
    p->closed = true;
    p->ready.notify_all();
  }
  for (auto& j : jobs) j->done.set_value(unavailable("the inspector is stopping"));
  jobs.clear();
}

}  // namespace swkit::live_page
