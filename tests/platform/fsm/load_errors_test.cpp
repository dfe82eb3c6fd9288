/*
 * Feeds scene documents with one mistake each through parseJson and loadScene into a fresh engine,
 * and checks that the LoadError names the file, the exact JSON path and the reason. After each
 * refusal the same engine is inspected and stepped, because a failed load must leave it empty and
 * still usable. Two neighbouring rules are covered as well: the parser's bound on nesting, and the
 * order in which an InputTimeline runs its entries, including those added between steps.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/engine/bounded_json.hpp"

#include "tests/platform/fsm/fsm_fixture.hpp"

using namespace swkit;
using namespace swkit::test;

namespace {
struct Case {
  const char* name;
  const char* json;
  // The whole expected path, compared for equality. An error about the document as a whole has an
  // empty path, written "/" here.
  const char* path;
  // Only a part of the expected message: the test searches for it inside the error's text, so a
  // row stays valid when the message says more.
  const char* message;
};

// A path ends at the offending key or value where there is one; for a missing key it ends at the
// object that lacks it, as in "/objects/0". Size decides which stage refuses a number: 1e999 does
// not fit a double, so parsing fails and the path is empty, while 1e300 fits a double but not a
// float, so the error names the very element, "/objects/0/transform/position/1". NaN and Infinity
// appear as strings because JSON has no literal for them.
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
    // Numbers out of range are errors, never a silent infinity or a fallback to the default.
    {"float past the float range", R"({"objects":[{"name":"O","transform":{"position":[0,1e300,0]}}]})",
     "/objects/0/transform/position/1", "expected a number within the float range"},
    {"float variable past the float range", R"({"globals":{"f":{"float":-4e38}}})", "/globals/f/float",
     "expected a number within the float range"},
    {"dt not a number", R"({"run":{"dt":"NaN"}})", "/run/dt",
     "expected a positive, finite number of seconds"},
    {"dt negative", R"({"run":{"dt":-1}})", "/run/dt", "expected a positive, finite number of seconds"},
    {"dt zero", R"({"run":{"dt":0}})", "/run/dt", "expected a positive, finite number of seconds"},
    {"dt infinite", R"({"run":{"dt":"Infinity"}})", "/run/dt",
     "expected a positive, finite number of seconds"},
    {"frames negative", R"({"run":{"frames":-5}})", "/run/frames", "expected a positive number of frames"},
};
}  // namespace

TEST(LoadErrors, NameTheFileThePathAndWhatWasExpected) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A new engine for each row, so that nothing left by one failed load can affect the next.
    Engine e(&probeCatalog());
    try {
      // Both calls belong inside the try: syntax errors come out of parseJson, the others out of
      // loadScene, and both are expected as LoadError. Each call is given the file name, since
      // either may be the one that reports it.
      loadScene(e, probeCatalog(), parseJson(c.json, "scene.json"), "scene.json");
      ADD_FAILURE() << "loaded without an error";
    } catch (const LoadError& err) {
      EXPECT_EQ(err.file, "scene.json");
      EXPECT_EQ(err.jsonPath.empty() ? std::string("/") : err.jsonPath, c.path);
      EXPECT_NE(err.message.find(c.message), std::string::npos) << err.message;
    }
    EXPECT_TRUE(e.roots().empty()) << "nothing of a failed scene is left";
    // There is nothing to compare after this step. It passes by returning, which a half-built
    // object still registered with the engine could prevent.
    e.step(0.01f);
  }
}

// Arrays and objects nested past 512 levels are refused by the parser, before anything walks the
// document: the error names the JSON path of the first level past the bound. 7,000 levels of
// children crashed the loader; 254 (508 JSON levels with their "children" arrays) still load.
TEST(LoadErrors, NestingPastTheBoundNamesWhereItGoesPast) {
  // Builds `levels` objects, each in the "children" of the one before, with a leaf innermost. The
  // depth in JSON is 2 * levels + 3: the document and its "objects" array, an object and an array
  // for each level, and the leaf.
  const auto nested = [](int levels) {
    std::string s = R"({"objects":[)";
    for (int i = 0; i < levels; ++i) s += R"({"name":"a","children":[)";
    s += R"({"name":"leaf"})";
    for (int i = 0; i < levels; ++i) s += "]}";
    return s + "]}";
  };
  // 255 is the smallest count past the bound: 2 * 255 + 3 = 513. 7,000 goes far past it, and must
  // give the same error rather than exhaust the stack.
  for (int levels : {255, 7000}) {
    SCOPED_TRACE(levels);
    try {
      parseJson(nested(levels), "deep.json");
      ADD_FAILURE() << "parsed without an error";
    } catch (const LoadError& err) {
      EXPECT_EQ(err.file, "deep.json");
      EXPECT_EQ(err.message, "nests deeper than 512 levels of arrays and objects");
      // The path runs /objects/0/children/0/... through the 512 levels that are allowed.
      EXPECT_TRUE(err.jsonPath.starts_with("/objects/0/children/0/children/")) << err.jsonPath.substr(0, 80);
      // The document itself is level 1 with an empty path, and each level below adds one segment.
      // The first level refused is number 513, so its path has 512 slashes however deep the text
      // goes on.
      EXPECT_EQ(std::count(err.jsonPath.begin(), err.jsonPath.end(), '/'), 512);
    }
  }
  Engine e(&probeCatalog());
  // The other side of the bound: 2 * 254 + 3 = 511 levels, which must both parse and load.
  loadScene(e, probeCatalog(), parseJson(nested(254), "deep.json"), "deep.json");
  std::string path = "a";
  // The path starts with one "a" and the loop adds 253 more, one name for each of the 254 nested
  // objects above the leaf.
  for (int i = 1; i < 254; ++i) path += "/a";
  EXPECT_NE(e.findPath(path + "/leaf"), nullptr);
  // The parse is the library's own otherwise: same documents, same syntax errors.
  const std::string text = R"({"b":[1,2.5,"x",null,true,{"c":{}}],"a":-3,"b":[]})";
  // The key "b" occurs twice, so the two parsers must also settle a repeated key alike. Equality
  // treats 1 and 1.0 as the same number; comparing the dumps as well tells them apart.
  EXPECT_EQ(parseBoundedJson(text), Json::parse(text));
  EXPECT_EQ(parseBoundedJson(text).dump(), Json::parse(text).dump());
  // Called directly, the bounded parser lets the library's own exception through; it is parseJson
  // that reports malformed text as a LoadError.
  EXPECT_THROW(parseBoundedJson(R"({"a": [1, }")"), Json::parse_error);
}

// Entries added in any frame order run in frame order, those of one frame in the order added.
TEST(InputTimeline, EntriesRunInFrameOrderWhateverTheOrderAdded) {
  Engine e(&probeCatalog());
  std::string ran;
  InputTimeline& t = e.service<InputTimeline>();
  // Frames 3 and 1 each get two entries with others added in between, so the test covers both the
  // sorting by frame and the order kept within a frame. The letter is copied into the callback
  // because the loop variable is gone by the time the entry runs.
  for (auto [frame, name] : {std::pair{3, 'a'}, {1, 'b'}, {3, 'c'}, {2, 'd'}, {1, 'e'}})
    t.add(frame, [&ran, name = name](Engine& en) { ran += std::to_string(en.frame()) + name + " "; });
  // The highest frame, not the frame of the entry added last, which is 1.
  EXPECT_EQ(t.lastFrame(), 3);
  // The search starts after the given frame: frame 1 has entries of its own, yet the answer is 2.
  EXPECT_EQ(t.nextInputFrame(1), 2);
  for (int i = 0; i < 2; ++i) e.step(0.01f);
  t.add(5, [&ran](Engine&) { ran += "5f "; });  // added while running, out of order with a later one
  // Added after the entry for frame 5 but due before it, so an add during the run must also be
  // sorted in among the entries still waiting.
  t.add(4, [&ran](Engine&) { ran += "4g "; });
  for (int i = 0; i < 4; ++i) e.step(0.01f);
  // For the first five entries the digit is the engine's frame at the moment the callback ran, so
  // an entry run in the wrong frame shows up even if the order is right. "4g" and "5f" are fixed
  // texts and show order only.
  EXPECT_EQ(ran, "1b 1e 2d 3a 3c 4g 5f ");
  EXPECT_EQ(t.lastFrame(), 5);
}
