// Breakpoints: each form met at the frame it happens and not before; malformed ones refused with
// a reason; checking them costs a frame no allocation.
#include <gtest/gtest.h>

#include "player/live_page/breakpoints.hpp"
#include "tests/player/live_page/flip_scene.hpp"
#include "tests/support/alloc_counter.hpp"

namespace swkit {
namespace {

using test::kDt;

/// M0/Brain flips between A and B every frame (GO) and counts frames in n; label is "x".
Json countingScene() {
  auto state = [](const char* name, const char* next) {
    return Json{{"name", name},
                {"actions", Json::array({Json{{"type", "Wait"}, {"time", 0.001}, {"finishEvent", "GO"}},
                                         Json{{"type", "FloatAdd"},
                                              {"floatVariable", {{"var", "n"}}},
                                              {"add", 1},
                                              {"everyFrame", true}}})},
                {"transitions", {{"GO", next}}}};
  };
  return Json{
      {"objects", Json::array({Json{
                      {"name", "M0"},
                      {"components",
                       Json::array({Json{{"type", "StateMachine"},
                                         {"name", "Brain"},
                                         {"variables", {{"n", {{"float", 0}}}, {"label", {{"string", "x"}}}}},
                                         {"states", Json::array({state("A", "B"), state("B", "A")})}}})}}})}};
}

struct Rig {
  Rig() {
    loadScene(engine, builtinCatalog(), countingScene(), "count.json");
    recorder.rescan();
    recording.emplace(engine, recorder);
  }
  /// Steps until a breakpoint is met (at most `frames`); the frame it was met at, or -1.
  int runToBreak(int frames, int* hit = nullptr) {
    for (int i = 0; i < frames; ++i) {
      engine.step(kDt);
      if (int b = breaks.check(); b >= 0) {
        if (hit) *hit = b;
        return engine.frame();
      }
    }
    return -1;
  }
  Engine engine{&builtinCatalog()};
  live_page::Recorder recorder{engine};
  std::optional<live_page::Recording> recording;
  live_page::Breakpoints breaks{recorder};
};

TEST(LivePageBreakpoints, RefusesMalformedOnesWithTheReason) {
  Rig rig;
  const std::pair<const char*, const char*> cases[] = {
      {"", "a breakpoint is"},
      {"nothing", "a breakpoint is"},
      {"M0/Brain:C", "has no state C"},
      {"Nobody:A", "no state machine Nobody"},
      {"event:", "needs the event's name"},
      {"event:Nobody:GO", "no state machine Nobody"},
      {"var:M0/Brain:n ~ 3", "needs one of"},
      {"var:M0/Brain:m > 3", "has no variable m"},
      {"var:M0/Brain:n > fast", "is a number"},
      {"var:M0/Brain:label > \"a\"", "compare it with == or !="},
  };
  for (const auto& [text, why] : cases) {
    std::string reason;
    EXPECT_FALSE(rig.breaks.add(text, reason)) << text;
    EXPECT_NE(reason.find(why), std::string::npos) << text << ": " << reason;
  }
  EXPECT_TRUE(rig.breaks.empty());
}

TEST(LivePageBreakpoints, EachFormIsMetAtTheFrameItHappens) {
  Rig rig;
  std::string why;
  rig.engine.step(kDt);  // frame 1: the machine starts in A
  // Entering B: the next frame.
  const int b = *rig.breaks.add("M0/Brain:B", why);
  int hit = -1;
  EXPECT_EQ(rig.runToBreak(10, &hit), 2);
  EXPECT_EQ(hit, b);
  EXPECT_EQ(test::machineOf(rig.engine, "M0").activeStateName(), "B");
  ASSERT_TRUE(rig.breaks.remove(b));
  EXPECT_FALSE(rig.breaks.remove(b));
  // The object's path names its machine too; GO is sent every frame.
  const int ev = *rig.breaks.add("event:M0:GO", why);
  EXPECT_EQ(rig.runToBreak(10, &hit), 3);
  EXPECT_EQ(hit, ev);
  rig.breaks.remove(ev);
  // n counts frames: met when it becomes true, not again while it stays true.
  const int v = *rig.breaks.add("var:M0/Brain:n >= 6", why);
  EXPECT_GT(rig.runToBreak(20, &hit), 0);
  EXPECT_EQ(hit, v);
  EXPECT_EQ(test::machineOf(rig.engine, "M0").variables.find("n")->get<float>(), 6);
  EXPECT_EQ(rig.runToBreak(5), -1);
  rig.breaks.remove(v);
  // A text, quoted as JSON.
  const int l = *rig.breaks.add("var:M0/Brain:label == \"y\"", why);
  EXPECT_EQ(rig.runToBreak(3), -1);
  test::machineOf(rig.engine, "M0").variables.find("label")->set(std::string("y"));
  const int before = rig.engine.frame();
  EXPECT_EQ(rig.runToBreak(3, &hit), before + 1);
  EXPECT_EQ(hit, l);
  rig.breaks.remove(l);
  // An error line.
  const int e = *rig.breaks.add("error", why);
  EXPECT_EQ(rig.runToBreak(3), -1);
  LogEntry line;
  line.level = LogLevel::Error;
  line.source = "test";
  line.text = "it broke";
  rig.engine.log.write(line);
  EXPECT_EQ(rig.breaks.check(), e);
  EXPECT_EQ(rig.breaks.list(), (Json::array({Json{{"id", e}, {"text", "error"}}})));
}

TEST(LivePageBreakpoints, CheckingAFrameAllocatesNothing) {
  Rig rig;
  std::string why;
  for (const char* b :
       {"M0/Brain:B", "event:NEVER", "var:M0/Brain:n < 0", "var:M0/Brain:label == \"z\"", "error"})
    ASSERT_TRUE(rig.breaks.add(b, why)) << why;
  rig.breaks.remove(1);  // B is entered every other frame: nothing left is met
  for (int i = 0; i < 5; ++i) rig.engine.step(kDt);
  rig.breaks.check();
  size_t stepping = 0, checking = 0;
  {
    test::AllocationWindow w;
    for (int i = 0; i < 50; ++i) rig.engine.step(kDt);
    stepping = w.count();
  }
  {
    test::AllocationWindow w;
    for (int i = 0; i < 50; ++i) {
      rig.engine.step(kDt);
      EXPECT_EQ(rig.breaks.check(), -1);
    }
    checking = w.count();
  }
  EXPECT_EQ(checking, stepping);
}

}  // namespace
}  // namespace swkit
