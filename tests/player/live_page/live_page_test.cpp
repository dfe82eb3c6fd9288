// What the live page's batches carry when many machines change state at once, and that recording
// what the machines do costs a frame no allocation.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <optional>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "player/live_page/live_page.hpp"
#include "tests/support/alloc_counter.hpp"

namespace swkit {
namespace {

constexpr float kDt = 1.0f / 60;

/// `n` objects M0..M(n-1), each with a machine that goes A -> B -> A... one state a frame.
Json flippingScene(int n) {
  Json objects = Json::array();
  for (int i = 0; i < n; ++i) {
    auto state = [](const char* name, const char* next) {
      return Json{{"name", name},
                  {"actions", Json::array({Json{{"type", "Wait"}, {"time", 0.001}, {"finishEvent", "GO"}}})},
                  {"transitions", {{"GO", next}}}};
    };
    objects.push_back(Json{
        {"name", fmt::format("M{}", i)},
        {"components", Json::array({Json{{"type", "StateMachine"},
                                         {"name", "Brain"},
                                         {"states", Json::array({state("A", "B"), state("B", "A")})}}})}});
  }
  return Json{{"objects", objects}};
}

StateMachine& machineOf(Engine& e, const std::string& path) {
  return *Runtime::findMachine(e.findPath(path), "");
}

/// `n` flipping machines one frame in, and a live page with a page open on machine `page`
/// that has been sent its first batch (returned).
struct FlipRig {
  FlipRig(int n, int page) {
    loadScene(engine, builtinCatalog(), flippingScene(n), "flip.json");
    engine.step(kDt);
    livePage.emplace(engine);
    livePage->openPage(page, fmt::format("M{}", page));
    livePage->publish();
    first = Json::parse(livePage->take().at(0));
  }
  Engine engine{&builtinCatalog()};
  std::optional<LivePageLoad> livePage;
  Json first;
};

TEST(LivePageBatch, KeepsTheSelectedMachineAndCountsWhatItLeavesOut) {
  FlipRig rig(40, 3);
  Engine& engine = rig.engine;
  LivePageLoad& livePage = *rig.livePage;
  const Json& first = rig.first;
  ASSERT_TRUE(first.value("full", false));
  // A full batch has every machine; the selected one with where it came from.
  EXPECT_EQ(first["active"].size(), 40u);
  EXPECT_TRUE(first["active"]["3"].is_object());
  EXPECT_TRUE(first["active"]["4"].is_number_integer());

  // Six frames of 40 machines: 240 state changes and as many events, far more than a batch keeps.
  for (int i = 0; i < 6; ++i) engine.step(kDt);
  engine.log.write({0, LogLevel::Warning, "engine", "a line worth reading", {}});
  machineOf(engine, "M7").sendEvent(std::string_view("NOT_AN_EVENT"));
  livePage.publish();
  const std::vector<std::string> sent = livePage.take();
  ASSERT_EQ(sent.size(), 1u);
  const Json b = Json::parse(sent[0]);

  int mine = 0, others = 0, logs = 0;
  bool unknownEvent = false;
  for (const Json& r : b["timeline"]) {
    if (r["type"] == "log") {
      ++logs;
      EXPECT_EQ(r["text"], "a line worth reading");
      continue;
    }
    (r["machine"] == "M3/Brain" ? mine : others)++;
    if (r["type"] == "event" && r["event"] == "NOT_AN_EVENT") unknownEvent = r["machine"] == "M7/Brain";
    if (r["type"] == "state") {
      EXPECT_TRUE((r["from"] == "A" && r["to"] == "B") || (r["from"] == "B" && r["to"] == "A")) << r;
      EXPECT_EQ(r["event"], "GO");
    }
  }
  EXPECT_EQ(mine, 12);  // each frame: the GO event and the state change, none left out
  EXPECT_EQ(logs, 1);
  EXPECT_EQ(others, 50);  // the newest of the rest
  EXPECT_TRUE(unknownEvent) << "the newest entries include the event sent last";
  const int recorded = 6 * 40 * 2 + 1 + 1;
  EXPECT_EQ(b.value("dropped", 0), recorded - mine - logs - others);

  // Every machine changed: each comes with its state now, the selected one with more.
  ASSERT_EQ(b["active"].size(), 40u);
  for (int i = 0; i < 40; ++i) {
    const StateMachine& m = machineOf(engine, fmt::format("M{}", i));
    const Json& a = b["active"][std::to_string(i)];
    const int now = m.activeStateName() == "A" ? 0 : 1;
    if (i == 3) {
      EXPECT_EQ(a, (Json{{"state", now}, {"from", 1 - now}, {"event", "GO"}}));
    } else {
      EXPECT_EQ(a, now) << i;
    }
  }

  // Nothing happened since: the next batch has the frame and nothing else.
  livePage.publish();
  const std::vector<std::string> idle = livePage.take();
  ASSERT_LE(idle.size(), 1u);
  if (!idle.empty()) {
    const Json i = Json::parse(idle[0]);
    EXPECT_FALSE(i.contains("active")) << i;
    EXPECT_FALSE(i.contains("timeline")) << i;
  }
}

TEST(LivePageBatch, AfterTheTimelineWrapsAPageGetsEveryEntryOfItsMachineStillKept) {
  FlipRig rig(2, 0);
  Engine& engine = rig.engine;
  LivePageLoad& livePage = *rig.livePage;
  // 1,100 frames of two machines: 4,400 entries, twice what the timeline keeps, and more entries
  // of the page's machine than the timeline holds in all.
  for (int i = 0; i < 1100; ++i) engine.step(kDt);
  livePage.publish();
  const Json b = Json::parse(livePage.take().at(0));
  ASSERT_FALSE(b.value("full", false));
  int mine = 0, others = 0, lastFrame = -1;
  for (const Json& r : b["timeline"]) {
    (r["machine"] == "M0/Brain" ? mine : others)++;
    EXPECT_GE(r["frame"].get<int>(), lastFrame) << "in the order recorded";
    lastFrame = r["frame"].get<int>();
  }
  EXPECT_GE(mine, 1022);  // half of the 2,048 entries kept, give or take the frame at the edge
  EXPECT_LE(mine, 1024);
  EXPECT_EQ(others, 50);
  EXPECT_EQ(b.value("dropped", 0) + mine + others, 1100 * 4);
}

TEST(LivePageBatch, RecordingFramesAllocatesNothing) {
  Engine plain(&builtinCatalog()), watched(&builtinCatalog());
  loadScene(plain, builtinCatalog(), flippingScene(50), "flip.json");
  loadScene(watched, builtinCatalog(), flippingScene(50), "flip.json");
  LivePageLoad livePage(watched);
  livePage.openPage(0, "M0");
  for (int i = 0; i < 5; ++i) {
    plain.step(kDt);
    watched.step(kDt);
  }
  // Far more events and state changes than the timeline holds: the ring wraps several times.
  size_t plainCount = 0, watchedCount = 0;
  {
    test::AllocationWindow w;
    for (int i = 0; i < 100; ++i) plain.step(kDt);
    plainCount = w.count();
  }
  {
    test::AllocationWindow w;
    for (int i = 0; i < 100; ++i) watched.step(kDt);
    watchedCount = w.count();
  }
  EXPECT_EQ(watchedCount, plainCount);
  // And the page still gets a coherent batch after the ring wrapped.
  livePage.publish();
  const Json b = Json::parse(livePage.take().at(0));
  EXPECT_GT(b.value("dropped", 0), 0);
  EXPECT_EQ(b["active"].size(), 50u);
}

}  // namespace
}  // namespace swkit
