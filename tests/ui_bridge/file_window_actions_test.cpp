/*
 * Runs the open and save dialog actions inside a small state machine and reads the outcome from
 * the state it ends in. Each scene starts in "Pick", where the action opens the dialog and waits;
 * a scripted answer then fills the path and name variables and sends PICKED, or closes the dialog
 * and sends CLOSED. The dialog belongs to the engine and outlives a single activation, so its
 * subscriber count is checked too. The last test covers the declared parameters and the helper
 * that cuts a name out of a path.
 */
#include <gtest/gtest.h>

#include "platform/filebrowser/file_browser.hpp"
#include "tests/components/sample_scene.hpp"
#include "tests/support/alloc_counter.hpp"
#include "ui_bridge/file_window_action.hpp"

using namespace swkit;
using namespace swkit::test;

namespace {
// Machine "M" on "O": state "Pick" runs `action` (OpenFileWindow or SaveFileWindow) with `events`;
// "AGAIN" from anywhere goes back to "Pick".
std::string windowScene(const char* action, const char* events, const char* input = "[]") {
  // `events` is spliced in right after the fileName value, so it must begin with a comma or be
  // empty. `input` has to be a complete JSON array. Both transitions are declared even when
  // `events` leaves one of the events out, so a missing event shows as the machine staying in
  // "Pick".
  return std::string(
             R"({"objects":[{"name":"O","components":[{"type":"StateMachine","name":"M","start":"Pick",
    "variables":{"path":{"string":""},"name":{"string":""}},
    "globalTransitions":{"AGAIN":"Pick"},
    "states":[
      {"name":"Pick","actions":[{"type":")") +
         action + R"(","file":{"var":"path"},"fileName":{"var":"name"})" + events +
         R"(}],"transitions":{"PICKED":"Picked","CLOSED":"Closed"}},
      {"name":"Picked"},{"name":"Closed"}]}]}],"input":)" +
         input + "}";
}
constexpr const char* kBothEvents = R"(,"fileSelectedEvent":"PICKED","windowClosedEvent":"CLOSED")";

// `name` must be one of the two variables that windowScene declares, since the lookup result is
// dereferenced directly.
std::string var(SampleScene& s, const char* name) {
  return s.machine("O")->variables.find(name)->get<std::string>();
}
}  // namespace

TEST(FileWindowActions, AChosenFileFillsTheVariablesAndSendsTheEvent) {
  struct Case {
    const char* action;
    FileWindowKind window;
    const char* path;
    const char* name;
  } cases[] = {
      {"OpenFileWindow", FileWindowKind::OpenFile, "/sdcard/docs/report.txt", "report.txt"},
      {"OpenFileWindow", FileWindowKind::OpenFile, "report.txt", "report.txt"},
      {"SaveFileWindow", FileWindowKind::SaveFile, "/sdcard/saves/slot1.sav", "slot1.sav"},
      {"SaveFileWindow", FileWindowKind::SaveFile, "/sdcard/saves/", ""},
  };
  // The name is what follows the last slash. A path without a slash is its own name, and one that
  // ends in a slash gives an empty name, yet still counts as a pick and sends the event.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + c.path);
    SampleScene s(
        windowScene(c.action, kBothEvents,
                    (std::string(R"([{"frame":3,"fileBrowser":{"choose":")") + c.path + R"("}}])").c_str()));
    // The answer is scripted for frame 3, so after two frames the dialog is still open and the
    // variables are untouched.
    s.step(2);
    EXPECT_EQ(FileBrowser::instance(s.engine).openWindow(), c.window);
    EXPECT_EQ(s.machine("O")->activeStateName(), "Pick") << "the action waits for the dialog";
    s.step();
    EXPECT_EQ(var(s, "path"), c.path);
    EXPECT_EQ(var(s, "name"), c.name);
    EXPECT_EQ(s.machine("O")->activeStateName(), "Picked");
  }
}

TEST(FileWindowActions, TheCloseEventFollowsTheDialogClosing) {
  for (const char* answer : {R"("cancel")", R"("close")"}) {
    SCOPED_TRACE(answer);
    SampleScene s(windowScene("OpenFileWindow", kBothEvents,
                              (std::string(R"([{"frame":2,"fileBrowser":)") + answer + "}]").c_str()));
    // The answer arrives on frame 2 and the transition happens within that same frame. The path
    // stays empty because nothing was chosen.
    s.step(2);
    EXPECT_EQ(s.machine("O")->activeStateName(), "Closed");
    EXPECT_EQ(var(s, "path"), "");
  }
}

TEST(FileWindowActions, WithoutACloseEventTheActionKeepsWaiting) {
  SampleScene s(windowScene("OpenFileWindow", R"(,"fileSelectedEvent":"PICKED")",
                            R"([{"frame":2,"fileBrowser":"cancel"}])"));
  s.step(4);
  EXPECT_EQ(s.machine("O")->activeStateName(), "Pick");
  // The subscription ends with the dialog, although the action itself is still running. If it
  // stayed, a later dialog opened by something else could reach this action.
  EXPECT_EQ(FileBrowser::instance(s.engine).subscriberCount(), 0u);
  AllocationWindow w;
  s.step(10);
  EXPECT_EQ(w.count(), 0u) << "waiting frames allocate nothing";
}

TEST(FileWindowActions, ReenteringAfterACloseWaitsForTheNewWindow) {
  SampleScene s(windowScene("OpenFileWindow", kBothEvents,
                            R"([{"frame":2,"fileBrowser":"cancel"},
                                {"frame":3,"event":{"to":"O","name":"AGAIN"}},
                                {"frame":6,"fileBrowser":{"choose":"/b/second.txt"}}])"));
  s.step(2);
  ASSERT_EQ(s.machine("O")->activeStateName(), "Closed");
  // Frame 3 sends AGAIN, which enters "Pick" a second time and opens a new dialog; frame 4 gives a
  // remembered close the chance to fire. A closed flag left over from the first activation would
  // send the machine to "Closed" here.
  s.step(2);
  EXPECT_EQ(s.machine("O")->activeStateName(), "Pick") << "the earlier close does not end the new activation";
  EXPECT_TRUE(FileBrowser::instance(s.engine).isOpen());
  EXPECT_EQ(FileBrowser::instance(s.engine).subscriberCount(), 1u)
      << "one subscription per action, however often";
  s.step(2);
  EXPECT_EQ(s.machine("O")->activeStateName(), "Picked");
  EXPECT_EQ(var(s, "name"), "second.txt");
}

TEST(FileWindowActions, AnAnswerAfterTheMachineIsGoneIsHarmless) {
  SampleScene s(
      windowScene("SaveFileWindow", kBothEvents, R"([{"frame":3,"fileBrowser":{"choose":"/x.sav"}}])"));
  s.step(2);
  // The dialog is open at this point and its answer is due on the next frame. Destroying the owner
  // has to drop the subscription, or the answer would call into an action that no longer exists.
  s.engine.destroyImmediate(s.object("O"));
  s.step(2);
  EXPECT_FALSE(FileBrowser::instance(s.engine).isOpen());
  EXPECT_EQ(FileBrowser::instance(s.engine).subscriberCount(), 0u);
}

TEST(FileWindowActions, Declarations) {
  for (const char* name : {"OpenFileWindow", "SaveFileWindow"}) {
    SCOPED_TRACE(name);
    const TypeInfo* t = builtinCatalog().find(name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->category, "FilePicker");
    EXPECT_EQ(t->description, std::string(name) == "OpenFileWindow" ? "Launch the Open File Window"
                                                                    : "Launch the Save File Window");
    std::vector<std::pair<std::string, std::string>> params;
    for (const FieldDesc& f : t->fields)
      if (!f.hidden) params.emplace_back(f.name, f.tooltip);
    EXPECT_EQ(params, (std::vector<std::pair<std::string, std::string>>{
                          {"file", "The Selected file"},
                          {"fileName", "The Selected fileName"},
                          {"fileSelectedEvent", "Event sent when file is selected"},
                          {"windowClosedEvent", "Event sent when File Window is closed"}}));
    EXPECT_TRUE(t->fields[0].required);
    EXPECT_EQ(t->fields[1].hint, "variable");
  }
  EXPECT_EQ(afterLast("a\\b\\c.txt", u'\\'), "c.txt");
  // The separator takes two bytes in UTF-8, and both must be skipped for the result to be just
  // "b". The literal is split because b is a hex digit and would otherwise be read as part of the
  // \xA7 escape.
  EXPECT_EQ(afterLast("a\xC2\xA7"
                      "b",
                      u'\u00A7'),
            "b")
      << "a separator beyond ASCII";
}
