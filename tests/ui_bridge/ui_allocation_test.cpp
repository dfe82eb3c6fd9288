// The every-frame paths of the UI bridge allocate nothing once running: the widget members with
// everyFrame, the screen-fit root, the text actions, the fade timers, the scroll-bar listener's
// wait and the loader's visits (of active objects; switching objects on and off is the engine's).

#include <gtest/gtest.h>

#include "catalog/builtin_catalog.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "platform/ui/slider.hpp"
#include "tests/support/alloc_counter.hpp"

namespace swkit {
namespace {

// Puts the actions together in a single state, lets the engine warm up, then counts allocations
// over 200 frames. The checks after the count prove that the actions really ran, since a scene
// that did nothing would also allocate nothing.
TEST(UiBridgeAllocation, EveryFramePathsAllocateNothing) {
  Json rows = Json::array();
  Json objects = Json::array();
  // The number of rows must exceed the frames run below, 5 + 200, or the loader would finish early
  // and its visits would drop out of the measured part.
  for (int i = 0; i < 300; ++i) {
    std::string name = "Item" + std::to_string(i);
    objects.push_back({{"name", name}, {"transform", {{"position", {i, 0, 1}}}}});
    rows.push_back(name);
  }
  // "Run" has no transitions, so events such as NOMATCH's counterpart "NONE" cannot end it, and
  // the fade's huge duration keeps its timer going throughout. Several actions share data:
  // ColorFromString writes the colour that the widget actions read, and the percent label writes
  // the text that VellumGetInputText stores.
  Json doc = Json::parse(R"({ "screen": { "width": 750, "height": 1334 }, "objects": [
    { "name": "UI", "components": [ { "type": "UIRootAdjustment" } ] },
    { "name": "Cam", "components": [ { "type": "Camera" } ] },
    { "name": "W", "components": [ { "type": "UISlider", "value": 0.3 }, { "type": "UILabel", "text": "typed text" },
                                   { "type": "UIButton" }, { "type": "UIImageButton" } ] },
    { "name": "S", "components": [ { "type": "UIScrollBar" }, { "type": "UISprite" } ] },
    { "name": "Bar", "components": [ { "type": "UISlider" } ] },
    { "name": "BarLabel", "components": [ { "type": "UILabel" } ] },
    { "name": "Flow", "components": [ { "type": "StateMachine", "name": "M",
      "variables": { "c": { "color": [1, 0, 0, 1] }, "f": { "float": 0 }, "g": { "float": 0 },
                     "t": { "string": "" }, "name": { "string": "Grey" }, "on": { "bool": true },
                     "word": { "string": "nothing like it" } },
      "states": [ { "name": "Run", "actions": [
        { "type": "VellumSetWidgetColor", "VellumWidget": "W", "color": { "var": "c" }, "everyFrame": true },
        { "type": "VellumSetWidgetColorMulti", "VellumWidgets": ["W", "S", "Cam"], "color": { "var": "c" },
          "everyFrame": true },
        { "type": "VellumSetActive", "VellumObject": "W", "active": { "var": "on" }, "everyFrame": true },
        { "type": "VellumSetActiveMulti", "VellumObjects": ["W", "S"], "active": true, "everyFrame": true },
        { "type": "VellumSetButtonEnabled", "VellumButtonToUpdate": "W", "enabled": true, "everyFrame": true },
        { "type": "VellumSetSliderValue", "VellumSlider": "W", "value": 0.256, "saveValue": { "var": "f" },
          "everyFrame": true },
        { "type": "VellumGetSliderValue", "VellumSlider": "W", "saveValue": { "var": "g" }, "everyFrame": true },
        { "type": "VellumScrollbarGetValue", "VellumScrollbar": "S", "storeValue": { "var": "g" }, "everyFrame": true },
        { "type": "VellumGetInputText", "VellumLabel": "W", "storeValue": { "var": "t" }, "everyFrame": true },
        { "type": "VellumUpdateLabelText", "VellumLabel": "BarLabel", "newValue": { "var": "word" }, "everyFrame": true },
        { "type": "VellumSliderValueToPercentLabel", "VellumSlider": "W", "VellumLabel": "W",
          "storeValue": { "var": "g" }, "everyFrame": true },
        { "type": "VellumScrollbarChangeListener", "VellumScrollbar": "S", "ChangeEvent": "CHANGED" },
        { "type": "VellumFadeIn", "Duration": 1000000 },
        { "type": "ColorFromString", "ColorString": { "var": "name" }, "color": { "var": "c" },
          "DefaultColor": [0, 0, 0, 1], "everyFrame": true },
        { "type": "StringCompareMulti", "StringVariable": { "var": "word" }, "CompareTos": ["a", "b", "Nothing Like"],
          "CompareEvents": ["A", "B", "C"], "NoMatchEvent": "NONE", "everyFrame": true },
        { "type": "VellumSceneLoaderObjList", "SceneLoaderCamera": "Cam", "VellumProgressbar": "Bar",
          "VellumProgressbarLabel": "BarLabel", "SceneObjects": [] }
      ] } ] } ] } ] })");
  // Appended at the end, so the fixed objects keep their indexes.
  for (const Json& o : objects) doc["objects"].push_back(o);
  // Index 6 is "Flow", after UI, Cam, W, S, Bar and BarLabel, and the loader must stay the last
  // action in its list. An object added before "Flow" means changing this index. The reference is
  // taken only after the objects are appended, because growing the array can move its elements.
  Json& loader = doc["objects"][6]["components"][0]["states"][0]["actions"].back();
  loader["SceneObjects"] = rows;

  Engine engine(&builtinCatalog());
  loadScene(engine, builtinCatalog(), doc, "alloc.json");
  // Warm-up: what is allocated once in the first frames, such as buffers growing to their working
  // size, stays out of the count.
  for (int i = 0; i < 5; ++i) engine.step(1.0f / 60.0f);
  {
    test::AllocationWindow w;
    // Together with the warm-up this makes 205 frames, fewer than the 300 rows, so the loader
    // visits an object in each counted frame.
    for (int i = 0; i < 200; ++i) engine.step(1.0f / 60.0f);
    EXPECT_EQ(w.count(), 0u);
  }
  // The frames did run the members.
  StateMachine* m = engine.findPath("Flow")->component<StateMachine>();
  EXPECT_EQ(m->activeStateName(), "Run");
  // The slider is set to 0.256, shown on W's label as a whole percentage. Reading "26%" here
  // instead of "typed text" shows that the slider, label and input-text actions all ran.
  EXPECT_EQ(m->variables.find("t")->get<std::string>(), "26%");
  // One visit per frame over 205 frames, out of 300 rows, puts the bar at about 0.683. The
  // tolerance allows for rounding in the repeated additions.
  EXPECT_NEAR(engine.findPath("Bar")->component<UISlider>()->value(), 205.0f / 300.0f, 1e-4f);
}

}  // namespace
}  // namespace swkit
