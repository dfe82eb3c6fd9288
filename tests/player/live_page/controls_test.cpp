// The live page's controls: each operation changes the run's state or the machine as asked, and a
// request that names something unknown or gives a value of the wrong kind is refused with a
// message and changes nothing.
#include <gtest/gtest.h>

#include "player/live_page/controls.hpp"
#include "tests/player/live_page/flip_scene.hpp"

namespace swkit {
namespace {

using live_page::Controls;
using live_page::Recorder;

/// Two flipping machines with a float variable and a text variable on the first.
struct ControlsRig {
  // Returns a value, though it cannot return false, so that it can run as the initializer of the
  // member `loaded`, between the engine's construction and the recorder's.
  static bool load(Engine& engine) {
    Json scene = test::flippingScene(2);
    // Each variable is an object whose one key is its type: {"float": 1.5} makes a float. The
    // first object's machine is the one the tests address as machine 0.
    scene["objects"][0]["components"][0]["variables"] = {{"speed", {{"float", 1.5}}},
                                                         {"label", {{"string", "a"}}}};
    loadScene(engine, builtinCatalog(), scene, "flip.json");
    // One frame in, so the first machine has an active state and a GO sent to it has a transition
    // to take.
    engine.step(test::kDt);
    return true;
  }
  // Sends one request and folds the reply's code into its parsed body. The code goes under
  // "status_code" because a successful reply already uses "status" for the run's state (paused,
  // speed).
  Json reply(const Json& body) {
    const live_page::Reply r = controls.control(body);
    Json j = Json::parse(r.body);
    j["status_code"] = r.status;
    return j;
  }
  // Members are initialized in the order they are declared, and each of the next three is built
  // from ones above it: keep this order.
  Engine engine{&builtinCatalog()};
  bool loaded = load(engine);  // before the recorder, which registers the scene's machines
  Recorder recorder{engine};
  Controls controls{engine, recorder, true};
};

TEST(LivePageControls, EachOperationChangesWhatItSays) {
  ControlsRig rig;
  Controls& c = rig.controls;
  EXPECT_EQ(rig.reply({{"op", "pause"}})["status"]["paused"], true);
  EXPECT_TRUE(c.paused);
  rig.reply({{"op", "step"}, {"frames", 3}});
  // The steps add up instead of replacing each other: 3 here, then 3 + 1 = 4 after the request
  // without "frames".
  EXPECT_EQ(c.stepBudget, 3);
  rig.reply({{"op", "step"}});
  EXPECT_EQ(c.stepBudget, 4);  // one more by default
  rig.reply({{"op", "resume"}});
  EXPECT_FALSE(c.paused);
  // Resuming also drops the 4 steps not yet taken; no frame has run in between to use them up.
  EXPECT_EQ(c.stepBudget, 0);
  EXPECT_EQ(rig.reply({{"op", "speed"}, {"speed", "max"}})["status"]["speed"], "max");
  // "max" is held as 0 in the field, while the reply gives the word back.
  EXPECT_EQ(c.speed, 0);
  EXPECT_EQ(rig.reply({{"op", "speed"}, {"speed", 2}})["status"]["speed"], 2.0);
  EXPECT_TRUE(c.restartPacing);

  StateMachine& m0 = test::machineOf(rig.engine, "M0");
  const std::string before = m0.activeStateName();
  // The event is handled within the request: no frame is stepped here, yet the reply already
  // carries the state the machine went to.
  const Json sent = rig.reply({{"op", "event"}, {"machine", 0}, {"event", "GO"}});
  ASSERT_EQ(sent["status_code"], 200) << sent;
  EXPECT_NE(sent["state"], before);
  EXPECT_EQ(sent["state"], m0.activeStateName());

  // 4.25 has an exact float form, so the value read back through the float variable compares
  // equal.
  EXPECT_EQ(rig.reply({{"op", "set"}, {"machine", 0}, {"variable", "speed"}, {"value", 4.25}})["value"],
            4.25);
  EXPECT_EQ(rig.reply({{"op", "set"}, {"machine", 0}, {"variable", "label"}, {"value", "b"}})["value"], "b");
  // Four requests for pause, step, step and resume, two for speed, one event and two sets make 9.
  EXPECT_EQ(c.count, 9u);  // every request counts, so that the pages' watch follows at once
}

TEST(LivePageControls, RefusesWhatItCannotDoAndChangesNothing) {
  ControlsRig rig;
  StateMachine& m0 = test::machineOf(rig.engine, "M0");
  const std::string state = m0.activeStateName();
  struct Case {
    Json body;
    const char* message;
  };
  // Each message is a fragment to be found in the reply's error. The frame counts 0 and 100001 lie
  // one outside the range at either end, and "0" as a text is no machine number.
  const Case cases[] = {
      {Json::object(), "missing \"op\""},
      {{{"op", 3}}, "missing \"op\""},
      {{{"op", "explode"}}, "unknown op \"explode\""},
      {{{"op", "step"}, {"frames", 0}}, "\"frames\" must be a whole number from 1 to 100000"},
      {{{"op", "step"}, {"frames", 100001}}, "from 1 to 100000"},
      {{{"op", "step"}, {"frames", 1.5}}, "whole number"},
      {{{"op", "speed"}, {"speed", 100}}, "\"speed\" must be a number from 0.25 to 8"},
      {{{"op", "speed"}, {"speed", "fast"}}, "or \"max\""},
      {{{"op", "event"}, {"machine", 99}, {"event", "GO"}}, "unknown machine 99"},
      {{{"op", "event"}, {"event", "GO"}}, "unknown machine (none given)"},
      {{{"op", "event"}, {"machine", "0"}, {"event", "GO"}}, "unknown machine \"0\""},
      {{{"op", "event"}, {"machine", 0}}, "missing \"event\""},
      {{{"op", "event"}, {"machine", 0}, {"event", "NOPE"}},
       "machine M0/Brain has no transition on \"NOPE\""},
      {{{"op", "set"}, {"machine", 0}, {"variable", "nope"}, {"value", 1}}, "has no variable \"nope\""},
      {{{"op", "set"}, {"machine", 0}, {"variable", "speed"}}, "missing \"value\""},
      {{{"op", "set"}, {"machine", 0}, {"variable", "speed"}, {"value", "fast"}}, "float \"speed\": "},
  };
  // All cases go to the same rig, so a change made by any of them would still show in the checks
  // after the loop.
  for (const Case& c : cases) {
    const Json r = rig.reply(c.body);
    EXPECT_EQ(r["status_code"], 400) << c.body;
    // A reply without "error" gives an empty text here, which fails the search instead of
    // throwing.
    EXPECT_NE(r.value("error", "").find(c.message), std::string::npos) << c.body << " -> " << r;
  }
  EXPECT_EQ(m0.activeStateName(), state);
  EXPECT_FALSE(rig.controls.paused);
  // Speed 1 and no steps are what the controls start with; nothing in this test was accepted that
  // could have changed them.
  EXPECT_EQ(rig.controls.speed, 1);
  EXPECT_EQ(rig.controls.stepBudget, 0);
}

TEST(LivePageControls, ARecordedTraceHasNothingToControl) {
  ControlsRig rig;
  // Same engine and recorder as the rig's own controls; the last argument, false here, is what
  // makes even a plain pause refused.
  Controls trace(rig.engine, rig.recorder, false);
  const live_page::Reply r = trace.control({{"op", "pause"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_NE(r.body.find("recorded trace"), std::string::npos);
  EXPECT_FALSE(trace.paused);
}

}  // namespace
}  // namespace swkit

namespace swkit {
namespace {

TEST(LivePageControls, WhatThePageDidGoesIntoTheTraceAndRefusalsDoNot) {
  ControlsRig rig;
  std::vector<Json> trace;
  // The tracer gets the runtime's other records as well, such as the event's own, hence the filter
  // by type further down.
  Runtime::of(rig.engine).tracer = [&](const Json& j) { trace.push_back(j); };
  rig.reply({{"op", "pause"}});
  rig.reply({{"op", "step"}, {"frames", 2}});
  rig.reply({{"op", "speed"}, {"speed", 2}});
  rig.reply({{"op", "event"}, {"machine", 0}, {"event", "GO"}});
  rig.reply({{"op", "set"}, {"machine", 0}, {"variable", "speed"}, {"value", 4}});
  rig.reply({{"op", "set"}, {"machine", 0}, {"variable", "speed"}, {"value", "fast"}});  // refused
  rig.reply({{"op", "break"}, {"add", "error"}});
  rig.reply({{"op", "describe"}, {"machine", 0}});
  std::vector<Json> page;
  for (const Json& j : trace)
    if (j["type"] == "page") page.push_back(j);
  // No frame is stepped after the rig is loaded, so the records all carry this one frame number.
  const int f = rig.engine.frame();
  // Eight requests less the refused set, the break and the describe leave five records.
  ASSERT_EQ(page.size(), 5u);
  EXPECT_EQ(page[0], (Json{{"frame", f}, {"type", "page"}, {"op", "pause"}}));
  EXPECT_EQ(page[1], (Json{{"frame", f}, {"type", "page"}, {"op", "step"}, {"frames", 2}}));
  EXPECT_EQ(page[2]["speed"], 2);
  // The request named the machine by number, 0; the record has its path instead.
  EXPECT_EQ(
      page[3],
      (Json{{"frame", f}, {"type", "page"}, {"op", "event"}, {"machine", "M0/Brain"}, {"event", "GO"}}));
  // JSON numbers compare by value, so the 4 that was sent equals 4.0 whichever kind the record
  // holds.
  EXPECT_EQ(page[4]["value"], 4.0);
  // The event's own record follows the page's, and names the page as its sender.
  size_t at = 0;
  while (at < trace.size() && trace[at] != page[3]) ++at;
  // Fails here if the page's record was not found or is the last one, before at + 1 is used as an
  // index.
  ASSERT_LT(at + 1, trace.size());
  EXPECT_EQ(trace[at + 1]["type"], "event");
  EXPECT_EQ(trace[at + 1]["event"], "GO");
  EXPECT_EQ(trace[at + 1]["sender"], "page");
}

}  // namespace
}  // namespace swkit
