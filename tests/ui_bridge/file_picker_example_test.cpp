/*
 * Exercises a component that opens file dialogs from three GUI buttons and shows the pick as a
 * label that holds, then fades. The first test runs the whole path through scripted input:
 * selection mode, button click, then the dialog's answer. The timing and allocation tests call the
 * pick methods directly, so the message starts without a dialog, and steer time through the frame
 * lengths given to step. Results are read back from the component, the GUI's draw list and the
 * engine's routine count.
 */
#include <gtest/gtest.h>

#include "platform/engine/gui.hpp"
#include "platform/filebrowser/file_browser.hpp"
#include "tests/components/sample_scene.hpp"
#include "tests/support/alloc_counter.hpp"
#include "ui_bridge/file_picker_example.hpp"

using namespace swkit;
using namespace swkit::test;

namespace {
constexpr const char* kPicker =
    R"({"objects":[{"name":"Picker","components":[{"type":"FilePickerExample"}]}]})";

// The three inputs sit on consecutive frames because the selection mode has to be set before the
// click, and the click has to open the dialog before it can be answered. `answer` is pasted in as
// raw JSON, so a plain word such as cancel must bring its own quotes.
std::string pickerScene(bool multiple, const char* button, const char* answer) {
  return std::string(
             R"({"objects":[{"name":"Picker","components":[{"type":"FilePickerExample"}]}],"input":[)") +
         R"({"frame":1,"fileBrowser":{"allowMultipleSelection":)" + (multiple ? "true" : "false") + "}}," +
         R"({"frame":2,"guiButton":")" + button + R"("},{"frame":3,"fileBrowser":)" + answer + "}]}";
}
}  // namespace

TEST(FilePickerExample, ButtonsOpenTheDialogAndThePickBecomesTheMessage) {
  struct Case {
    bool multiple;
    const char* button;
    FileWindowKind window;
    const char* answer;
    const char* message;
  } cases[] = {
      {false, "Open", FileWindowKind::OpenFile, R"({"choose":"/sdcard/docs/report.txt"})",
       "You selected file: report.txt"},
      {true, "Open", FileWindowKind::OpenFiles, R"({"choose":["/sdcard/a.txt","/tmp/b.txt"]})",
       "You selected these files:\na.txt\nb.txt\n"},
      {false, "Save", FileWindowKind::SaveFile, R"({"choose":"/sdcard/out/save1.dat"})",
       "You're saving file: save1.dat"},
      {true, "Open Folder", FileWindowKind::OpenFolder, R"({"choose":"/sdcard/music/rock"})",
       "You selected folder: /sdcard/music/rock"},
      {false, "Open", FileWindowKind::OpenFile, R"("cancel")", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.multiple ? " (multiple)" : ""));
    SampleScene s(pickerScene(c.multiple, c.button, c.answer));
    s.step(2);
    FileBrowser& dialog = FileBrowser::instance(s.engine);
    EXPECT_EQ(dialog.openWindow(), c.window);
    EXPECT_EQ(dialog.showFiles(), c.window == FileWindowKind::OpenFolder);
    s.step();
    EXPECT_EQ(s.component<FilePickerExample>("Picker")->currentMessage(), c.message);
    // The cancelled case searches for a label with empty text, so the label has to be drawn even
    // when there is no message.
    const GuiDraw* label = Gui::of(s.engine).find(GuiDraw::Kind::Label, c.message);
    ASSERT_NE(label, nullptr) << "the message is drawn in the same frame";
    EXPECT_EQ(label->rect, (Rect{100, 275, 500, 1000}));
  }
}

TEST(FilePickerExample, DrawsThreeButtonsAndTheMessageAtItsOpacity) {
  SampleScene s(kPicker);
  s.step();
  auto drawn = Gui::of(s.engine).drawn();
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[0].text, "Open");
  EXPECT_EQ(drawn[0].rect, (Rect{100, 50, 95, 35}));
  EXPECT_EQ(drawn[1].text, "Save");
  EXPECT_EQ(drawn[1].rect, (Rect{100, 125, 95, 35}));
  EXPECT_EQ(drawn[2].text, "Open Folder");
  EXPECT_EQ(drawn[2].rect, (Rect{100, 200, 95, 35}));
  EXPECT_EQ(drawn[3].kind, GuiDraw::Kind::Label);

  auto* picker = s.component<FilePickerExample>("Picker");
  picker->OpenFile("/x/y.png");
  s.step(1, 6.0f);  // past the 5 s hold: the fade has begun
  s.step(1, 1.0f);
  const float alpha = picker->currentAlpha();
  EXPECT_LT(alpha, 1.0f);
  const GuiDraw& label = Gui::of(s.engine).drawn()[3];
  EXPECT_EQ(label.color, (Color{1, 1, 1, alpha}));
  EXPECT_EQ(Gui::of(s.engine).color, Color::white()) << "the GUI colour is opaque again after the label";
}

TEST(FilePickerExample, MessageHoldsFiveSecondsThenFadesOverFour) {
  const float dt = 0.05f;
  SampleScene s(kPicker);
  auto* picker = s.component<FilePickerExample>("Picker");
  s.step();
  const float t0 = s.engine.time.elapsed;
  picker->OpenFile("/docs/a.txt");
  // Steps until the clock is within half a frame of t0 + t. Summed float time is inexact, and
  // without the dt / 2 margin a sum just short of the target would cost one extra frame.
  auto at = [&](float t) {
    while (s.engine.time.elapsed + dt / 2 < t0 + t) s.step(1, dt);
  };
  at(4.9f);
  EXPECT_EQ(picker->currentAlpha(), 1.0f);
  at(7.0f);
  // Two of the four fade seconds have passed, so (7 - 5) / 4 leaves half the opacity. One 0.05 s
  // frame changes it by 0.0125, so the tolerance covers about two frames.
  EXPECT_NEAR(picker->currentAlpha(), 0.5f, 0.03f);
  EXPECT_EQ(picker->currentMessage(), "You selected file: a.txt");
  at(9.1f);
  EXPECT_EQ(picker->currentMessage(), "");
  EXPECT_LE(picker->currentAlpha(), 0.0f);
  EXPECT_EQ(s.engine.routineCount(), 0u);
}

TEST(FilePickerExample, ANewPickRestartsTheFullDisplayTime) {
  const float dt = 0.05f;
  SampleScene s(kPicker);
  auto* picker = s.component<FilePickerExample>("Picker");
  s.step();
  const float t0 = s.engine.time.elapsed;
  auto at = [&](float t) {
    while (s.engine.time.elapsed + dt / 2 < t0 + t) s.step(1, dt);
  };
  picker->OpenFile("/docs/a.txt");
  at(3.0f);
  picker->SaveFile("/docs/b.txt");
  // The second pick came at 3 s, so its hold ends at 8 s. Had the first pick's timer survived, the
  // fade would have begun at 5 s and the opacity would be well below 1 here.
  at(7.9f);
  EXPECT_EQ(picker->currentAlpha(), 1.0f) << "5 s from the second pick";
  EXPECT_EQ(picker->currentMessage(), "You're saving file: b.txt");
  EXPECT_EQ(s.engine.routineCount(), 1u) << "the first fade was stopped";
  at(8.5f);
  EXPECT_LT(picker->currentAlpha(), 1.0f);
}

TEST(FilePickerExample, SteadyGuiFramesAllocateNothing) {
  SampleScene s(kPicker);
  auto* picker = s.component<FilePickerExample>("Picker");
  s.step();
  // The text is too long for the in-place buffer of common std::string implementations, so copying
  // it while drawing would show up in the count.
  picker->OpenFolder("/sdcard/a/long/folder/name/for/the/message");
  s.step(5);
  {
    AllocationWindow w;
    s.step(30);  // holding
    EXPECT_EQ(w.count(), 0u);
  }
  s.step(1, 5.0f);
  {
    AllocationWindow w;
    s.step(30);  // fading
    EXPECT_EQ(w.count(), 0u);
  }
}
