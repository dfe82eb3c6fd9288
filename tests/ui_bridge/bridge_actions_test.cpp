// The sprite and loading-screen actions of the bridge.

#include <gtest/gtest.h>

#include "platform/ui/sprite.hpp"
#include "tests/ui_bridge/ui_scene.hpp"
#include "ui_bridge/vellum_scene_loader_objects.hpp"
#include "ui_bridge/vellum_set_sprite.hpp"

namespace swkit {
namespace {

using test::UiScene;

// Joins the JSON by plain concatenation, so the commas are up to the caller: params must be empty
// or start with one, and spriteComponent must be empty or end with one. Reaching "Done" shows that
// the action finished, since only FINISHED leads there.
std::string spriteScene(const std::string& params, const std::string& spriteComponent) {
  return R"({ "objects": [ { "name": "Icon", "components": [ )" + spriteComponent + R"(
    { "type": "StateMachine", "name": "M", "variables": { "sprite": { "string": "star" } }, "states": [
      { "name": "Set", "actions": [ { "type": "VellumSetSprite" )" +
         params + R"( } ],
        "transitions": { "FINISHED": "Done" } }, { "name": "Done" } ] } ] } ] })";
}

TEST(VellumSetSprite, SetsTheSpriteOnceAndFinishes) {
  struct Case {
    const char* params;
    const char* sprite;  // the sprite's name afterwards
  };
  const Case cases[] = {
      {R"(, "NewSpriteName": { "var": "sprite" })", "star"},
      {R"(, "NewSpriteName": "")", "old"},               // empty: nothing
      {R"(, "NewSpriteName": { "var": null })", "old"},  // none reads empty
      {"", "old"},                                       // not given: an empty constant
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    // The sprite starts as "old", so a name that was set can be told from one left alone. One step
    // is enough to run the action and take the transition.
    UiScene s(spriteScene(c.params, R"({ "type": "UISprite", "spriteName": "old" },)"));
    s.step(1);
    EXPECT_EQ(s.component<UISprite>("Icon").spriteName, c.sprite);
    EXPECT_EQ(s.state("Icon"), "Done");
  }
}

// The first scene has no UISprite on the object, the second has a null VellumSprite target. In
// both the action must finish all the same, or the machine would stay in "Set".
TEST(VellumSetSprite, WithoutSpriteOrTargetStillFinishes) {
  UiScene a(spriteScene(R"(, "NewSpriteName": "x")", ""));
  a.step(1);
  EXPECT_EQ(a.state("Icon"), "Done");
  UiScene b(spriteScene(R"(, "VellumSprite": { "var": null }, "NewSpriteName": "x")", ""));
  b.step(1);
  EXPECT_EQ(b.state("Icon"), "Done");
}

// The variables win and bar start as null, so a name found there later must come from the action.
// The label variable starts at "Other", which tells an untouched variable from an overwritten one.
// "Hand" has no transitions, so its action can still be queried after a step.
std::string loaderObjectsScene(const std::string& label) {
  return R"({ "objects": [ { "name": "Window" }, { "name": "Bar" }, { "name": "Label" }, { "name": "Other" },
    { "name": "Flow", "components": [ { "type": "StateMachine", "name": "M",
      "variables": { "win": { "sceneObject": null }, "bar": { "sceneObject": null },
                     "label": { "sceneObject": "Other" } },
      "states": [ { "name": "Hand", "actions": [ { "type": "VellumSceneLoaderObjects",
        "VellumWindow": "Window", "SwVellumWindow": { "var": "win" },
        "VellumProgressbar": "Bar", "SwProgressbar": { "var": "bar" },
        "SwProgressbarLabel": { "var": "label" } )" +
         label + R"( } ] } ] } ] } ] })";
}

TEST(VellumSceneLoaderObjects, CopiesTheWidgetsAndTheLabelOnlyWhenGiven) {
  UiScene given(loaderObjectsScene(R"(, "VellumProgressbarLabel": "Label")"));
  given.step(1);
  EXPECT_EQ(given.variable("Flow", "win").get<Ref<SceneObject>>()->name(), "Window");
  EXPECT_EQ(given.variable("Flow", "bar").get<Ref<SceneObject>>()->name(), "Bar");
  EXPECT_EQ(given.variable("Flow", "label").get<Ref<SceneObject>>()->name(), "Label");
  EXPECT_TRUE(given.action<VellumSceneLoaderObjects>("Flow", "Hand").finished());

  // Not given in the file, or cleared: two values copied, the label variable untouched.
  UiScene absent(loaderObjectsScene(""));
  absent.step(1);
  EXPECT_EQ(absent.variable("Flow", "bar").get<Ref<SceneObject>>()->name(), "Bar");
  EXPECT_EQ(absent.variable("Flow", "label").get<Ref<SceneObject>>()->name(), "Other");
}

TEST(VellumSceneLoaderObjects, ClearedLabelLeavesTheVariable) {
  UiScene s(loaderObjectsScene(R"(, "VellumProgressbarLabel": "Label")"));
  // Cleared after loading but before the first step, so the action runs without the label although
  // the file names one.
  s.action<VellumSceneLoaderObjects>("Flow", "Hand").VellumProgressbarLabel.makeCleared();
  s.step(1);
  EXPECT_EQ(s.variable("Flow", "win").get<Ref<SceneObject>>()->name(), "Window");
  EXPECT_EQ(s.variable("Flow", "label").get<Ref<SceneObject>>()->name(), "Other");
}

// The state has no transitions and would stay "A" in either case. The empty log carries the weight
// here: loading the action and stepping three times must not record a single message.
TEST(VellumHudTextAdd, DoesNothing) {
  UiScene s(R"({ "objects": [ { "name": "Hud", "components": [ { "type": "StateMachine", "name": "M",
    "states": [ { "name": "A", "actions": [ { "type": "VellumHudTextAdd" } ] } ] } ] } ] })");
  s.step(3);
  EXPECT_EQ(s.state("Hud"), "A");
  EXPECT_TRUE(s.engine.log.recent().empty());
}

}  // namespace
}  // namespace swkit
