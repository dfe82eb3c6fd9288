#pragma once
// Breakpoints of the live page: conditions that pause the run at the end of the frame in which
// they are met. Set before the first frame (swplay run --inspect --break COND) or from the page
// (POST /api/control {"op":"break",...}). The forms:
//
//   MACHINE_PATH:STATE          the machine enters STATE
//   event:NAME                  any machine is sent NAME
//   event:MACHINE_PATH:NAME     that machine is sent NAME
//   var:MACHINE_PATH:EXPR       the machine's variable meets EXPR ("angle > 90", "label == \"x\"",
//                               operators == != < <= > >=); met when it becomes true
//   error                       an error line is logged
//
// A machine path is a machine's source name ("Pipe/Bender") or its object's path (its first
// machine). Machines, states and variables are resolved when the breakpoint is set; checking
// one is a walk over the timeline entries the frame recorded, and a read of a variable's value:
// nothing is looked up by name and nothing allocated. With no breakpoint set it costs one test.
//
// Everything here runs on the engine's thread.

#include <optional>
#include <string>
#include <vector>

#include "player/live_page/recorder.hpp"
#include "player/live_page/wire.hpp"

namespace swkit::live_page {

class Breakpoints {
public:
  static constexpr size_t kMax = 64;  ///< breakpoints at once

  explicit Breakpoints(const Recorder& recorder) : recorder_(recorder) {}

  /// Adds the breakpoint `text`; its id, or nullopt with the reason in `why`.
  std::optional<int> add(const std::string& text, std::string& why);
  /// Removes breakpoint `id`; false when there is none.
  bool remove(int id);
  /// [{"id","text"}] in the order set.
  Json list() const;
  bool empty() const { return set_.empty(); }

  /// At the end of a frame: the id of the first breakpoint met by what the frame recorded (and
  /// by the variables' values now), or -1.
  int check() {
    if (set_.empty()) return -1;
    return checkAll();
  }
  /// The text of breakpoint `id` ("" when it is gone).
  std::string text(int id) const;

private:
  struct Break {
    enum Kind { State, Event, Var, Error };
    int id = 0;
    Kind kind = Error;
    std::string text;
    int machine = -1;  ///< -1: any (events)
    int state = -1;
    std::string name;  ///< Event: the event name
    // Var: the variable (on machine `machine`), the operator and the value compared with.
    const Variable* variable = nullptr;
    Ref<StateMachine> owner;
    std::string op;
    double number = 0;
    std::string textValue;
    bool wasTrue = false;
  };
  int checkAll();
  bool varMet(Break& b);
  int resolveMachine(const std::string& path) const;

  const Recorder& recorder_;
  std::vector<Break> set_;
  uint64_t checked_ = 0;  ///< the newest timeline entry checked
  int nextId_ = 1;
};

}  // namespace swkit::live_page
