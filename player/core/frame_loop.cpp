/*
 * Steps the engine through a run in one of three ways: under the live page, as fast as possible,
 * or paced to a steady clock. Whichever is chosen, the variable trace is taken once before the
 * first frame and again through a callback after a frame. The pacer keeps the time the next frame
 * is due and counts late starts, while the trace remembers the last value written for each
 * variable so that it writes changes alone.
 */
#include "player/core/frame_loop.hpp"

#include <ostream>
#include <thread>

#include <fmt/format.h>

#include "platform/engine/engine.hpp"
#include "platform/fsm/scene_dump.hpp"
#include "platform/fsm/state_machine.hpp"
#include "player/live_page/live_page.hpp"

namespace swkit {

std::shared_ptr<LiveOptions> addLiveOptions(CLI::App& run) {
  // CLI11 keeps references to these fields and writes them while parsing, so the caller must hold
  // the returned pointer until the parse is over.
  auto o = std::make_shared<LiveOptions>();
  run.add_flag("--realtime", o->realtime, "Pace frames to the wall clock (one every --dt seconds)");
  run.add_flag("--trace-vars", o->traceVars, "Also write every change of a machine variable to the trace");
  // Kept so that the options below can name it in needs: giving one of them without this flag is a
  // parse error.
  auto* inspect =
      run.add_flag("--inspect", o->inspect,
                   "Serve the inspector page on 127.0.0.1 while the scene runs in real time (until "
                   "interrupted)");
  run.add_option("--port", o->port, "Inspector port (default 0: a free one, printed on start)")
      ->check(CLI::Range(0, 65535))
      ->needs(inspect)
      ->type_name("N");
  run.add_flag("--paused", o->paused, "Start the inspected run paused (resume or step it from the page)")
      ->needs(inspect);
  run.add_option("--break", o->breaks,
                 "Pause the inspected run when COND is met (repeatable): MACHINE_PATH:STATE, event:NAME, "
                 "var:MACHINE_PATH:EXPR (\"angle > 90\"), error")
      ->needs(inspect)
      ->type_name("COND");
  run.add_option("--inspect-bind", o->bind,
                 "Address the inspector listens on (default 127.0.0.1, loopback only)")
      ->needs(inspect)
      ->type_name("ADDR");
  return o;
}

// ---- pacing -----------------------------------------------------------------------------------

void FramePacer::setInterval(double seconds) {
  // A negative interval, or one that is not a number, fails the comparison and becomes 0, which
  // turns pacing off.
  interval_ =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds > 0 ? seconds : 0));
  restart();
}

void FramePacer::wait() {
  // The first frame does not wait. A due time already past makes sleep_until return at once.
  if (started_ && interval_.count() > 0) std::this_thread::sleep_until(due_);
}

// With a 20 ms interval and a frame due at 100 ms, a start at 101 ms is within the 2 ms slack: it
// is not late and the next is due at 120. A start at 105 ms counts as 5 ms late and the next is
// due at 125.
void FramePacer::frameStarted() {
  const Clock::time_point now = Clock::now();
  ++frames_;
  if (started_ && interval_.count() > 0 && now > due_ + kLateSlack) {
    ++late_;
    worstLateMs_ = std::max(worstLateMs_, std::chrono::duration<double, std::milli>(now - due_).count());
  }
  started_ = true;
  // The next frame keeps its spacing from this one, whether this one was on time or not.
  due_ = (now > due_ + kLateSlack ? now : due_) + interval_;
}

std::string FramePacer::summary() const {
  if (late_ == 0) return fmt::format("realtime: {} frames, 0 late", frames_);
  return fmt::format("realtime: {} frames, {} late (worst {:.1f} ms)", frames_, late_, worstLateMs_);
}

// ---- variable changes -------------------------------------------------------------------------

namespace {
// Depth first, an object's own machines before its children's. An object being destroyed is
// skipped together with everything below it.
void collectMachines(const SceneObject& o, std::vector<const StateMachine*>& out) {
  for (const Component* c : o.components())
    if (auto* m = dynamic_cast<const StateMachine*>(c); m && !m->destroying()) out.push_back(m);
  for (const SceneObject* ch : o.children())
    if (!ch->destroying()) collectMachines(*ch, out);
}
}  // namespace

void VariableTrace::record(std::ostream& trace) {
  std::vector<const StateMachine*> machines;
  for (const SceneObject* o : engine_.roots())
    if (!o->destroying()) collectMachines(*o, machines);
  for (const StateMachine* m : machines) {
    // Through the component dump, so variables that hold secrets stay masked.
    Json vars = dumpComponent(*m)["variables"];
    for (auto& [name, value] : vars.items()) {
      // The key is the machine's address with the variable's name, so equal names on two machines
      // stay apart. When the key exists, try_emplace leaves the old value alone, which lets the
      // lines below compare it with the new one.
      auto [it, added] = seen_.try_emplace(std::make_pair(static_cast<const void*>(m), name), value);
      if (!added) {
        if (it->second == value) continue;
        it->second = value;
      }
      // One JSON object per line, so the trace can be read line by line.
      trace << Json{{"frame", engine_.frame()},
                    {"machine", m->sourceName()},
                    {"type", "var"},
                    {"name", name},
                    {"value", value}}
                   .dump()
            << '\n';
    }
  }
}

// ---- the loop ---------------------------------------------------------------------------------

void runLiveFrames(Engine& engine, const LiveOptions& opt, int frames, float dt, std::ostream* trace,
                   std::ostream& out) {
  std::optional<VariableTrace> vars;
  if (opt.traceVars && trace) {
    vars.emplace(engine);
    // Writes the starting values before any frame is stepped, so later records are changes from a
    // known state.
    vars->record(*trace);
  }
  auto afterFrame = [&] {
    if (vars) vars->record(*trace);
  };
  // Tested first, so the inspector takes over whether or not realtime was also asked for.
  if (opt.inspect) {
    runLivePage(engine, opt, frames, dt, afterFrame, out);
    return;
  }
  if (!opt.realtime) {
    for (int i = 0; i < frames; ++i) {
      engine.step(dt);
      afterFrame();
    }
    return;
  }
  FramePacer pacer(dt);
  for (int i = 0; i < frames; ++i) {
    pacer.wait();
    // Must sit between the wait and the step: called after the step, it would count the frame's
    // own work as lateness.
    pacer.frameStarted();
    engine.step(dt);
    afterFrame();
  }
  // Goes to the normal output and not to the trace, which holds JSON records.
  out << pacer.summary() << '\n';
}

}  // namespace swkit
