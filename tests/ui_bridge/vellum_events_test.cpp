// The event names of the UI bridge: the designers' vocabulary, value by value.

#include <gtest/gtest.h>

#include "platform/deformer/plico_enums.hpp"
#include "ui_bridge/vellum_events.hpp"

namespace swkit {
namespace {

using E = VellumStatewrightEventsEnum;

// The value is a plain int, so the table fixes the numbers independently of the enumeration:
// reordering its members fails the test.
struct Row {
  int value;
  std::string_view member;
  std::string_view event;
};

// Machines use these event texts as transition keys, so a changed text would cut off the scenes
// that listen for it. Spelling counts in the member column too: the last four names have no
// "Event" at the end.
constexpr Row kRows[] = {
    {0, "OnClickEvent", "VELLUM / ON CLICK"},
    {1, "OnDoubleClickEvent", "VELLUM / ON DOUBLE CLICK"},
    {2, "OnInputEvent", "VELLUM / ON INPUT"},
    {3, "OnScrollEvent", "VELLUM / ON MOUSEWHEEL SCROLL"},
    {4, "OnKeyEvent", "VELLUM / ON KEY"},
    {5, "OnHoverEnterEvent", "VELLUM / ON HOVER - HOVERING"},
    {6, "OnHoverExitEvent", "VELLUM / ON HOVER - EXIT"},
    {7, "OnPressDownEvent", "VELLUM / ON PRESS - PRESSED"},
    {8, "OnPresReleasedEvent", "VELLUM / ON PRESS - RELEASED"},
    {9, "OnSelectDownEvent", "VELLUM / ON SELECT - PRESSED"},
    {10, "OnSelectReleasedEvent", "VELLUM / ON SELECT - RELEASED"},
    {11, "OnDragEvent", "VELLUM / ON DRAG"},
    {12, "OnDragFinishedEvent", "VELLUM / ON DRAG FINISHED"},
    {13, "OnDropEvent", "VELLUM / ON DROP"},
    {14, "OnSubmitEvent", "VELLUM / ON SUBMIT"},
    {15, "OnSliderChangeEvent", "VELLUM / ON SLIDER CHANGE"},
    {16, "OnScrollBarChangeEvent", "VELLUM / ON SCROLLBAR CHANGE"},
    {17, "OnSelectionChangeEvent", "VELLUM / ON SELECTION CHANGE"},
    {18, "OnTooltipShowEvent", "VELLUM / ON TOOLTIP - SHOW"},
    {19, "OnTooltipHideEvent", "VELLUM / ON TOOLTIP - HIDE"},
    {20, "OnDragEnd", "VELLUM / ON DRAG END"},
    {21, "OnDragOut", "VELLUM / ON DRAG OUT"},
    {22, "OnDragOver", "VELLUM / ON DRAG OVER"},
    {23, "OnDragStart", "VELLUM / ON DRAG START"},
};

TEST(VellumEvents, EveryMemberCarriesItsEventName) {
  // A row dropped from the table stops the build. A new member needs a new row, this count raised,
  // and another value in place of 24 in the test below.
  static_assert(std::size(kRows) == 24);
  static_assert(sizeof(E) == 4, "32-bit values");
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.member);
    E v = static_cast<E>(r.value);
    EXPECT_EQ(memberName(v), r.member);
    auto name = VellumStatewrightEvents::GetFsmEventEnumValue(v);
    // Ends the test before the next line would read an empty optional.
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(*name, r.event);
  }
  // The member names as code spells them.
  EXPECT_EQ(static_cast<int>(E::OnPresReleasedEvent), 8);
  EXPECT_EQ(static_cast<int>(E::OnDragStart), 23);
}

TEST(VellumEvents, NoAnnotationGivesNone) {
  // An enumeration whose members carry no annotation.
  EXPECT_FALSE(VellumStatewrightEvents::GetFsmEventEnumValue(PlicoAxis::Y).has_value());
  // A value that names no member.
  EXPECT_FALSE(VellumStatewrightEvents::GetFsmEventEnumValue(static_cast<E>(24)).has_value());
  // With 24 above, this covers the values just outside both ends of the range.
  EXPECT_FALSE(VellumStatewrightEvents::GetFsmEventEnumValue(static_cast<E>(-1)).has_value());
  // For an unknown value memberName gives an empty text, where the event lookup gives an empty
  // optional.
  EXPECT_EQ(memberName(static_cast<E>(99)), "");
}

}  // namespace
}  // namespace swkit
