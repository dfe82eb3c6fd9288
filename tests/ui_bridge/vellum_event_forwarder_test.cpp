// Widget notifications become machine events, with their payloads stored first.

#include <functional>

#include <gtest/gtest.h>

#include "platform/ui/notification.hpp"
#include "tests/ui_bridge/ui_scene.hpp"
#include "ui_bridge/vellum_event_forwarder.hpp"

namespace swkit {
namespace {

using test::UiScene;

/// A forwarder on "Button" with a machine beside it, a slider when asked, and the input entries.
std::string forwarderScene(const std::string& input, bool debug = false, bool slider = true) {
  // The pieces are pasted together as JSON text. The input argument lands between the array's
  // brackets, so a caller passes whole entries with commas between them, and an empty string gives
  // an empty array. The slider piece brings its own trailing comma, so leaving it out still gives
  // a valid component list.
  return R"({ "objects": [
    { "name": "Button", "components": [
        { "type": "VellumEventForwarder", "debug": )" +
         std::string(debug ? "true" : "false") + R"( },
        )" +
         (slider ? R"({ "type": "UISlider", "value": 0.25 },)" : "") + R"(
        { "type": "StateMachine", "name": "Menu", "states": [ { "name": "Idle" } ] } ] },
    { "name": "Card" } ],
    "input": [ )" +
         input + " ] }";
}

struct Case {
  // The loop below edits this as text, so it must open with a brace at its very first character.
  const char* ui;     // the "ui" entry of frame 2
  const char* event;  // the event the machine gets
  // Null where there is no payload to check. Calling an empty std::function throws, so the loop
  // tests it first.
  std::function<void(const EventData&)> payload;
};

TEST(VellumEventForwarder, EachNotificationSendsItsEventAfterItsPayload) {
  const Case cases[] = {
      {R"({ "notify": "OnClick" })", "VELLUM / ON CLICK", nullptr},
      {R"({ "notify": "OnDoubleClick" })", "VELLUM / ON DOUBLE CLICK", nullptr},
      {R"({ "notify": "OnInput", "text": "hello" })", "VELLUM / ON INPUT",
       [](const EventData& d) { EXPECT_EQ(d.stringData, "hello"); }},
      {R"({ "notify": "OnScroll", "delta": -1.5 })", "VELLUM / ON MOUSEWHEEL SCROLL",
       [](const EventData& d) { EXPECT_FLOAT_EQ(d.floatData, -1.5f); }},
      {R"({ "notify": "OnKey", "key": "Return" })", "VELLUM / ON KEY",
       [](const EventData& d) { EXPECT_EQ(d.stringData, "Return"); }},  // the key's name, not its number
      {R"({ "notify": "OnHover", "flag": true })", "VELLUM / ON HOVER - HOVERING", nullptr},
      {R"({ "notify": "OnHover", "flag": false })", "VELLUM / ON HOVER - EXIT", nullptr},
      {R"({ "notify": "OnSelect", "flag": true })", "VELLUM / ON SELECT - PRESSED", nullptr},
      {R"({ "notify": "OnSelect", "flag": false })", "VELLUM / ON SELECT - RELEASED", nullptr},
      {R"({ "notify": "OnDrag", "delta": [3, -2] })", "VELLUM / ON DRAG",
       [](const EventData& d) { EXPECT_EQ(d.vector3Data, Vector3(3, -2, 0)); }},
      {R"({ "notify": "OnDragFinished" })", "VELLUM / ON DRAG FINISHED", nullptr},
      {R"({ "notify": "OnDrop", "object": "Card" })", "VELLUM / ON DROP",
       [](const EventData& d) { EXPECT_EQ(d.gameObjectData->name(), "Card"); }},
      {R"({ "notify": "OnSubmit" })", "VELLUM / ON SUBMIT", nullptr},
      {R"({ "notify": "OnSliderChange", "value": 0.75 })", "VELLUM / ON SLIDER CHANGE",
       [](const EventData& d) { EXPECT_FLOAT_EQ(d.floatData, 0.75f); }},
      {R"({ "notify": "OnScrollBarChange" })", "VELLUM / ON SCROLLBAR CHANGE", nullptr},
      {R"({ "notify": "OnSelectionChange" })", "VELLUM / ON SELECTION CHANGE", nullptr},
      {R"({ "notify": "OnTooltip", "flag": true })", "VELLUM / ON TOOLTIP - SHOW", nullptr},
      {R"({ "notify": "OnTooltip", "flag": false })", "VELLUM / ON TOOLTIP - HIDE", nullptr},
      {R"({ "notify": "OnDragEnd" })", "VELLUM / ON DRAG END", nullptr},
      {R"({ "notify": "OnDragOut", "object": "Card" })", "VELLUM / ON DRAG OUT",
       [](const EventData& d) { EXPECT_EQ(d.gameObjectData->name(), "Card"); }},
      {R"({ "notify": "OnDragOver", "object": "Card" })", "VELLUM / ON DRAG OVER",
       [](const EventData& d) { EXPECT_EQ(d.gameObjectData->name(), "Card"); }},
      {R"({ "notify": "OnDragStart" })", "VELLUM / ON DRAG START", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ui);
    // The target goes in at index 1, just behind the opening brace: { "notify": "OnClick" }
    // becomes { "to": "Button", "notify": "OnClick" }.
    std::string ui = std::string(c.ui).insert(1, R"( "to": "Button",)");
    // A new scene for each case keeps the events of one case out of the list compared in the next.
    UiScene s(forwarderScene(R"({ "frame": 2, "ui": )" + ui + " }"));
    s.step(2);
    // The whole list is compared, so an extra event fails as well as a missing one. ASSERT leaves
    // the test at the first mismatch, before a payload check that may dereference gameObjectData.
    ASSERT_EQ(s.events, std::vector<std::string>{c.event});
    if (c.payload) c.payload(Runtime::of(s.engine).eventData);
  }
}

TEST(VellumEventForwarder, PressThenReleaseSendsBothInOrder) {
  UiScene s(forwarderScene(R"({ "frame": 2, "ui": { "to": "Button", "notify": "OnPress", "flag": true } },
                              { "frame": 3, "ui": { "to": "Button", "notify": "OnPress", "flag": false } })"));
  // Three frames run in one call, with the press in frame 2 and the release in frame 3. The list
  // is read only afterwards, so its order is what shows which event went first.
  s.step(3);
  EXPECT_EQ(s.events,
            (std::vector<std::string>{"VELLUM / ON PRESS - PRESSED", "VELLUM / ON PRESS - RELEASED"}));
}

TEST(VellumEventForwarder, SliderChangeWithoutSliderKeepsTheFloatAndStillForwards) {
  UiScene s(forwarderScene(R"({ "frame": 2, "ui": { "to": "Button", "notify": "OnSliderChange" } })", false,
                           false));
  // The 42 is a marker put in before the notification of frame 2. With no slider on the object and
  // no value in the entry, finding 42 afterwards shows that nothing was written over it.
  Runtime::of(s.engine).eventData.floatData = 42;
  s.step(2);
  EXPECT_FLOAT_EQ(Runtime::of(s.engine).eventData.floatData, 42);
  EXPECT_EQ(s.events, std::vector<std::string>{"VELLUM / ON SLIDER CHANGE"});
}

TEST(VellumEventForwarder, DebugLogsMemberObjectAndMachine) {
  UiScene s(forwarderScene(R"({ "frame": 2, "ui": { "to": "Button", "notify": "OnClick" } })", true));
  s.step(2);
  // The text names the enum member, the object and the machine, not the event string the machine
  // gets.
  EXPECT_EQ(s.logCount("Vellum Event Forwarder - Sending OnClickEvent to Button > Menu"), 1u);
}

TEST(VellumEventForwarder, TargetOnAnotherObject) {
  // The button has no machine of its own here. The targetFSM entry gives the name of the object,
  // Screen, while the machine on it is called Flow.
  UiScene s(R"({ "objects": [
    { "name": "Button", "components": [ { "type": "VellumEventForwarder", "targetFSM": "Screen" } ] },
    { "name": "Screen", "components": [
        { "type": "StateMachine", "name": "Flow", "states": [
            { "name": "Idle", "transitions": { "VELLUM / ON CLICK": "Clicked" } }, { "name": "Clicked" } ] } ] } ],
    "input": [ { "frame": 2, "ui": { "to": "Button", "notify": "OnClick" } } ] })");
  s.step(2);
  // The click event is the only way out of Idle, so reaching Clicked proves that the event arrived
  // at this machine.
  EXPECT_EQ(s.state("Screen"), "Clicked");
}

TEST(VellumEventForwarder, WithoutMachineWarnsOnEachEnablingAndStaysDisabled) {
  UiScene s(R"({ "objects": [ { "name": "Lonely", "components": [ { "type": "VellumEventForwarder" } ] } ],
    "input": [ { "frame": 2, "ui": { "to": "Lonely", "notify": "OnDrag", "delta": [1, 2] } } ] })");
  const char* warning = "No FSM Target assigned. VellumEventForwarder is now disabled";
  auto& f = s.component<VellumEventForwarder>("Lonely");
  // No frame has run yet: the forwarder already looked for a machine, warned and switched itself
  // off while the scene was set up.
  EXPECT_FALSE(f.enabled());
  EXPECT_EQ(s.logCount(warning), 1u);
  s.step(2);
  // The payload is stored before the forward, which then does nothing.
  EXPECT_EQ(Runtime::of(s.engine).eventData.vector3Data, Vector3(1, 2, 0));
  EXPECT_TRUE(s.events.empty());
  // Enabling repeats the search, which fails again. The forwarder is off once more by the time
  // this call returns, and the second warning is logged without a frame in between.
  f.setEnabled(true);
  EXPECT_FALSE(f.enabled());
  EXPECT_EQ(s.logCount(warning), 2u);
}

TEST(VellumEventForwarder, DestroyedTargetMachineForwardsNothing) {
  UiScene s(forwarderScene(R"({ "frame": 3, "ui": { "to": "Button", "notify": "OnClick" } })", true));
  s.step(1);
  // Destroyed after frame 1, while the click comes in frame 3, so the forwarder had a machine at
  // first and has lost it when the notification arrives.
  s.engine.destroy(&s.machine("Button"));
  s.step(2);
  EXPECT_TRUE(s.events.empty());
  // Debug is on in this scene, so a forward would have left this line in the log; a count of zero
  // means it stopped before that point.
  EXPECT_EQ(s.logCount("Vellum Event Forwarder - Sending OnClickEvent to Button > Menu"), 0u);
  // Enabling again takes no other machine: there is none.
  auto& f = s.component<VellumEventForwarder>("Button");
  // Switched off first, so that the next call is a real change from off to on.
  f.setEnabled(false);
  f.setEnabled(true);
  EXPECT_FALSE(f.enabled());
}

TEST(VellumEventForwarder, UndefinedMemberSendsNothing) {
  UiScene s(forwarderScene("", true));
  s.step(1);
  // The member is called directly because no notification leads to a value outside the enum's
  // named ones; the scene's input is empty.
  s.component<VellumEventForwarder>("Button").ForwardVellumEvent(
      static_cast<VellumStatewrightEventsEnum>(77));
  EXPECT_TRUE(s.events.empty());
}

}  // namespace
}  // namespace swkit
