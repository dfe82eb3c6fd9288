#include "player/live_page/session.hpp"

#include <thread>

#include "player/core/scene_at_frame.hpp"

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
    return Reply{200,
                 description_.text(recorder_, engine_, controls_.live(), controls_.status(), controls_.dt)};
  };
  r.graphDot = [this](int id) {
    StateMachine* m = recorder_.machine(id);
    if (!m) return badRequest("unknown machine " + std::to_string(id));
    return Reply{200, renderer_.dot({m}, GraphStyle::Page), "text/vnd.graphviz"};
  };
  r.layout = [this](const std::string& dot) { return renderer_.svgFromDot(dot); };
  r.control = [this](const Json& body) { return controls_.control(body); };
  r.traceJson = std::move(traceJson);
  if (!controls_.live()) r.viewFrame = [this](const Json& body) { return viewFrame(body); };
  if (editor_) {
    editWorker_ = std::make_unique<EditWorker>(editor_, renderer_);
    r.edit = [this](Json body, std::function<void(Reply)> done) {
      editWorker_->post(std::move(body), std::move(done));
    };
  } else {
    // A recorded trace has no scene file to edit: the page asks, and offers no Edit switch.
    r.edit = [](Json body, std::function<void(Reply)> done) {
      constexpr const char* kNone = "this page shows a recorded trace: there is no scene file to edit";
      if (body.value("op", std::string()) == "status")
        done(okReply(Json{{"editable", false}, {"why", kNone}}));
      else
        done(badRequest(kNone));
    };
  }
  return r;
}

void Session::serve(const std::string& bind, int port) {
  // The scene's description is written once before anything runs, so that a page's first load
  // costs the frames no more than the next ones (only the parts that change are written again).
  description_.text(recorder_, engine_, controls_.live(), controls_.status(), controls_.dt);
  server_ = std::make_unique<Server>(hub_, routes(traceJson_), bind, port);
  port_ = server_->start();
}

void Session::stop() {
  // The edit under way finishes and its reply goes out while the server still runs.
  if (editWorker_) editWorker_->stop();
  hub_.stop();
  if (server_) server_->stop();
}

std::string Session::url() const { return server_ ? server_->url() : std::string(); }

bool Session::runLive(StopSignals& stop, int frames, float dt, const std::function<void()>& afterFrame,
                      FramePacer& pacer) {
  Controls& c = controls_;
  c.dt = dt;
  pacer.setInterval(dt);
  int run = 0;
  std::optional<Clock::time_point> restartAt;
  while (!stop.pending()) {
    serviceJobs(pacer);
    // A save restarts the run on the saved file; the reply to it is sent first.
    if (editor_ && editor_->savePending() && !restartAt) restartAt = Clock::now() + kRestartGrace;
    if (restartAt) {
      if (Clock::now() >= *restartAt) return true;
      hub_.waitForJobs(Clock::now() + kIdleWait);
      continue;
    }
    const bool stepping = c.stepBudget > 0;
    if (!stepping && c.paused) {
      publishIfDue();
      hub_.waitForJobs(Clock::now() + kIdleWait);
      continue;
    }
    if (!stepping && c.speed > 0 && Clock::now() < pacer.due()) {
      publishIfDue();
      // Requests are answered until shortly before the frame is due; one that comes later
      // waits for the frame, so that answering it cannot make the frame late.
      if (pacer.due() - Clock::now() > kJobMargin) {
        hub_.waitForJobs(std::min(pacer.due() - kJobMargin, Clock::now() + kIdleWait));
        continue;
      }
      std::this_thread::sleep_until(pacer.due());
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
  return false;
}

void Session::runTrace(StopSignals& stop) {
  FramePacer idle;
  while (!stop.pending()) {
    serviceJobs(idle);
    if (viewDue_) {
      viewDue_ = false;
      publish();
    }
    publishIfDue();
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
  for (auto& p : pages)
    if (!p->view) watchedIds_.push_back(p->cursor.watchMachine);
  recorder_.setWatched(watchedIds_);
  const RunStatus status = controls_.status();
  for (auto& p : pages)
    if (!p->view)
      if (std::optional<std::string> b =
              writer_.batch(p->cursor, recorder_, engine_, status, controls_.count))
        hub_.deliver(*p, std::move(*b));
  publishView(pages);
  pages.clear();
  // Every page now has the changes since the last publish (or is sent everything next time).
  recorder_.clearChanged();
}

void Session::holdViewClock(bool hold) {
  if (hold && !heldSince_) heldSince_ = Clock::now();
  if (!hold && heldSince_) {
    viewClockHeld_ += Clock::now() - *heldSince_;
    heldSince_.reset();
  }
}

Engine& Session::viewEngine() { return replay_ ? replay_->engine() : engine_; }

void Session::publishView(const std::vector<std::shared_ptr<Page>>& pages) {
  if (std::none_of(pages.begin(), pages.end(), [](auto& p) { return p->view; })) {
    view_.reset();  // nobody looks: nothing is kept, nothing is done
    return;
  }
  if (!view_) view_ = std::make_unique<ViewScene>(viewEngine());
  // A recorded trace runs no frames: its scene is refreshed whole after each replay.
  view_->refresh(Clock::now() - viewClockHeld_, controls_.count, !controls_.live());
  const Clock::time_point writing = Clock::now();
  std::optional<std::string> changes, full;
  bool changesMade = false;
  for (auto& p : pages) {
    if (!p->view) continue;
    if (p->cursor.fresh) {
      p->cursor.fresh = false;
      if (!full) full = view_->fullText();
      hub_.deliver(*p, *full);
    } else {
      if (!changesMade) changes = view_->changesText();
      changesMade = true;
      if (changes) hub_.deliver(*p, *changes);
    }
  }
  view_->clearChanges();
  view_->charge(Clock::now() - writing);
}

Reply Session::viewFrame(const Json& body) {
  if (!makeReplay_)
    return badRequest("the 3D view of a trace needs its scene: swplay view TRACE --scene SCENE");
  const auto f = body.find("frame");
  if (f == body.end() || !f->is_number_integer() || f->get<long long>() < 0 ||
      f->get<long long>() > kMaxReplayFrame)
    return badRequest("expected {\"frame\": N}, N a whole number from 0 to " +
                      std::to_string(kMaxReplayFrame));
  const int frame = f->get<int>();
  if (!replay_ || replay_->engine().frame() > frame) {
    // Runs are deterministic: the scene loaded afresh and run to the frame is the frame as recorded.
    std::unique_ptr<SceneAtFrame> fresh = makeReplay_();
    // The view lets go of the old run's objects before they go.
    if (view_) view_->rebind(fresh->engine());
    replay_ = std::move(fresh);
  }
  replay_->runTo(frame);
  viewDue_ = true;
  return okReply(Json{{"frame", replay_->engine().frame()}});
}

}  // namespace swkit::live_page
