// What the live page's batches carry when many machines change state at once: the selected
// machine's every entry, the newest of the others, what was left out, and each machine's state.
#include <gtest/gtest.h>

#include "player/live_page/wire.hpp"
#include "tests/player/live_page/flip_scene.hpp"

namespace swkit {
namespace {

using test::FlipRig;
using test::kDt;
using test::machineOf;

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
    if (r["type"] == "event" && r["event"] == "NOT_AN_EVENT") {
      unknownEvent = r["machine"] == "M7/Brain";
      EXPECT_EQ(r["sender"], "engine");  // sent from code that names no sender
    }
    if (r["type"] == "event" && r["event"] == "GO") {
      // The Wait of the state the event came in, on the machine it went to.
      const std::string m = r["machine"], st = r["state"];
      EXPECT_EQ(r["sender"], "action " + m + ":" + st + "[0] Wait");
      EXPECT_EQ(r["senderMachine"], std::stoi(m.substr(1)));
    }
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

TEST(LivePageBatch, AnEventForwardedFromAnotherMachineNamesTheSendingAction) {
  // Machine 0 forwards GO to machine 1 in its second state; the input timeline sends it STOP at
  // frame 3.
  const Json scene = Json::parse(R"({"objects":[
    {"name":"From","components":[{"type":"StateMachine","name":"S","states":[
      {"name":"Start","actions":[{"type":"Wait","time":0.01}],"transitions":{"FINISHED":"Forward"}},
      {"name":"Forward","actions":[
      {"type":"DebugLog","text":"forwarding"},{"type":"SendEventToMachine","targetObject":"To","eventName":"GO"}]}]}]},
    {"name":"To","components":[{"type":"StateMachine","name":"R","states":[
      {"name":"Idle","actions":[],"transitions":{"GO":"Going"}},{"name":"Going","actions":[]}]}]}],
    "input":[{"frame":3,"event":{"to":"To","name":"STOP"}}]})");
  Engine engine(&builtinCatalog());
  loadScene(engine, builtinCatalog(), scene, "forward.json");
  LivePageLoad livePage(engine);
  livePage.openPage(1, "To");
  for (int i = 0; i < 4; ++i) engine.step(kDt);
  livePage.publish();
  std::vector<Json> events;
  for (const std::string& text : livePage.take()) {
    const Json batch = Json::parse(text);
    for (const Json& r : batch["timeline"])
      if (r["type"] == "event" && r["machine"] == "To/R" && r["event"] != "FINISHED") events.push_back(r);
  }
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["event"], "GO");
  EXPECT_EQ(events[0]["sender"], "action From/S:Forward[1] SendEventToMachine");
  EXPECT_EQ(events[0]["senderMachine"], 0);
  EXPECT_EQ(events[1]["event"], "STOP");
  EXPECT_EQ(events[1]["sender"], "input timeline");
  EXPECT_FALSE(events[1].contains("senderMachine"));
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

TEST(LivePageBatch, EveryTextIsValidJsonWhateverItHolds) {
  FlipRig rig(1, 0);
  const std::string texts[] = {
      "plain",       "a \"quoted\" \\ path",  "two\nlines\tand \x01 a control",
      "caf\xc3\xa9", "broken \xff\xfe bytes",
  };
  for (const std::string& t : texts) rig.engine.log.write({0, LogLevel::Info, "src \"" + t + "\"", t, {}});
  rig.livePage->publish();
  const Json b = Json::parse(rig.livePage->take().at(0));
  std::vector<std::string> got;
  for (const Json& r : b["timeline"])
    if (r["type"] == "log") got.push_back(r["text"]);
  ASSERT_EQ(got.size(), std::size(texts));
  for (size_t i = 0; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], texts[i]);
  EXPECT_EQ(got.back(), "broken \xef\xbf\xbd\xef\xbf\xbd bytes");  // not UTF-8: replaced, never refused
}

TEST(LivePageScene, HasEveryObjectAndMachineAsThePageDrawsThem) {
  Engine engine(&builtinCatalog());
  loadScene(engine, builtinCatalog(), test::flippingScene(2), "flip.json");
  live_page::Recorder recorder(engine);
  const Json s = live_page::sceneJson(recorder, engine, true, {7, true, false, 0, 2, 3}, 0.5);
  EXPECT_EQ(s["mode"], "live");
  EXPECT_EQ(
      s["status"],
      (Json{{"frame", 7}, {"paused", true}, {"ended", false}, {"speed", "max"}, {"late", 2}, {"break", 3}}));
  EXPECT_EQ(s["dt"], 0.5);
  ASSERT_EQ(s["objects"].size(), 2u);
  EXPECT_EQ(s["objects"][1], (Json{{"path", "M1"},
                                   {"name", "M1"},
                                   {"depth", 0},
                                   {"components", {"StateMachine"}},
                                   {"machines", {1}}}));
  ASSERT_EQ(s["machines"].size(), 2u);
  const Json& m = s["machines"][0];
  EXPECT_EQ(m["id"], 0);
  EXPECT_EQ(m["path"], "M0/Brain");
  EXPECT_EQ(m["object"], "M0");
  EXPECT_EQ(m["name"], "Brain");
  EXPECT_EQ(m["start"], 0);
  EXPECT_EQ(m["states"][1],
            (Json{{"name", "B"}, {"actions", {"Wait"}}, {"transitions", {{{"event", "GO"}, {"to", 0}}}}}));
  EXPECT_EQ(m["events"], Json({"GO"}));
  EXPECT_TRUE(m["global"].empty());
  EXPECT_TRUE(m.contains("variables") && m.contains("values"));
  EXPECT_EQ(live_page::sceneJson(recorder, engine, false, {}, 0.5)["mode"], "trace");
}

TEST(LivePageScene, IsWrittenOnceAMachineAndAfterThatOnlyWhatChanges) {
  // GET /api/scene on the engine thread: each machine's shape is written once, then kept; the
  // states, values and status that move are written each time. The text is sceneJson's.
  Engine engine(&builtinCatalog());
  Json scene = test::flippingScene(3);
  scene["objects"][0]["components"][0]["variables"] = {{"count", {{"float", 0}}}};
  scene["objects"][0]["components"][0]["states"][0]["actions"].push_back(
      {{"type", "FloatAdd"}, {"floatVariable", {{"var", "count"}}}, {"add", 1}});
  loadScene(engine, builtinCatalog(), scene, "flip.json");
  engine.step(kDt);
  live_page::Recorder recorder(engine);
  live_page::SceneDescription description;
  auto same = [&](const live_page::RunStatus& st) {
    // Compared as unordered JSON: the kept parts put "active" and "values" last.
    const auto kept = nlohmann::json::parse(description.text(recorder, engine, true, st, kDt));
    const auto whole =
        nlohmann::json::parse(live_page::jsonText(live_page::sceneJson(recorder, engine, true, st, kDt)));
    EXPECT_EQ(kept, whole);
    return kept;
  };
  same({1, false, false, 1, 0, -1});
  EXPECT_EQ(description.written(), 3u);
  EXPECT_TRUE(description.objectsWritten());
  for (int i = 0; i < 3; ++i) engine.step(kDt);
  const auto again = same({4, true, false, 1, 0, -1});
  EXPECT_EQ(description.written(), 0u) << "no machine's shape written again";
  EXPECT_FALSE(description.objectsWritten()) << "nor the objects";
  EXPECT_EQ(again["status"]["frame"], 4);
  const float count = machineOf(engine, "M0").variables.find("count")->get<float>();
  EXPECT_GT(count, 1);
  EXPECT_EQ(again["machines"][0]["values"]["count"], count) << "values as they are now";
  // A machine that comes later is written alone.
  Json extra = test::flippingScene(1);
  extra["objects"][0]["name"] = "Late";
  loadScene(engine, builtinCatalog(), extra, "late.json");
  engine.step(kDt);
  recorder.rescan();
  const auto later = same({5, false, false, 1, 0, -1});
  EXPECT_EQ(description.written(), 1u);
  EXPECT_TRUE(description.objectsWritten());
  EXPECT_EQ(later["machines"].size(), 4u);
  // A renamed object is listed anew, and its machine, whose path changed with it.
  engine.findPath("Late")->setName("Later");
  same({6, false, false, 1, 0, -1});
  EXPECT_TRUE(description.objectsWritten());
  EXPECT_EQ(description.written(), 1u);
}

}  // namespace
}  // namespace swkit
