// How run steps frames: real-time pacing and its late frames, the variable trace, and which Host
// headers the live page answers.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "player/core/frame_loop.hpp"
#include "player/live_page/live_page.hpp"

namespace swkit {
namespace {

TEST(FramePacer, LateFrameIsCountedAndNotMadeUp) {
  FramePacer p(0.002);
  p.frameStarted();
  p.wait();
  p.frameStarted();
  const int before = p.lateFrames();  // a busy machine may make even this one late
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  p.frameStarted();  // 28 ms late
  EXPECT_EQ(p.lateFrames(), before + 1);
  EXPECT_GT(p.worstLateMs(), 20);
  // The next frame is due one interval after the late one, not at once to catch up.
  EXPECT_GT(p.due(), FramePacer::Clock::now());
  EXPECT_EQ(p.frames(), 3);
  EXPECT_NE(p.summary().find("realtime: 3 frames, "), std::string::npos) << p.summary();
  EXPECT_NE(p.summary().find(" late (worst "), std::string::npos) << p.summary();
}

TEST(VariableTrace, RecordsEveryValueOnceThenOnlyChanges) {
  Engine engine(&builtinCatalog());
  loadScene(engine, builtinCatalog(), Json::parse(R"({ "objects": [ { "name": "A", "components": [
    { "type": "StateMachine", "name": "M", "variables": { "n": { "float": 0 }, "k": { "int": 3 } },
      "states": [ { "name": "S", "actions": [ { "type": "FloatAdd", "floatVariable": { "var": "n" }, "add": 1,
                                              "everyFrame": true } ] } ] } ] } ] })"),
            "vars.json");
  std::ostringstream trace;
  VariableTrace vars(engine);
  vars.record(trace);
  for (int i = 0; i < 3; ++i) {
    engine.step(1.0f / 60);
    vars.record(trace);
  }
  std::istringstream lines(trace.str());
  std::vector<Json> rec;
  for (std::string l; std::getline(lines, l);) rec.push_back(Json::parse(l));
  ASSERT_EQ(rec.size(), 5u);  // n and k at the start, then n in each of 3 frames
  EXPECT_EQ(rec[1], (Json{{"frame", 0}, {"machine", "A/M"}, {"type", "var"}, {"name", "k"}, {"value", 3}}));
  for (int f = 1; f <= 3; ++f) {
    const Json& r = rec[static_cast<size_t>(f + 1)];
    EXPECT_EQ(r["name"], "n");
    EXPECT_EQ(r["frame"], f);
    EXPECT_GT(r["value"].get<float>(), rec[static_cast<size_t>(f)]["name"] == "n"
                                           ? rec[static_cast<size_t>(f)]["value"].get<float>()
                                           : 0.0f);
  }
}

TEST(LivePage, AnswersOnlyHostsNamingItself) {
  struct Case {
    const char* host;
    const char* bind;
    bool allowed;
  } cases[] = {
      {"127.0.0.1:8080", "", true},
      {"localhost:8080", "", true},
      {"[::1]:8080", "", true},
      {"127.0.0.1:8081", "", false},         // another port
      {"attacker.example:8080", "", false},  // a name rebound to 127.0.0.1
      {"localhost.attacker.example:8080", "", false},
      {"", "", false},
      {"127.0.0.1", "", false},
      {"192.168.1.5:8080", "192.168.1.5", true},
      {"localhost:8080", "192.168.1.5", false},
      {"10.0.0.2:8080", "0.0.0.0", true},  // every address: literals reach it
      {"box.lan:8080", "0.0.0.0", false},  // names do not
  };
  for (const Case& c : cases)
    EXPECT_EQ(livePageHostAllowed(c.host, c.bind, 8080), c.allowed) << c.host << " " << c.bind;
}

}  // namespace
}  // namespace swkit
