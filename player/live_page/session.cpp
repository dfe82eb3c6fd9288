#include "player/live_page/session.hpp"

namespace swkit::live_page {

using Clock = std::chrono::steady_clock;

StopSignals::StopSignals() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set_, &old_);
}

StopSignals::~StopSignals() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

bool StopSignals::pending() {
  timespec zero{0, 0};
  return sigtimedwait(&set_, nullptr, &zero) > 0;
}

Session::Session(Engine& engine, bool live, std::string traceJson)
    : engine_(engine),
      recorder_(engine),
      controls_(engine, recorder_, live),
      traceJson_(std::move(traceJson)) {}

Session::~Session() { stop(); }

Routes Session::routes(std::string traceJson) {
  Routes r;
  r.scene = [this] {
    return okReply(sceneJson(recorder_, engine_, controls_.live(), controls_.status(), controls_.dt));
  };
  r.graphDot = [this](int id) {
    StateMachine* m = recorder_.machine(id);
    if (!m) return badRequest("unknown machine " + std::to_string(id));
    return Reply{200, renderer_.dot({m}, GraphStyle::Page), "text/vnd.graphviz"};
  };
  r.layout = [this](const std::string& dot) { return renderer_.svgFromDot(dot); };
  r.control = [this](const Json& body) { return controls_.control(body); };
  r.traceJson = std::move(traceJson);
  return r;
}

void Session::serve(const std::string& bind, int port) {
  server_ = std::make_unique<Server>(hub_, routes(traceJson_), bind, port);
  server_->start();
}

void Session::stop() {
  hub_.stop();
  if (server_) server_->stop();
}

std::string Session::url() const { return server_ ? server_->url() : std::string(); }

void Session::runLive(StopSignals& stop, int frames, float dt, const std::function<void()>& afterFrame,
                      FramePacer& pacer) {
  Controls& c = controls_;
  c.dt = dt;
  pacer.setInterval(dt);
  int run = 0;
  while (!stop.pending()) {
    serviceJobs(pacer);
    const bool stepping = c.stepBudget > 0;
    if (!stepping && c.paused) {
      publishIfDue();
      hub_.waitForJobs(Clock::now() + kIdleWait);
      continue;
    }
    if (!stepping && c.speed > 0 && Clock::now() < pacer.due()) {
      publishIfDue();
      hub_.waitForJobs(std::min(pacer.due(), Clock::now() + kIdleWait));
      continue;
    }
    if (!stepping) pacer.frameStarted();
    engine_.step(dt);
    afterFrame();
    c.checkBreakpoints();
    ++run;
    if (stepping && --c.stepBudget == 0) c.paused = true;
    if (!c.pastEnd && run >= frames) {
      c.ended = true;
      c.paused = true;
      c.stepBudget = 0;
    }
    publishIfDue();
  }
}

void Session::runTrace(StopSignals& stop) {
  FramePacer idle;
  while (!stop.pending()) {
    serviceJobs(idle);
    hub_.waitForJobs(Clock::now() + kIdleWait);
  }
}

void Session::serviceJobs(FramePacer& pacer) {
  hub_.serviceJobs();
  if (controls_.restartPacing) {
    controls_.restartPacing = false;
    pacer.setInterval(controls_.speed > 0 ? controls_.dt / controls_.speed : 0);
  }
  controls_.lateFrames = pacer.lateFrames();
}

void Session::publishIfDue() {
  const Clock::time_point now = Clock::now();
  if (now - lastPublish_ < kBatchInterval) return;
  lastPublish_ = now;
  publish();
}

void Session::publish() {
  std::vector<std::shared_ptr<Page>>& pages = publishing_;
  {
    std::lock_guard<std::mutex> l(hub_.lock);
    pages.assign(hub_.pages.begin(), hub_.pages.end());
  }
  // The machines the pages show, from now on listed apart as they record.
  watchedIds_.clear();
  for (auto& p : pages) watchedIds_.push_back(p->cursor.watchMachine);
  recorder_.setWatched(watchedIds_);
  const RunStatus status = controls_.status();
  for (auto& p : pages)
    if (std::optional<std::string> b = writer_.batch(p->cursor, recorder_, engine_, status, controls_.count))
      hub_.deliver(*p, std::move(*b));
  pages.clear();
  // Every page now has the changes since the last publish (or is sent everything next time).
  recorder_.clearChanged();
}

}  // namespace swkit::live_page
