// The widget actions: labels, sliders, scroll bars, popup lists, buttons, colours, active state.

#include <gtest/gtest.h>

#include "platform/ui/button.hpp"
#include "platform/ui/font.hpp"
#include "platform/ui/image_button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/popup_list.hpp"
#include "platform/ui/scroll_bar.hpp"
#include "platform/ui/slider.hpp"
#include "platform/ui/sprite.hpp"
#include "tests/ui_bridge/ui_scene.hpp"
#include "ui_bridge/fade_actions.hpp"
#include "ui_bridge/scrollbar_actions.hpp"

namespace swkit {
namespace {

using test::UiScene;

/// Widget objects, and a machine on "Flow" whose state "Run" holds `actions` and leaves for "Done"
/// when they finish or on the event "CHANGED".
std::string scene(const std::string& objects, const std::string& variables, const std::string& actions,
                  const std::string& input = "") {
  // The objects text is followed directly by the Flow object, so it must end in a comma unless it
  // is empty. FINISHED and CHANGED both lead to Done, so the state alone does not tell which of
  // them was sent; AGAIN leads back to Run for a second entry.
  return R"({ "objects": [ )" + objects + R"(
    { "name": "Flow", "components": [ { "type": "StateMachine", "name": "M", "variables": { )" +
         variables + R"( },
      "states": [ { "name": "Run", "actions": [ )" +
         actions + R"( ],
                    "transitions": { "FINISHED": "Done", "CHANGED": "Done" } },
                  { "name": "Done", "transitions": { "AGAIN": "Run" } } ] } ] } ],
    "input": [ )" +
         input + " ] }";
}

// ---- labels -----------------------------------------------------------------------------------

TEST(VellumUpdateLabelText, WritesOnlyWhenTheValueChanges) {
  // The action runs every frame and so never finishes by itself, which keeps the machine in Run
  // while the test changes the variable and the label between frames.
  UiScene s(scene(R"({ "name": "Label", "components": [ { "type": "UILabel", "text": "start" } ] },)",
                  R"("t": { "string": "" })",
                  R"({ "type": "VellumUpdateLabelText", "VellumLabel": "Label", "newValue": { "var": "t" },
                       "everyFrame": true })"));
  auto& label = s.component<UILabel>("Label");
  s.step(2);
  EXPECT_EQ(label.text, "start");  // a first value equal to the empty text is never written
  s.variable("Flow", "t").set<std::string>("Score 1");
  s.step(1);
  EXPECT_EQ(label.text, "Score 1");
  // Written past the action, so that a needless write of Score 1 would show up as a lost text.
  label.text = "changed elsewhere";
  s.step(3);  // the same value again: not written
  EXPECT_EQ(label.text, "changed elsewhere");
  // A new value is written over the foreign text: the action compares with the value it last saw,
  // not with what the label shows.
  s.variable("Flow", "t").set<std::string>("Score 2");
  s.step(1);
  EXPECT_EQ(label.text, "Score 2");
}

TEST(VellumGetInputText, StoresTheLabelText) {
  UiScene s(
      scene(R"({ "name": "Label", "components": [ { "type": "UILabel", "text": "typed" } ] },)",
            R"("t": { "string": "" })",
            R"({ "type": "VellumGetInputText", "VellumLabel": "Label", "storeValue": { "var": "t" } })"));
  s.step(1);
  EXPECT_EQ(s.variable("Flow", "t").get<std::string>(), "typed");
  // Without everyFrame the action finishes in the frame in which it is entered, and FINISHED takes
  // the state on.
  EXPECT_EQ(s.state("Flow"), "Done");
}

TEST(VellumChangeUifont, SetsTheFontOrSaysItIsNull) {
  // Font carries a UIFont component, while Plain is an object without one. The second scene
  // therefore names an object that exists but gives no font.
  const char* objects = R"({ "name": "Label", "components": [ { "type": "UILabel" } ] },
    { "name": "Font", "components": [ { "type": "UIFont", "fontName": "Serif" } ] }, { "name": "Plain" },)";
  UiScene s(
      scene(objects, "", R"({ "type": "VellumChangeUifont", "VellumLabel": "Label", "NewFont": "Font" })"));
  s.step(1);
  // ASSERT, because the next line dereferences the font and must not run on a null one.
  ASSERT_TRUE(s.component<UILabel>("Label").bitmapFont);
  EXPECT_EQ(s.component<UILabel>("Label").bitmapFont->fontName, "Serif");
  EXPECT_EQ(s.state("Flow"), "Done");

  UiScene none(
      scene(objects, "", R"({ "type": "VellumChangeUifont", "VellumLabel": "Label", "NewFont": "Plain" })"));
  none.step(1);
  EXPECT_FALSE(none.component<UILabel>("Label").bitmapFont);
  // A missing font is reported once and leaves the label as it was, but it does not hold up the
  // state: the action finishes all the same.
  EXPECT_EQ(none.logCount("Font is null"), 1u);
  EXPECT_EQ(none.state("Flow"), "Done");
}

// ---- sliders ----------------------------------------------------------------------------------

TEST(VellumSetSliderValue, StoresTheValueGivenNotTheOneKept) {
  // Both actions run in the first frame, in list order. The slider limits 1.5 to 1.0, the first
  // action saves the 1.5 it was given, and the second reads back the 1.0 that the slider kept.
  UiScene s(scene(R"({ "name": "Bar", "components": [ { "type": "UISlider" } ] },)",
                  R"("saved": { "float": 0 }, "read": { "float": 0 })",
                  R"({ "type": "VellumSetSliderValue", "VellumSlider": "Bar", "value": 1.5,
                       "saveValue": { "var": "saved" } },
                     { "type": "VellumGetSliderValue", "VellumSlider": "Bar", "saveValue": { "var": "read" } })"));
  s.step(1);
  EXPECT_FLOAT_EQ(s.component<UISlider>("Bar").value(), 1.0f);
  EXPECT_FLOAT_EQ(s.variable("Flow", "saved").get<float>(), 1.5f);
  EXPECT_FLOAT_EQ(s.variable("Flow", "read").get<float>(), 1.0f);
}

TEST(VellumSliderValueToPercentLabel, ShowsAWholePercentage) {
  struct Case {
    float value;
    const char* text;
  };
  // The percentage is rounded, not cut off: 0.256 gives 25.6 and so 26%. Halves go up: 0.125 gives
  // 12.5 and so 13%, where rounding to even would give 12%. Near the top, 0.994 stays at 99% and
  // 0.995 already shows 100%.
  const Case cases[] = {{0.256f, "26%"}, {0, "0%"},       {1, "100%"},
                        {0.125f, "13%"}, {0.994f, "99%"}, {0.995f, "100%"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The stored variable starts at -1, which none of the cases uses, so the case with value 0
    // also proves that something was stored.
    UiScene s(scene(
        R"({ "name": "Bar", "components": [ { "type": "UISlider", "value": )" + std::to_string(c.value) +
            R"( } ] }, { "name": "Label", "components": [ { "type": "UILabel" } ] },)",
        R"("v": { "float": -1 })",
        R"({ "type": "VellumSliderValueToPercentLabel", "VellumSlider": "Bar", "VellumLabel": "Label",
                         "storeValue": { "var": "v" } })"));
    // std::to_string writes six decimals into the scene text; setting the float again before the
    // first frame makes the slider hold exactly the value compared below.
    s.component<UISlider>("Bar").setValue(c.value);
    s.step(1);
    EXPECT_EQ(s.component<UILabel>("Label").text, c.text);
    EXPECT_FLOAT_EQ(s.variable("Flow", "v").get<float>(), c.value);
  }
}

// ---- scroll bars ------------------------------------------------------------------------------

const char* kScrollObjects =
    R"({ "name": "Scroll", "components": [ { "type": "UIScrollBar", "value": 0.3 } ] },)";
// Stores into the variable v, so each scene that uses this listener has to declare it. Its
// ChangeEvent is one of the two events that lead from Run to Done.
const char* kListener = R"({ "type": "VellumScrollbarChangeListener", "VellumScrollbar": "Scroll",
                             "ChangeEvent": "CHANGED", "storeValue": { "var": "v" } })";

TEST(VellumScrollbarChangeListener, WaitsForTheDragToFinish) {
  UiScene s(scene(kScrollObjects, R"("v": { "float": 0 })", kListener,
                  R"({ "frame": 4, "ui": { "to": "Scroll", "notify": "OnScrollBarChange", "value": 0.8 } },
                     { "frame": 5, "ui": { "to": "Scroll", "notify": "OnDragFinished" } })"));
  auto& bar = s.component<UIScrollBar>("Scroll");
  s.step(4);
  EXPECT_EQ(s.state("Flow"), "Run");  // a change alone does not count
  // The count is the number of handlers subscribed to the scroll bar's drag-finished notice; the
  // listener holds one while it waits.
  EXPECT_EQ(bar.dragFinishedCount(), 1u);
  s.step(1);
  EXPECT_EQ(s.state("Flow"), "Done");
  // The value is read when the drag finishes, so the 0.8 set in frame 4 is what gets stored in
  // frame 5.
  EXPECT_FLOAT_EQ(s.variable("Flow", "v").get<float>(), 0.8f);
  EXPECT_EQ(bar.dragFinishedCount(), 0u);  // the handler unsubscribed itself

  // The change is remembered: a later entry reads, sends and finishes in its first frame.
  bar.setValue(0.1f);
  s.machine("Flow").sendEvent(std::string_view("AGAIN"));
  // The event changes the state at once, without a frame. The listener has been entered again but
  // has not yet had its update.
  EXPECT_EQ(s.state("Flow"), "Run");
  // No drag finishes this time. The listener still completes and stores 0.1, the value the bar has
  // now and not the 0.8 of the first round.
  s.step(1);
  EXPECT_EQ(s.state("Flow"), "Done");
  EXPECT_FLOAT_EQ(s.variable("Flow", "v").get<float>(), 0.1f);
}

TEST(VellumScrollbarChangeListener, ScrollBarRemovedBeforeTheReadSendsNothing) {
  UiScene s(scene(kScrollObjects, R"("v": { "float": 0 })", kListener));
  s.step(1);
  auto& bar = s.component<UIScrollBar>("Scroll");
  // Notifying by hand marks the change between two frames; the listener reads the value only in
  // its next update.
  bar.notifyDragFinished();
  // Removed at once, so the bar is already gone when that update comes to read it.
  s.engine.destroyImmediate(&bar);
  s.step(1);
  // The action finishes without an event or a value: FINISHED takes the state on.
  EXPECT_EQ(s.state("Flow"), "Done");
  // Done can be reached by either event, so the list of events is searched to show that CHANGED
  // was not the one.
  EXPECT_EQ(std::count(s.events.begin(), s.events.end(), "CHANGED"), 0);
  EXPECT_FLOAT_EQ(s.variable("Flow", "v").get<float>(), 0);
}

TEST(VellumScrollbarChangeListener, DestroyedMachineIsNotCalled) {
  UiScene s(scene(kScrollObjects, R"("v": { "float": 0 })", kListener));
  s.step(1);
  // The machine goes while its listener is still subscribed to a scroll bar that lives on, the
  // order in which a handler left behind would point at a destroyed action.
  s.engine.destroyImmediate(&s.object("Flow"));
  s.component<UIScrollBar>("Scroll").notifyDragFinished();  // under the sanitizers: no call into freed memory
  EXPECT_EQ(s.component<UIScrollBar>("Scroll").dragFinishedCount(), 0u);
}

TEST(VellumScrollbarGetSetValue, ReadAndWrite) {
  // The two actions run in order within one frame. The value 2 is beyond the bar's range and is
  // kept as 1, which the second action then reads.
  UiScene s(scene(kScrollObjects, R"("v": { "float": 0 })",
                  R"({ "type": "VellumScrollbarSetValue", "VellumScrollbar": "Scroll", "newValue": 2 },
                     { "type": "VellumScrollbarGetValue", "VellumScrollbar": "Scroll", "storeValue": { "var": "v" } })"));
  s.step(1);
  EXPECT_FLOAT_EQ(s.component<UIScrollBar>("Scroll").value(), 1.0f);
  EXPECT_FLOAT_EQ(s.variable("Flow", "v").get<float>(), 1.0f);
  EXPECT_EQ(s.state("Flow"), "Done");
}

// ---- popup lists, buttons, colours, active state ----------------------------------------------

TEST(VellumAddPopupOption, AppendsOnEntryAndAgainEveryFrame) {
  const char* popup = R"({ "name": "Menu", "components": [ { "type": "UIPopupList", "items": ["a"] } ] },)";
  UiScene once(
      scene(popup, "", R"({ "type": "VellumAddPopupOption", "VellumPopup": "Menu", "NewOption": "b" })"));
  // Three frames but a single append: without everyFrame the action is finished after its entry.
  once.step(3);
  EXPECT_EQ(once.component<UIPopupList>("Menu").items, (std::vector<std::string>{"a", "b"}));
  UiScene every(scene(
      popup, "",
      R"({ "type": "VellumAddPopupOption", "VellumPopup": "Menu", "NewOption": "b", "everyFrame": true })"));
  every.step(2);  // entry and the update of frame 1, then frame 2
  // Two frames give three appends, since entry and the first update both count. Equal options are
  // not merged: each append adds another b.
  EXPECT_EQ(every.component<UIPopupList>("Menu").items, (std::vector<std::string>{"a", "b", "b", "b"}));
}

TEST(VellumSetButtonEnabled, ImageButtonFirst) {
  // Both carries two kinds of button, Plain only the simple one. The scene thus covers the
  // preferred component as well as the fallback.
  const char* objects =
      R"({ "name": "Both", "components": [ { "type": "UIButton" }, { "type": "UIImageButton" } ] },
    { "name": "Plain", "components": [ { "type": "UIButton" } ] },)";
  UiScene s(scene(objects, "",
                  R"({ "type": "VellumSetButtonEnabled", "VellumButtonToUpdate": "Both", "enabled": false },
                     { "type": "VellumSetButtonEnabled", "VellumButtonToUpdate": "Plain", "enabled": false })"));
  s.step(1);
  EXPECT_FALSE(s.component<UIImageButton>("Both").isEnabled);
  // Only one component is changed for each object: once the image button is found, the simple
  // button beside it keeps its state.
  EXPECT_TRUE(s.component<UIButton>("Both").isEnabled);
  EXPECT_FALSE(s.component<UIButton>("Plain").isEnabled);
}

TEST(VellumSetWidgetColor, OneAndManySkippingObjectsWithoutWidget) {
  // B has no widget and stands between A and C in the list, so the colour on C shows that the loop
  // goes on after skipping an object. Sprite, label and slider are all coloured through the same
  // actions.
  const char* objects = R"({ "name": "A", "components": [ { "type": "UISprite" } ] }, { "name": "B" },
    { "name": "C", "components": [ { "type": "UILabel" } ] }, { "name": "D", "components": [ { "type": "UISlider" } ] },)";
  UiScene s(scene(
      objects, "",
      R"({ "type": "VellumSetWidgetColorMulti", "VellumWidgets": ["A", "B", "C"], "color": [1, 0, 0, 1] },
                     { "type": "VellumSetWidgetColor", "VellumWidget": "D", "color": [0, 0, 1, 0.5] })"));
  s.step(1);
  EXPECT_EQ(s.component<UISprite>("A").color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(s.component<UILabel>("C").color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(s.component<UISlider>("D").color, (Color{0, 0, 1, 0.5f}));
}

TEST(VellumSetActive, OneAndMany) {
  // A starts active and B inactive, so each of the two values written below is a real change for
  // one of them.
  const char* objects = R"({ "name": "Panel", "children": [ { "name": "Inner", "active": false } ] },
    { "name": "A" }, { "name": "B", "active": false },)";
  // Both actions read the variable every frame, which is what lets the change made between the
  // frames reach the objects without entering the state again.
  UiScene s(scene(
      objects, R"("on": { "bool": false })",
      R"({ "type": "VellumSetActive", "VellumObject": "Panel", "active": { "var": "on" }, "everyFrame": true },
                     { "type": "VellumSetActiveMulti", "VellumObjects": ["A", "B"], "active": { "var": "on" },
                       "everyFrame": true })"));
  s.step(1);
  EXPECT_FALSE(s.object("Panel").ownActive());
  EXPECT_FALSE(s.object("A").ownActive());
  EXPECT_FALSE(s.object("B").ownActive());
  s.variable("Flow", "on").set(true);
  s.step(1);
  // The machine sits on Flow, outside the objects being switched, so it keeps running and can turn
  // them on again.
  EXPECT_TRUE(s.object("Panel").ownActive());
  EXPECT_FALSE(s.object("Panel/Inner").ownActive());  // descendants keep their own flags
  EXPECT_TRUE(s.object("A").ownActive());
  EXPECT_TRUE(s.object("B").ownActive());
}

TEST(WidgetActions, TargetsThatNameNoObjectDoNothingAndFinish) {
  // Every single-target member with a target bound to nothing: no crash, no message, finished.
  const char* members[] = {"VellumAddPopupOption",
                           "VellumChangeUifont",
                           "VellumGetInputText",
                           "VellumGetSliderValue",
                           "VellumScrollbarGetValue",
                           "VellumScrollbarSetValue",
                           "VellumSetActive",
                           "VellumSetButtonEnabled",
                           "VellumSetSliderValue",
                           "VellumSetWidgetColor",
                           "VellumSliderValueToPercentLabel",
                           "VellumUpdateLabelText",
                           "VellumSetSprite"};
  // Runs parallel to the list above: entry i is the name of the target field of member i. A new
  // action needs an entry at the same position in both lists, since the loop takes its length from
  // the first only.
  const char* targets[] = {"VellumPopup",     "VellumLabel",     "VellumLabel",  "VellumSlider",
                           "VellumScrollbar", "VellumScrollbar", "VellumObject", "VellumButtonToUpdate",
                           "VellumSlider",    "VellumWidget",    "VellumSlider", "VellumLabel",
                           "VellumSprite"};
  for (size_t i = 0; i < std::size(members); ++i) {
    SCOPED_TRACE(members[i]);
    // For the first pair the action text becomes { "type": "VellumAddPopupOption", "VellumPopup":
    // { "var": null } }. No widget objects are needed, so the first two arguments stay empty.
    UiScene s(scene(
        "", "",
        std::string(R"({ "type": ")") + members[i] + R"(", ")" + targets[i] + R"(": { "var": null } })"));
    s.step(2);
    EXPECT_EQ(s.state("Flow"), "Done");
    // The whole recent log must be empty, so a message from anywhere in the engine fails the case
    // too.
    EXPECT_TRUE(s.engine.log.recent().empty());
  }
}

// ---- fades ------------------------------------------------------------------------------------

TEST(VellumFade, ObsoleteErrorThenFinishesAfterDurationAndAHalf) {
  const char* error =
      "Vellum Fade In and Vellum Fade Out are obsolete for Vellum v3+. Vellum v3 made breaking changes to "
      "how tween "
      "fading works, which broke the functionality of these two actions";
  for (const char* member : {"VellumFadeIn", "VellumFadeOut"}) {
    SCOPED_TRACE(member);
    UiScene s(scene("", "", std::string(R"({ "type": ")") + member + R"(", "Duration": 1 })"));
    // With a duration of 1 the limit is 1.5 seconds. Steps of 0.25 add up without rounding error,
    // so frame 6 lands on exactly 1.5 and tests that the comparison is strict.
    for (int frame = 1; frame <= 6; ++frame) {
      s.step(1, 0.25f);  // 1.5 s after frame 6: not yet more than the limit
      EXPECT_EQ(s.state("Flow"), "Run") << frame;
    }
    // The seventh step brings the timer to 1.75, the first value above the limit.
    s.step(1, 0.25f);
    EXPECT_EQ(s.state("Flow"), "Done");
    EXPECT_EQ(s.logCount(error), 1u);
    // The timer is not reset on entry: a later entry finishes in its first frame.
    s.machine("Flow").sendEvent(std::string_view("AGAIN"));
    // The timer goes on from 1.75 to 2.0, which is over the limit straight away.
    s.step(1, 0.25f);
    EXPECT_EQ(s.state("Flow"), "Done");
    // The error is logged once for each entry into the state, not once for each action or frame.
    EXPECT_EQ(s.logCount(error), 2u);
  }
}

}  // namespace
}  // namespace swkit
