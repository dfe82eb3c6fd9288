#include <gtest/gtest.h>

#include "tests/platform/fsm/fsm_fixture.hpp"

using namespace swkit;
using namespace swkit::test;

namespace {
struct Case {
  const char* name;
  const char* json;
  const char* path;
  const char* message;
};

const Case kCases[] = {
    {"malformed JSON", R"({"objects": [)", "/", "malformed JSON"},
    {"number out of range (found by fuzzing)",
     R"({"objects":[{"name":"O","transform":{"position":[1e999,0,0]}}]})", "/", "malformed JSON"},
    {"unknown top-level key", R"({"objets": []})", "/objets", "unknown key \"objets\""},
    {"object without a name", R"({"objects":[{"tag":"x"}]})", "/objects/0", "missing \"name\""},
    {"unknown component", R"({"objects":[{"name":"O","components":[{"type":"Nope"}]}]})",
     "/objects/0/components/0/type", "unknown component type \"Nope\""},
    {"unknown action", R"({"objects":[{"name":"O","components":[{"type":"StateMachine","states":[
        {"name":"A","actions":[{"type":"Nope"}]}]}]}]})",
     "/objects/0/components/0/states/0/actions/0/type", "unknown action type \"Nope\""},
    {"unknown parameter", R"({"objects":[{"name":"O","components":[{"type":"StateMachine","states":[
        {"name":"A","actions":[{"type":"Wait","tim":1}]}]}]}]})",
     "/objects/0/components/0/states/0/actions/0/tim", "unknown parameter \"tim\" of Wait"},
    {"wrong value kind", R"({"objects":[{"name":"O","components":[{"type":"StateMachine","states":[
        {"name":"A","actions":[{"type":"Wait","time":"soon"}]}]}]}]})",
     "/objects/0/components/0/states/0/actions/0/time", "expected a number, got a string"},
    {"unknown variable", R"({"objects":[{"name":"O","components":[{"type":"StateMachine","states":[
        {"name":"A","actions":[{"type":"Wait","time":{"var":"t"}}]}]}]}]})",
     "/objects/0/components/0/states/0/actions/0/time/var", "unknown variable \"t\""},
    {"variable of a kind that does not convert",
     R"({"objects":[{"name":"O","components":[{"type":"StateMachine",
        "variables":{"t":{"string":"x"}},"states":[{"name":"A","actions":[{"type":"Wait","time":{"var":"t"}}]}]}]}]})",
     "/objects/0/components/0/states/0/actions/0/time/var", "variable \"t\" is a string"},
    {"unknown object", R"({"objects":[{"name":"O","components":[{"type":"StateMachine","states":[
        {"name":"A","actions":[{"type":"SendEventToMachine","targetObject":"Ghost","eventName":"X"}]}]}]}]})",
     "/objects/0/components/0/states/0/actions/0/targetObject", "unknown object \"Ghost\""},
    {"unknown state", R"({"objects":[{"name":"O","components":[{"type":"StateMachine","states":[
        {"name":"A","transitions":{"GO":"B"}}]}]}]})",
     "/objects/0/components/0/states/0/transitions/GO", "unknown state \"B\""},
    {"unknown start state", R"({"objects":[{"name":"O","components":[{"type":"StateMachine","start":"Z",
        "states":[{"name":"A"}]}]}]})",
     "/objects/0/components/0/start", "unknown state \"Z\""},
    {"unknown enum member", R"({"objects":[{"name":"O","components":[{"type":"StateMachine","states":[
        {"name":"A","actions":[{"type":"DebugLog","logLevel":"Loud"}]}]}]}]})",
     "/objects/0/components/0/states/0/actions/0/logLevel",
     "expected a member of LogLevel (Info, Warning, Error)"},
    {"unknown timeline key", R"({"input":[{"frame":2,"klick":1}]})", "/input/0/klick",
     "unknown timeline key \"klick\""},
    {"unknown key name", R"({"input":[{"frame":2,"press":"Hyper"}]})", "/input/0/press",
     "unknown key \"Hyper\""},
    {"unknown variable kind", R"({"globals":{"x":{"double":1}}})", "/globals/x/double",
     "unknown variable kind \"double\""},
    // Names of an older scene vocabulary are not aliases: the target is "targetObject", the left
    // mouse button "MouseLeft", a scene-object variable "sceneObject".
    {"old target key", R"({"objects":[{"name":"O","components":[{"type":"StateMachine","states":[
        {"name":"A","actions":[{"type":"SendEventToMachine","gameObject":"O","eventName":"X"}]}]}]}]})",
     "/objects/0/components/0/states/0/actions/0/gameObject",
     "unknown parameter \"gameObject\" of SendEventToMachine"},
    {"old mouse key name", R"({"input":[{"frame":2,"press":"Mouse0"}]})", "/input/0/press",
     "unknown key \"Mouse0\""},
    {"old scene-object variable kind", R"({"globals":{"o":{"gameObject":null}}})", "/globals/o/gameObject",
     "unknown variable kind \"gameObject\""},
};
}  // namespace

TEST(LoadErrors, NameTheFileThePathAndWhatWasExpected) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Engine e(&probeCatalog());
    try {
      loadScene(e, probeCatalog(), parseJson(c.json, "scene.json"), "scene.json");
      ADD_FAILURE() << "loaded without an error";
    } catch (const LoadError& err) {
      EXPECT_EQ(err.file, "scene.json");
      EXPECT_EQ(err.jsonPath.empty() ? std::string("/") : err.jsonPath, c.path);
      EXPECT_NE(err.message.find(c.message), std::string::npos) << err.message;
    }
    EXPECT_TRUE(e.roots().empty()) << "nothing of a failed scene is left";
    e.step(0.01f);
  }
}
