// Who sent each event, as the trace names it: an action (also frames later: a Wait, a web
// transfer's answer; and forwarded to another machine), a key press read by an action, the
// input timeline, a widget notification, the runtime's FINISHED. The live page's own sends are
// in tests/player/live_page/controls_test.cpp.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit::test {
namespace {

/// A scene of one object "Obj" whose machine "FSM" starts in state "A" with `actions` and moves
/// to "B" (with `inB`) on GO; `extra` adds objects after it, `input` is the input timeline.
std::string scene(const std::string& actions, const std::string& extra = "", const std::string& input = "[]",
                  const std::string& inB = "") {
  return R"({"objects":[{"name":"Obj","components":[{"type":"StateMachine","name":"FSM","start":"A",
    "states":[{"name":"A","actions":[)" +
         actions + R"(],"transitions":{"GO":"B"}},{"name":"B","actions":[)" + inB + R"(]}]}]})" + extra +
         R"(],"input":)" + input + "}";
}

/// Runs `json` until `event` reaches `machine` (at most 100,000 frames and ten seconds: a web
/// transfer's answer comes in real time) and returns who sent it.
std::string senderOf(const std::string& json, const std::string& machine, const std::string& event,
                     const std::vector<std::pair<std::string, std::string>>& settings) {
  Engine engine(&builtinCatalog());
  for (auto& [k, v] : settings) engine.settings[k] = v;
  std::string sender = "(not sent)";
  bool seen = false;
  Runtime::of(engine).tracer = [&](const Json& j) {
    if (!seen && j["type"] == "event" && j["machine"] == machine && j["event"] == event) {
      seen = true;
      sender = j.value("sender", "(none)");
    }
  };
  loadScene(engine, builtinCatalog(), Json::parse(json), "test.json");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int i = 0; i < 100000 && !seen && std::chrono::steady_clock::now() < until; ++i)
    engine.step(1.0f / 60);
  return sender;
}

TEST(EventSenders, EachKindNamesItsSender) {
  struct Case {
    const char* name;
    std::string json;
    const char* machine;
    const char* event;
    const char* sender;
    std::vector<std::pair<std::string, std::string>> settings = {};
  };
  const std::string wait = R"({"type":"Wait","time":0.1,"finishEvent":"GO"})";
  const Case cases[] = {
      {"an action, second in its list",
       scene(R"({"type":"DebugLog","text":"x"},{"type":"SendEvent","sendEvent":"GO"})"), "Obj/FSM", "GO",
       "action Obj/FSM:A[1] SendEvent"},
      {"a Wait, frames later", scene(wait), "Obj/FSM", "GO", "action Obj/FSM:A[0] Wait"},
      {"a key press read by an action",
       scene(R"({"type":"KeyPressed","key":"Space","sendEvent":"GO"})", "",
             R"([{"frame":3,"press":"Space"}])"),
       "Obj/FSM", "GO", "action Obj/FSM:A[0] KeyPressed"},
      {"forwarded to another machine: the sending action",
       scene(wait,
             R"(,{"name":"Other","components":[{"type":"StateMachine","name":"M","start":"Idle",
               "states":[{"name":"Idle","actions":[],"transitions":{"GO":"Done"}},{"name":"Done","actions":[]}]}]})",
             "[]", R"({"type":"SendEventToMachine","targetObject":"Other","eventName":"GO"})"),
       "Other/M", "GO", "action Obj/FSM:B[0] SendEventToMachine"},
      {"the input timeline", scene("", "", R"([{"frame":2,"event":{"to":"Obj","name":"GO"}}])"), "Obj/FSM",
       "GO", "input timeline"},
      {"a widget notification",
       scene("",
             R"(,{"name":"Button","components":[{"type":"UIButton"},
               {"type":"VellumEventForwarder","targetFSM":"Obj"}]})",
             R"([{"frame":2,"ui":{"to":"Button","notify":"OnClick"}}])"),
       "Obj/FSM", "VELLUM / ON CLICK", "input widget Button"},
      {"FINISHED: the runtime", scene(R"({"type":"Wait","time":0.05})"), "Obj/FSM", "FINISHED",
       "engine finished"},
      {"a web transfer's answer, frames later: the action that started it",
       scene(R"({"type":"HashTableStashUpload","reference":"t","uniqueTag":"x","isError":"GO"})"),
       "Obj/FSM",
       "GO",
       "action Obj/FSM:A[0] HashTableStashUpload",
       {{"SWKIT_WEB_URL", "http://127.0.0.1:1/KB2.php"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string json = c.json;
    if (std::string(c.name).starts_with("a web"))  // the upload's table
      json.replace(json.find(R"("components":[)") + 14, 0,
                   R"({"type":"HashTableStore","referenceName":"t"},)");
    EXPECT_EQ(senderOf(json, c.machine, c.event, c.settings), c.sender);
  }
}

}  // namespace
}  // namespace swkit::test
