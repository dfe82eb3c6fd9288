// The morph channel actions: rows by position and by name, change-only writes, no gate.

#include <cmath>

#include "actions/deformer/morph.hpp"
#include "tests/actions/deformer/deformer_test_support.hpp"

namespace swkit::test {
namespace {

/// Face: channels Smile, Blink, Smile (two of one name); Other: one channel. The machine runs
/// `action` in state S and may leave to Idle on LEAVE.
Json morphScene(Json action) {
  // Smile sits at positions 0 and 2, so a lookup by name has a duplicate to decide on. No channel
  // is given a percent, and the tests count on all of them starting at 0.
  Json bank = Json::array({{{"name", "Smile"}}, {{"name", "Blink"}}, {{"name", "Smile"}}});
  Json states = Json::array(
      {{{"name", "S"}, {"actions", Json::array({std::move(action)})}, {"transitions", {{"LEAVE", "Idle"}}}},
       {{"name", "Idle"}}});
  // The order of the objects is part of the contract: one test below reaches into this document by
  // position and expects Brain at index 3 and Idle as its second state.
  return Json{
      {"objects",
       Json::array(
           {object("Face", Json::array({{{"type", "PlicoMorph"}, {"chanBank", bank}}})),
            object("Other",
                   Json::array({{{"type", "PlicoMorph"}, {"chanBank", Json::array({{{"name", "Smile"}}})}}})),
            object("Plain", Json::array()),
            object("Brain",
                   Json::array({machine({{"target", {{"sceneObject", nullptr}}}, {"p", {{"float", 0}}}},
                                        states)}))})}};
}
// The index and percent arguments are lists with one entry per row. The target may be an object
// name or a {"var": ...} entry, which lets a test change it while the machine runs.
Json byIndex(Json index, Json percent, bool everyFrame = false, Json target = "Face") {
  return {{"type", "PlicowareSetMorphPercentByIndex"},
          {"targetObject", std::move(target)},
          {"index", std::move(index)},
          {"percent", std::move(percent)},
          {"everyFrame", everyFrame}};
}
Json byName(Json name, Json percent, bool everyFrame = false, Json target = "Face") {
  return {{"type", "PlicowareSetMorphPercentByName"},
          {"targetObject", std::move(target)},
          {"name", std::move(name)},
          {"percent", std::move(percent)},
          {"everyFrame", everyFrame}};
}

// Gives the percents in bank order, so an expected {0, 0, 7} means that the third channel alone
// was set.
std::vector<float> percents(DeformerScene& s, const char* path = "Face") {
  std::vector<float> out;
  for (const PlicoMorphChan& c : s.component<PlicoMorph>(path).chanBank) out.push_back(c.Percent);
  return out;
}

TEST(MorphPercent, RowsAreAppliedOnceAndTheActionFinishes) {
  struct Case {
    const char* what;
    Json action;
    std::vector<float> expected;
  };
  // Row n joins entry n of both lists, and rows are applied from first to last. With positions
  // {-1, 3, 2} and percents {5, 6, 7}, the bank of three has no place for the first two, and 7
  // goes to channel 2.
  const Case cases[] = {
      {"values outside 0..100 are stored unchanged", byIndex({0, 1}, {150, -20}), {150, -20, 0}},
      {"the later of two rows for one channel stays", byIndex({0, 0}, {30, 70}), {70, 0, 0}},
      {"positions outside the bank are skipped, later rows still apply",
       byIndex({-1, 3, 2}, {5, 6, 7}),
       {0, 0, 7}},
      {"a name sets the first channel of that name only", byName({"Smile"}, {40}), {40, 0, 0}},
      {"names are exact and case-sensitive; unknown names are skipped",
       byName({"smile", "Smile ", "Blink"}, {1, 2, 3}),
       {0, 3, 0}},
      {"rows stop at the shorter of the two arrays", byIndex({0, 1}, {9}), {9, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new scene per case puts the channels back at 0, so the zeros in the expected lists mean
    // "not written".
    DeformerScene s(morphScene(c.action));
    s.step();
    EXPECT_EQ(percents(s), c.expected);
    EXPECT_TRUE(s.machine().activeState()->actions[0]->finished());
    // Skipped rows are silent: an unknown name or a position outside the bank adds no log line.
    EXPECT_TRUE(s.lines.empty());
    EXPECT_FALSE(s.machine().handleFixedStep) << "the morph actions have no initialisation hook";
  }
}

TEST(MorphPercent, EqualValueIsNotWritten) {
  // -0 equals 0: with change-only writes the channel keeps its negative zero.
  for (const Json& action : {byIndex({0}, {0.0}), byName({"Smile"}, {0.0})}) {
    DeformerScene s(morphScene(action));
    s.component<PlicoMorph>("Face").chanBank[0].Percent = -0.0f;
    s.step();
    // The sign bit is checked because -0 and 0 compare equal, so an ordinary comparison would pass
    // whether or not the action had written.
    EXPECT_TRUE(std::signbit(percents(s)[0])) << action["type"];
  }
}

TEST(MorphPercent, EveryFrameFollowsTheVariableIntoTheMorphFoundAtEntry) {
  for (const Json& action : {byIndex({1}, Json::array({{{"var", "p"}}}), true, {{"var", "target"}}),
                             byName({"Blink"}, Json::array({{{"var", "p"}}}), true, {{"var", "target"}})}) {
    SCOPED_TRACE(action["type"].get<std::string>());
    DeformerScene s(morphScene(action));
    // The variable starts out null, so it must be set before the first step, in which the state is
    // entered and the morph is looked up.
    s.set("target", Ref<SceneObject>(&s.object("Face")));
    s.set("p", 10.0f);
    s.step();
    EXPECT_EQ(percents(s)[1], 10);
    // No gate: another target (or none) does not redirect or stop the writes.
    s.set("target", Ref<SceneObject>(&s.object("Other")));
    s.set("p", 20.0f);
    s.step();
    EXPECT_EQ(percents(s)[1], 20);
    s.set("target", Ref<SceneObject>());
    s.set("p", 30.0f);
    s.step();
    EXPECT_EQ(percents(s)[1], 30);
    // Other was the target for one step. Its 0 shows that the value 20 went to Face alone.
    EXPECT_EQ(percents(s, "Other")[0], 0);
    EXPECT_FALSE(s.machine().activeState()->actions[0]->finished());
    EXPECT_TRUE(s.lines.empty());
  }
}

TEST(MorphPercent, MissingMorphIsReportedOnceAndNeverFinishes) {
  // The two actions differ in everyFrame as well as in kind. Neither setting lets the action
  // finish without a morph, and three steps still give one error, so the report belongs to entry
  // and not to each frame.
  for (const Json& action : {byIndex({0}, {5}, false, "Plain"), byName({"Smile"}, {5}, true, "Plain")}) {
    DeformerScene s(morphScene(action));
    s.step(3);
    EXPECT_EQ(s.count("Missing PlicoMorph!", LogLevel::Error), 1u);
    EXPECT_EQ(s.lines.size(), 1u);
    EXPECT_FALSE(s.machine().activeState()->actions[0]->finished());
  }
}

TEST(MorphPercent, EntryWithoutTargetKeepsWritingTheEarlierMorph) {
  Json states = morphScene(byIndex({0}, Json::array({{{"var", "p"}}}), true, {{"var", "target"}}));
  // Idle has no way back in the shared scene, so the BACK transition is added here, following the
  // document's order: object 3 is Brain, component 0 its machine and state 1 Idle.
  states["objects"][3]["components"][0]["states"][1]["transitions"] = {{"BACK", "S"}};
  DeformerScene s(states);
  s.set("target", Ref<SceneObject>(&s.object("Face")));
  s.step();
  s.machine().sendEvent("LEAVE");
  s.set("target", Ref<SceneObject>());
  s.machine().sendEvent("BACK");  // entered again without a live target: the morph is kept
  // The variable p was 0 until now, so 55 can reach the channel only if the action runs again
  // after the return to S and still holds the morph from its first entry.
  s.set("p", 55.0f);
  s.step();
  EXPECT_EQ(percents(s)[0], 55);
  // An empty target on re-entry is not reported as a missing morph, unlike a live target that has
  // none.
  EXPECT_TRUE(s.lines.empty());
}

TEST(MorphPercent, ResetGivesOneClearedRowAndEveryFrameFalse) {
  PlicowareSetMorphPercentByName a;
  a.everyFrame = true;
  // Just the name list is made longer, so the two lists differ in length before the reset, which
  // has to bring both to one row.
  a.name.resize(3);
  a.reset();
  // The sizes are asserted, not just expected, because the checks below read element 0 and would
  // go out of range on an empty list.
  ASSERT_EQ(a.name.size(), 1u);
  ASSERT_EQ(a.percent.size(), 1u);
  EXPECT_TRUE(a.name[0].isCleared());
  EXPECT_TRUE(a.percent[0].isCleared());
  EXPECT_FALSE(a.everyFrame);
  EXPECT_EQ(a.targetObject.mode, OwnerDefault::Mode::Cleared);
}

}  // namespace
}  // namespace swkit::test
