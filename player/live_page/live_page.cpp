/*
 * Runs a live page session in two ways. LivePageLoad keeps a session without starting a server:
 * its caller opens pages, publishes, and empties the outboxes itself. runLivePage() sets the
 * breakpoints, starts the server and then runs the loop until it ends or asks for a restart.
 */
#include "player/live_page/live_page.hpp"

#include <iostream>

#include "platform/fsm/scene_loader.hpp"
#include "player/live_page/session.hpp"

namespace swkit {

using live_page::Page;
using live_page::Recording;
using live_page::Session;
using live_page::StopSignals;

struct LivePageLoad::Impl {
  explicit Impl(Engine& e) : engine(e), session(e, true) { recording.emplace(e, session.recorder()); }
  Engine& engine;
  Session session;
  // Declared after the session so that it is destroyed first, as it was built on the session's
  // recorder.
  std::optional<Recording> recording;
};

LivePageLoad::LivePageLoad(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}
// Defined here, where Impl is complete, as the unique_ptr needs to delete it.
LivePageLoad::~LivePageLoad() = default;

void LivePageLoad::openPage(int machine, const std::string& object) {
  auto p = std::make_shared<Page>();
  // The watched machine and object are filled in before open() shares the page.
  p->cursor.watchMachine = machine;
  p->cursor.watchObject = object;
  impl_->session.hub().open(p);
}

void LivePageLoad::openView() {
  auto p = std::make_shared<Page>();
  p->view = true;
  impl_->session.hub().open(p);
}

void LivePageLoad::publish() { impl_->session.publish(); }

// Turning it off destroys the Recording but keeps the session and its recorder, on which a later
// call builds a new one. Turning it on twice keeps the first.
void LivePageLoad::setRecording(bool on) {
  impl_->session.holdViewClock(!on);
  if (!on)
    impl_->recording.reset();
  else if (!impl_->recording)
    impl_->recording.emplace(impl_->engine, impl_->session.recorder());
}

// Counts the waiting bytes and throws the batches away; take() hands them over instead. Both hold
// the hub's lock throughout.
size_t LivePageLoad::drain() {
  size_t bytes = 0;
  live_page::Hub& hub = impl_->session.hub();
  std::lock_guard<std::mutex> l(hub.lock);
  for (auto& p : hub.pages) {
    for (const std::string& b : p->outbox) bytes += b.size();
    p->outbox.clear();
  }
  return bytes;
}

std::vector<std::string> LivePageLoad::take() {
  std::vector<std::string> out;
  live_page::Hub& hub = impl_->session.hub();
  std::lock_guard<std::mutex> l(hub.lock);
  for (auto& p : hub.pages) {
    // Batches come out page by page, oldest first within a page, with no mark of which page they
    // were for.
    for (std::string& b : p->outbox) out.push_back(std::move(b));
    p->outbox.clear();
  }
  return out;
}

void runLivePage(Engine& engine, const LiveOptions& opt, int frames, float dt,
                 const std::function<void()>& afterFrame, std::ostream& out) {
  StopSignals stop;  // before the server's threads start, so they inherit the mask
  Session session(engine, true);
  Recording recording(engine, session.recorder());
  FramePacer pacer(dt);
  session.controls().paused = opt.paused;
  // Breakpoints are set before the server starts and before the loop runs, so the first frame can
  // already meet them.
  for (const std::string& b : opt.breaks) {
    std::string why;
    if (session.controls().breakpoints.add(b, why)) continue;
    // A breakpoint kept over a restart that the edited scene no longer has is dropped.
    if (opt.editor && opt.editor->restarted) {
      out << "edit: breakpoint " << Json(b).dump() << " dropped: " << why << '\n';
      continue;
    }
    throw LoadError("--break " + Json(b).dump(), "", why);
  }
  if (opt.editor) session.setEditor(opt.editor);
  try {
    session.serve(opt.bind, opt.port);
  } catch (const std::exception& e) {
    throw LoadError("--inspect", "", e.what());
  }
  if (opt.editor) opt.editor->port = session.port();
  out << "inspector: " << session.url() << std::endl;
  if (!livePageOnLoopback(opt.bind))
    out << "inspector: not on loopback: whoever reaches " << opt.bind << " can drive this run" << std::endl;
  const bool restart = session.runLive(stop, frames, dt, afterFrame, pacer);
  // Stopped (Ctrl-C) right after a save: the run ends rather than restarts.
  if (opt.editor && !restart) (void)opt.editor->takeSaved();
  if (restart) {
    // The texts are kept, not the ids or resolved pointers, which belong to this session's scene.
    // Clearing first keeps a breakpoint removed during the run from coming back.
    opt.editor->keptBreaks.clear();
    for (const Json& b : session.controls().breakpoints.list())
      opt.editor->keptBreaks.push_back(b["text"].get<std::string>());
  }
  session.stop();
  out << pacer.summary() << '\n';
}

}  // namespace swkit
