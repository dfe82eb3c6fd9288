/*
 * Checks that the GUI records what a component draws in each frame and that a scripted timeline
 * can press a button by its text. Panel draws in guiPass(), where button() returns true on the
 * frame that takes a press. The tests then compare the record and Panel's counters after each
 * step.
 */
#include <gtest/gtest.h>

#include "platform/engine/gui.hpp"
#include "tests/components/sample_scene.hpp"

using namespace swkit;
using namespace swkit::test;

namespace {
// Draws a tinted label and two buttons; counts the presses it sees.
class Panel final : public Behaviour {
public:
  static constexpr const char* kTypeName = "Panel";
  std::string_view typeName() const override { return kTypeName; }
  int okPresses = 0;
  int twinPresses = 0;
  void guiPass() override {
    Gui& gui = Gui::of(engine());
    gui.color = Color{1, 0, 0, 0.5f};
    gui.label(Rect{0, 0, 10, 10}, "Title");
    // The colour applies to later draws until it is changed, so it is set back before the buttons.
    gui.color = Color::white();
    if (gui.button(Rect{0, 20, 10, 10}, "OK")) ++okPresses;
    if (gui.button(Rect{0, 40, 10, 10}, "Twin")) ++twinPresses;
    // Same text as the button above. Adding 100 instead of 1 tells the two apart: a total of 1
    // means only the first was pressed, 101 would mean both.
    if (gui.button(Rect{0, 60, 10, 10}, "Twin")) twinPresses += 100;
  }
};
}  // namespace

TEST(Gui, RecordsWhatEachFrameDraws) {
  Engine e;
  e.createObject("UI")->addComponent<Panel>();
  e.step(0.1f);
  auto drawn = Gui::of(e).drawn();
  ASSERT_EQ(drawn.size(), 4u);
  EXPECT_EQ(drawn[0].kind, GuiDraw::Kind::Label);
  EXPECT_EQ(drawn[0].text, "Title");
  EXPECT_EQ(drawn[0].color, (Color{1, 0, 0, 0.5f}));
  EXPECT_EQ(drawn[1].kind, GuiDraw::Kind::Button);
  EXPECT_EQ(drawn[1].rect, (Rect{0, 20, 10, 10}));
  EXPECT_EQ(drawn[1].color, Color::white());
  e.step(0.1f);
  EXPECT_EQ(Gui::of(e).drawn().size(), 4u) << "each frame starts a new record";
}

TEST(Gui, TimelinePressesAButtonByItsTextForOneFrame) {
  // Frame 1 has no input, frame 2 presses one button, and frame 3 names two texts in a list, one
  // of which is never drawn.
  SampleScene s(R"({"objects":[{"name":"UI"}],
                    "input":[{"frame":2,"guiButton":"OK"},{"frame":3,"guiButton":["Twin","Nope"]}]})");
  auto* panel = s.object("UI")->addComponent<Panel>();
  s.step();
  EXPECT_EQ(panel->okPresses, 0);
  s.step();
  EXPECT_EQ(panel->okPresses, 1);
  EXPECT_TRUE(Gui::of(s.engine).find(GuiDraw::Kind::Button, "OK")->pressed);
  s.step();
  EXPECT_EQ(panel->okPresses, 1) << "a press lasts one frame";
  EXPECT_EQ(panel->twinPresses, 1) << "the first button with the text takes the press";
  EXPECT_TRUE(s.logged("GUI: no button \"Nope\" was drawn to take the press"));
}

TEST(Gui, TimelineKeyErrors) {
  // A number, an empty list, a list with a non-string entry and an object must each fail while the
  // scene loads, before any step.
  for (const char* v : {"12", "[]", "[\"OK\", 3]", "{}"}) {
    SCOPED_TRACE(v);
    EXPECT_THROW(SampleScene(std::string(R"({"input":[{"frame":1,"guiButton":)") + v + "}]}"), LoadError);
  }
}
