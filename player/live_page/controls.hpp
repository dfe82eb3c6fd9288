#pragma once
// The live page's controls: the run's state (paused, stepping, speed, ended) and the operations
// a page sends to POST /api/control, each checked before it changes anything. They run on the
// engine's thread between two frames (the server hands them over through the hub).

#include <cstdint>

#include "player/live_page/breakpoints.hpp"
#include "player/live_page/hub.hpp"
#include "player/live_page/recorder.hpp"
#include "player/live_page/wire.hpp"

namespace swkit::live_page {

class Controls {
public:
  static constexpr int kMaxStep = 100000;
  static constexpr double kMinSpeed = 0.25, kMaxSpeed = 8;

  /// `live`: a running scene; otherwise a recorded trace, which has nothing to control.
  Controls(Engine& engine, const Recorder& recorder, bool live)
      : breakpoints(recorder), engine_(engine), recorder_(recorder), live_(live) {}

  /// One control request, a JSON object: {"op":"pause"}, {"op":"resume"}, {"op":"step","frames":N},
  /// {"op":"speed","speed":N|"max"}, {"op":"event","machine":ID,"event":NAME},
  /// {"op":"set","machine":ID,"variable":NAME,"value":V}, {"op":"break"} (the list),
  /// {"op":"break","add":TEXT} and {"op":"break","remove":ID} (breakpoints.hpp),
  /// {"op":"describe","machine":ID} (each
  /// state's actions with every parameter; a recorded trace's scene answers it too). 400 with a
  /// message changes nothing.
  Reply control(const Json& body);

  RunStatus status() const { return {engine_.frame(), paused, ended, speed, lateFrames, breakHit}; }
  /// At the end of a frame: pauses the run when a breakpoint is met.
  void checkBreakpoints() {
    if (const int b = breakpoints.check(); b >= 0) {
      paused = true;
      stepBudget = 0;
      breakHit = b;
    }
  }
  bool live() const { return live_; }

  // The run's state, read and written by the loop.
  double dt = 1.0 / 60;
  double speed = 1;  ///< 0: as fast as possible
  bool paused = false, ended = false;
  bool pastEnd = false;        ///< resumed or stepped after the frames asked for ran
  bool restartPacing = false;  ///< the pace changed: the loop restarts its pacer
  int stepBudget = 0;          ///< frames left to step
  int lateFrames = 0;
  uint64_t count = 0;
  int breakHit = -1;        ///< the breakpoint that paused the run, until it runs on
  Breakpoints breakpoints;  ///< control requests so far (a page's watch follows them at once)

private:
  Reply apply(const Json& body);
  void tracePage(Json record);
  static Json describe(const StateMachine& m);
  Reply sendEvent(StateMachine& m, const Json& body);
  Reply setVariable(StateMachine& m, const Json& body);

  Engine& engine_;
  const Recorder& recorder_;
  bool live_;
};

}  // namespace swkit::live_page
