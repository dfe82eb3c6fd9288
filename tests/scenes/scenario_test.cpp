// Scenarios: expectations in a scene's timeline, in "expect" lists and in scenario files, the
// lines `swplay test` prints for failures, and the JUnit report.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/fsm/catalog.hpp"
#include "platform/fsm/fsm_traits.hpp"
#include "platform/fsm/state_machine.hpp"
#include "player/core/scenario.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit::test {
namespace {

/// A component with a level that an action fills.
class Gauge final : public Component {
public:
  static constexpr const char* kTypeName = "Gauge";
  std::string_view typeName() const override { return kTypeName; }
  float level = 0;
  std::string label;
  // The names declared here are the ones an expectation can ask for with "field". A name that is
  // not declared is reported as "Gauge declares no field", as the failure test below shows for
  // "nope".
  static void describe(Describe<Gauge>& d) {
    d.category("Test").description("A level.");
    d.field("level", &Gauge::level);
    d.field("label", &Gauge::label);
  }
};

// Copies `amount` into a gauge on each update and never finishes, so it goes on for as long as its
// state is active. In the tank scene it comes after FloatAdd and therefore sees the level already
// raised in the same frame.
class FillGauge final : public StateAction {
public:
  static constexpr const char* kTypeName = "FillGauge";
  // The tank scene leaves this out, and the action then works on the object that owns the machine.
  OwnerDefault targetObject;
  FloatVar amount;
  void update() override {
    // A missing target or a target without a gauge is passed over silently. With two gauges on the
    // tank, it is the first one, "fuel", that gets the level.
    if (SceneObject* o = resolve(targetObject))
      if (auto* g = dynamic_cast<Gauge*>(o->componentOfType(Gauge::kTypeName))) g->level = amount.value();
  }
  static void describe(Describe<FillGauge>& d) {
    d.param("targetObject", &FillGauge::targetObject);
    d.param("amount", &FillGauge::amount);
  }
};

const Catalog& scenarioCatalog() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid for each later run.
  static const Catalog c = [] {
    Catalog cat;
    cat.addComponent<Gauge>();
    cat.addAction<FillGauge>();
    return cat;
  }();
  return c;
}

// The level rises by one on entry and on every frame (1 after entry, 2 at the end of frame 1);
// Space at frame 5 stops it, sets the score and writes a line.
constexpr const char* kTank = R"({
  "globals": { "score": { "int": 0 } },
  "objects": [ { "name": "Tank", "transform": { "position": [0, 1, 0], "rotation": [0, 90, 0] }, "components": [
    { "type": "Gauge", "label": "fuel" },
    { "type": "Gauge", "label": "spare" },
    { "type": "StateMachine", "name": "Filler", "variables": { "level": { "float": 0 } },
      "states": [
        { "name": "Filling", "actions": [
            { "type": "FloatAdd", "floatVariable": { "var": "level" }, "add": 1, "everyFrame": true },
            { "type": "FillGauge", "amount": { "var": "level" } },
            { "type": "KeyPressed", "key": "Space", "sendEvent": "STOP" } ],
          "transitions": { "STOP": "Full" } },
        { "name": "Full", "actions": [
            { "type": "SetIntValue", "variable": { "var": "score" }, "value": 7 },
            { "type": "DebugLog", "text": "Tank full at last" } ] } ] } ] } ],
  "input": [ { "frame": 5, "press": "Space" }, { "frame": 6, "release": "Space" } ]
})";

// Parses a fresh document per call, so a test can add expectations to its own copy without
// changing what another test sees.
Json tank() { return Json::parse(kTank); }

// `file` is the name that begins each printed failure, and nothing is read from it here, as the
// document is already parsed. `dir` is the folder handed over along with it.
std::vector<ScenarioReport> run(const Json& doc, const std::string& file = "t.json",
                                const std::filesystem::path& dir = ".") {
  return runScenarioDocument(scenarioCatalog(), doc, file, dir, RunOptions{});
}

// Returns the text as `swkit`'s report printer writes it: one line per failure, then the totals.
std::string printed(const std::vector<ScenarioReport>& reports) {
  std::ostringstream out;
  printReports(reports, out);
  return out.str();
}

TEST(Scenario, ExpectationsOfEveryKindHold) {
  Json doc = tank();
  // Entry 1 of the timeline is the one at frame 6, so this list is checked there. Space came in
  // frame 5, after that frame's add and fill, so the gauge stopped at 1 + 5 = 6. The "[2]" in the
  // sender is the zero-based place of KeyPressed among the actions of Filling.
  doc["input"][1]["expect"] = Json::parse(R"([
      { "object": "Tank", "machine": "Filler", "state": "Full" },
      { "global": "score", "value": 7 },
      { "event": "STOP", "object": "Tank", "machine": "Filler" },
      { "event": "STOP", "object": "Tank" },
      { "event": "STOP", "sender": "action Tank/Filler:Filling[2] KeyPressed" },
      { "log": "Tank full at last", "level": "info" },
      { "logPrefix": "Tank full" },
      { "noLog": "Tank empty" },
      { "object": "Tank", "component": "Gauge", "field": "level", "value": 6 },
      { "object": "Tank", "component": "Gauge", "field": "label", "value": "fuel" },
      { "object": "Tank", "component": "Gauge", "index": 1, "field": "label", "value": "spare" },
      { "object": "Tank", "component": "Transform", "field": "position", "value": [0, 1, 0] },
      { "object": "Tank", "component": "Transform", "field": "rotation", "value": [0, 90, 0], "tolerance": 0.01 } ])");
  // Appended after the entry for frame 6 although it belongs to frame 3: expectations are taken by
  // frame, not by their place in the list. The level is 1 + 3 = 4 here, and 4.05 is 0.05 away,
  // within the tolerance of 0.1.
  doc["input"].push_back(Json::parse(R"({ "frame": 3, "expect": [
      { "object": "Tank", "machine": "Filler", "state": "Filling" },
      { "object": "Tank", "state": "Filling" },
      { "object": "Tank", "machine": "Filler", "variable": "level", "value": 4.05, "tolerance": 0.1 } ] })"));
  // The line was written in frame 5 and the last expectations before these were at frame 6, so the
  // first check does not see it. With "since": "start" the second one looks back over the whole
  // run and finds it.
  doc["expect"] = Json::parse(R"([
      { "frame": 8, "noLog": "Tank full at last" },
      { "frame": 8, "log": "Tank full at last", "since": "start" } ])");
  auto reports = run(doc);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].error, "");
  // 13 expectations at frame 6, 3 at frame 3 and 2 at frame 8 make 18.
  EXPECT_EQ(printed(reports), "18 passed, 0 failed\n");
}

TEST(Scenario, EachFailureIsOneLineWithFrameExpectedAndSeen) {
  Json doc = tank();
  // The entries at frame 3 run before Space is pressed: the level is 4, the score is still 0, and
  // there are no events or log lines yet. Those at frame 6 run after the stop. Several entries
  // name things that do not exist, and each of these must fail on its own line without ending the
  // run.
  doc["expect"] = Json::parse(R"([
      { "frame": 3, "object": "Tank", "machine": "Filler", "state": "Full" },
      { "frame": 3, "object": "Tank", "machine": "Filler", "variable": "level", "value": 10, "tolerance": 0.5 },
      { "frame": 3, "global": "score", "value": 7 },
      { "frame": 3, "object": "Tank", "component": "Gauge", "field": "level", "value": [1] },
      { "frame": 3, "event": "STOP" },
      { "frame": 3, "logPrefix": "Tank" },
      { "frame": 3, "object": "Nope", "state": "A" },
      { "frame": 3, "object": "Tank", "machine": "X", "state": "A" },
      { "frame": 3, "object": "Tank", "component": "Pump", "field": "level", "value": 1 },
      { "frame": 3, "object": "Tank", "component": "Gauge", "field": "nope", "value": 1 },
      { "frame": 3, "object": "Tank", "machine": "Filler", "variable": "nope", "value": 1 },
      { "frame": 3, "object": "Tank", "component": "Gauge", "index": 2, "field": "level", "value": 1 },
      { "frame": 3, "object": "Tank", "component": "Transform", "field": "position", "value": [0, 2, 0] },
      { "frame": 6, "noLog": "Tank full at last", "level": "info" },
      { "frame": 6, "object": "Tank", "state": "Filling" },
      { "frame": 6, "event": "STOP", "sender": "page", "since": "start" } ])");
  // Compares the whole output, so wording, order and totals are all fixed here. The number in each
  // path is the entry's place in the list. Entry 13 says "since frame 3" because that was the last
  // frame with expectations, and entry 15 lists what was sent instead, including the FINISHED that
  // follows once the actions of Full are done.
  EXPECT_EQ(
      printed(run(doc)),
      "t.json: /expect/0: frame 3: expected Tank/Filler in state \"Full\", seen \"Filling\"\n"
      "t.json: /expect/1: frame 3: expected variable \"level\" of Tank/Filler = 10 (within 0.5), seen 4\n"
      "t.json: /expect/2: frame 3: expected global \"score\" = 7, seen 0\n"
      "t.json: /expect/3: frame 3: expected Tank Gauge.level = [1], seen 4\n"
      "t.json: /expect/4: frame 3: expected event \"STOP\" sent since the start, seen no events\n"
      "t.json: /expect/5: frame 3: expected log line starting \"Tank\" since the start, seen not written\n"
      "t.json: /expect/6: frame 3: expected Nope in state \"A\", seen no object \"Nope\"\n"
      "t.json: /expect/7: frame 3: expected Tank/X in state \"A\", seen no state machine \"X\" on \"Tank\"\n"
      "t.json: /expect/8: frame 3: expected Tank Pump.level = 1, seen no Pump on \"Tank\"\n"
      "t.json: /expect/9: frame 3: expected Tank Gauge.nope = 1, seen Gauge declares no field \"nope\"\n"
      "t.json: /expect/10: frame 3: expected variable \"nope\" of Tank/Filler = 1, seen no variable \"nope\" "
      "on "
      "Tank/Filler\n"
      "t.json: /expect/11: frame 3: expected Tank Gauge[2].level = 1, seen no Gauge[2] on \"Tank\"\n"
      "t.json: /expect/12: frame 3: expected Tank Transform.position = [0, 2, 0], seen [0, 1, 0]\n"
      "t.json: /expect/13: frame 6: expected no info log line \"Tank full at last\" since frame 3, seen "
      "written "
      "at frame 5 by Tank/Filler : Full : DebugLog: \"Tank full at last\"\n"
      "t.json: /expect/14: frame 6: expected Tank in state \"Filling\", seen \"Full\"\n"
      "t.json: /expect/15: frame 6: expected event \"STOP\" sent by \"page\" since the start, seen only "
      "\"STOP\" by \"action Tank/Filler:Filling[2] KeyPressed\", \"FINISHED\" by \"engine finished\"\n"
      "0 passed, 16 failed\n");
}

TEST(Scenario, EventsAndLinesCountSinceThePreviousExpectation) {
  Json doc = tank();
  // STOP and the log line both fall in frame 5. Frame 4 is too early, and frame 5 sees the event.
  // At frame 7 the window begins after frame 5, so the event and the line are missing from it, and
  // "noLog" holds for the same reason that "log" fails.
  doc["expect"] = Json::parse(R"([
      { "frame": 4, "event": "STOP" },
      { "frame": 5, "event": "STOP" },
      { "frame": 7, "event": "STOP" },
      { "frame": 7, "event": "STOP", "since": "start" },
      { "frame": 7, "log": "Tank full at last" },
      { "frame": 7, "noLog": "Tank full at last" } ])");
  auto reports = run(doc);
  ASSERT_EQ(reports.size(), 1u);
  // Outcomes come in the order of the list, so the flags can be compared with the entries one by
  // one.
  std::vector<bool> passed;
  for (const auto& o : reports[0].outcomes) passed.push_back(o.passed);
  EXPECT_EQ(passed, (std::vector<bool>{false, true, false, true, false, true}));
  EXPECT_EQ(reports[0].outcomes[2].seen, "no events") << "the window of frame 7 starts after frame 5";
}

// Gives each test a folder with the tank scene in a subfolder. Scenario files are written beside
// that subfolder and name the scene by a path relative to themselves.
class ScenarioFiles : public ::testing::Test {
protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "scenes");
    Json scene = tank();
    // The scene's own expectation: not checked when a scenario file runs the scene.
    scene["input"][1]["expect"] = Json::parse(R"({ "object": "Tank", "state": "Full" })");
    std::ofstream(dir_ / "scenes" / "tank.json") << scene.dump();
  }
  // Returns the full path, which the tests also need because it begins the printed failures.
  // Writing the same name again replaces the old text.
  std::filesystem::path write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name) << text;
    return dir_ / name;
  }
  // Must stay declared before `dir_`, whose initial value comes from it: members are initialised
  // in the order of their declaration.
  TempDir folder_;
  const std::filesystem::path dir_ = folder_.path();
};

TEST_F(ScenarioFiles, OneSceneCarriesSeveralScenarios) {
  // The third scenario has no input and no name. It still sees Full at frame 6, so the scene's own
  // key press at frame 5 is played even though the scene's own expectation is not checked.
  auto f = write("tank.scenario.json", R"({
    "scene": "scenes/tank.json",
    "scenarios": [
      { "name": "early stop", "input": [ { "frame": 2, "press": "Space" }, { "frame": 3, "release": "Space",
          "expect": { "object": "Tank", "state": "Full" } } ] },
      { "name": "pressed late", "expect": [ { "frame": 4, "object": "Tank", "state": "Filling" },
                                            { "frame": 4, "global": "score", "value": 0 } ] },
      { "expect": [ { "frame": 6, "object": "Tank", "state": "Filling" } ] } ] })");
  auto reports = runScenarioFile(scenarioCatalog(), f, RunOptions{});
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].name, "early stop");
  // A scenario without a name is called after its file, with its zero-based place in the list.
  EXPECT_EQ(reports[2].name, "tank.scenario.json #2");
  EXPECT_EQ(reports[0].failed() + reports[1].failed(), 0);
  // One expectation from the first scenario and two from the second. Had the scene's own been
  // included, the sum would be higher.
  EXPECT_EQ(reports[0].passed() + reports[1].passed(), 3) << "the scene's own expectation is not run";
  EXPECT_EQ(printed({reports[2]}),
            f.string() +
                ": /scenarios/2/expect/0: frame 6: expected Tank in state \"Filling\", seen \"Full\"\n"
                "0 passed, 1 failed\n");
}

TEST_F(ScenarioFiles, ASceneFileRunsItsOwnExpectations) {
  // Given the scene itself instead of a scenario file, the same function checks the expectation
  // that SetUp put at frame 6.
  auto reports = runScenarioFile(scenarioCatalog(), dir_ / "scenes" / "tank.json", RunOptions{});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].passed(), 1);
  EXPECT_EQ(reports[0].failed(), 0);
}

TEST_F(ScenarioFiles, ErrorsNameTheFileAndPathAndCountAsFailures) {
  struct Bad {
    std::string text;
    // Path and message only; the loop puts the file name in front before it searches.
    std::string error;
    // A scenario that cannot run fails once for each expectation it holds, and at least once. The
    // fourth case has two expectations and counts 2; the last has none and still counts 1, so an
    // empty scenario cannot pass unnoticed.
    int failed;
  };
  const Bad cases[] = {
      {R"({"scene":"scenes/tank.json","expect":[{"frame":1,"object":"Tank","state":"A","colour":1}]})",
       "/expect/0/colour: unknown key \"colour\"", 1},
      {R"({"scene":"scenes/tank.json","expect":[{"frame":1,"log":"a","event":"B"}]})",
       "/expect/0: one expectation per object: both \"event\" and \"log\"", 1},
      {R"({"scene":"scenes/tank.json","input":[{"frame":2,"expect":{"frame":2,"log":"a"}}]})",
       "/input/0/expect/frame: an expectation inside a timeline entry is checked at the entry's frame", 1},
      {R"({"scene":"scenes/tank.json","scenarios":[{"input":[{"frame":1,"press":"Spacebar"}],
           "expect":[{"frame":1,"log":"a"},{"frame":2,"log":"b"}]}]})",
       "/scenarios/0/input/0/press: unknown key \"Spacebar\"", 2},
      {R"({"scene":"scenes/missing.json","expect":[{"frame":1,"log":"a"}]})", "/scene: cannot open the scene",
       1},
      {R"({"scene":"scenes/tank.json"})", "/: no expectations", 1},
  };
  for (const Bad& b : cases) {
    auto f = write("bad.json", b.text);
    auto reports = runScenarioFile(scenarioCatalog(), f, RunOptions{});
    // A broken file still gives one report, which carries the error, so the checks below can index
    // it.
    ASSERT_EQ(reports.size(), 1u) << b.text;
    EXPECT_NE(reports[0].error.find(f.string() + ": " + b.error), std::string::npos) << reports[0].error;
    EXPECT_EQ(reports[0].failed(), b.failed) << b.text;
    EXPECT_TRUE(printed(reports).starts_with("error: ")) << printed(reports);
  }
}

TEST(ScenarioReportFormat, JUnitReportCountsAndEscapes) {
  Json doc = tank();
  // One expectation holds and one fails. The state's name contains angle brackets, so the failure
  // message has characters that XML does not allow as they stand.
  doc["expect"] = Json::parse(R"([ { "frame": 2, "object": "Tank", "state": "Filling" },
                                   { "frame": 2, "object": "Tank", "state": "<Full>" } ])");
  std::string xml = junitReport(run(doc));
  EXPECT_NE(xml.find(R"(<testsuites name="swplay test" tests="2" failures="1" errors="0">)"),
            std::string::npos)
      << xml;
  EXPECT_NE(xml.find(R"(<testsuite name="t.json" tests="2" failures="1" errors="0">)"), std::string::npos)
      << xml;
  // The message sits in a quoted attribute, so its quotes must be escaped as well as the angle
  // brackets; a raw one would end the attribute early.
  EXPECT_NE(
      xml.find(
          R"(<failure message="expected Tank in state &quot;&lt;Full&gt;&quot;, seen &quot;Filling&quot;">)"),
      std::string::npos)
      << xml;

  // Built by hand, with an error and no outcomes. It still counts as one test, and as an error
  // rather than a failure, so a file that could not be run stays visible in the totals.
  ScenarioReport broken;
  broken.file = broken.name = "broken.json";
  broken.error = "broken.json: /: malformed JSON";
  xml = junitReport({broken});
  EXPECT_NE(xml.find(R"(tests="1" failures="0" errors="1")"), std::string::npos) << xml;
  EXPECT_NE(xml.find(R"(<error message="broken.json: /: malformed JSON"/>)"), std::string::npos) << xml;
}

}  // namespace
}  // namespace swkit::test
