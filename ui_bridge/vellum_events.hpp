#pragma once
// The event names the UI bridge sends to state machines. Every member of
// VellumStatewrightEventsEnum carries its event name as an annotation; designers' machines refer
// to these names, so they are part of the app's vocabulary.

#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "platform/engine/component.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

/// The annotation of an event member: the event name, set once by its constructor.
class StatewrightVellum_FsmEvent {
public:
  constexpr explicit StatewrightVellum_FsmEvent(std::string_view value) : value_(value) {}
  constexpr std::string_view Value() const { return value_; }

private:
  std::string_view value_;
};

enum class VellumStatewrightEventsEnum : int32_t {
  OnClickEvent = 0,
  OnDoubleClickEvent = 1,
  OnInputEvent = 2,
  OnScrollEvent = 3,
  OnKeyEvent = 4,
  OnHoverEnterEvent = 5,
  OnHoverExitEvent = 6,
  OnPressDownEvent = 7,
  OnPresReleasedEvent = 8,
  OnSelectDownEvent = 9,
  OnSelectReleasedEvent = 10,
  OnDragEvent = 11,
  OnDragFinishedEvent = 12,
  OnDropEvent = 13,
  OnSubmitEvent = 14,
  OnSliderChangeEvent = 15,
  OnScrollBarChangeEvent = 16,
  OnSelectionChangeEvent = 17,
  OnTooltipShowEvent = 18,
  OnTooltipHideEvent = 19,
  OnDragEnd = 20,
  OnDragOut = 21,
  OnDragOver = 22,
  OnDragStart = 23,
};

/// One annotated member of an enumeration: its value, its name and its annotation.
template <class E>
struct FsmEventMember {
  E value;
  std::string_view name;
  StatewrightVellum_FsmEvent annotation;
};

/// The annotations of an enumeration's members, for enumerations that carry them. Specialise with
/// `static constexpr FsmEventMember<E> members[]`.
template <class E>
struct FsmEventAnnotations;

template <class E>
concept AnnotatedFsmEvents = std::is_enum_v<E> && requires {
  FsmEventAnnotations<E>::members;
};

template <>
struct FsmEventAnnotations<VellumStatewrightEventsEnum> {
  using E = VellumStatewrightEventsEnum;
  using A = StatewrightVellum_FsmEvent;
  static constexpr FsmEventMember<E> members[] = {
      {E::OnClickEvent, "OnClickEvent", A("VELLUM / ON CLICK")},
      {E::OnDoubleClickEvent, "OnDoubleClickEvent", A("VELLUM / ON DOUBLE CLICK")},
      {E::OnInputEvent, "OnInputEvent", A("VELLUM / ON INPUT")},
      {E::OnScrollEvent, "OnScrollEvent", A("VELLUM / ON MOUSEWHEEL SCROLL")},
      {E::OnKeyEvent, "OnKeyEvent", A("VELLUM / ON KEY")},
      {E::OnHoverEnterEvent, "OnHoverEnterEvent", A("VELLUM / ON HOVER - HOVERING")},
      {E::OnHoverExitEvent, "OnHoverExitEvent", A("VELLUM / ON HOVER - EXIT")},
      {E::OnPressDownEvent, "OnPressDownEvent", A("VELLUM / ON PRESS - PRESSED")},
      {E::OnPresReleasedEvent, "OnPresReleasedEvent", A("VELLUM / ON PRESS - RELEASED")},
      {E::OnSelectDownEvent, "OnSelectDownEvent", A("VELLUM / ON SELECT - PRESSED")},
      {E::OnSelectReleasedEvent, "OnSelectReleasedEvent", A("VELLUM / ON SELECT - RELEASED")},
      {E::OnDragEvent, "OnDragEvent", A("VELLUM / ON DRAG")},
      {E::OnDragFinishedEvent, "OnDragFinishedEvent", A("VELLUM / ON DRAG FINISHED")},
      {E::OnDropEvent, "OnDropEvent", A("VELLUM / ON DROP")},
      {E::OnSubmitEvent, "OnSubmitEvent", A("VELLUM / ON SUBMIT")},
      {E::OnSliderChangeEvent, "OnSliderChangeEvent", A("VELLUM / ON SLIDER CHANGE")},
      {E::OnScrollBarChangeEvent, "OnScrollBarChangeEvent", A("VELLUM / ON SCROLLBAR CHANGE")},
      {E::OnSelectionChangeEvent, "OnSelectionChangeEvent", A("VELLUM / ON SELECTION CHANGE")},
      {E::OnTooltipShowEvent, "OnTooltipShowEvent", A("VELLUM / ON TOOLTIP - SHOW")},
      {E::OnTooltipHideEvent, "OnTooltipHideEvent", A("VELLUM / ON TOOLTIP - HIDE")},
      {E::OnDragEnd, "OnDragEnd", A("VELLUM / ON DRAG END")},
      {E::OnDragOut, "OnDragOut", A("VELLUM / ON DRAG OUT")},
      {E::OnDragOver, "OnDragOver", A("VELLUM / ON DRAG OVER")},
      {E::OnDragStart, "OnDragStart", A("VELLUM / ON DRAG START")},
  };
};

namespace detail {
template <class E>
constexpr const FsmEventMember<E>* findMember(E value) {
  for (const auto& m : FsmEventAnnotations<E>::members)
    if (m.value == value) return &m;
  return nullptr;
}
// One member per value, in value order: the table can be indexed by value.
constexpr bool inValueOrder() {
  int i = 0;
  for (const auto& m : FsmEventAnnotations<VellumStatewrightEventsEnum>::members)
    if (static_cast<int>(m.value) != i++) return false;
  return i == 24;
}
static_assert(inValueOrder(), "24 members, one row per value, in value order");
}  // namespace detail

/// The member name of a value ("OnClickEvent"), or empty for a value no member has.
constexpr std::string_view memberName(VellumStatewrightEventsEnum v) {
  const auto* m = detail::findMember(v);
  return m ? m->name : std::string_view();
}

/// Holds the annotation look-up; a component so that scenes can carry it as they always have.
class VellumStatewrightEvents final : public Behaviour {
public:
  static constexpr const char* kTypeName = "VellumStatewrightEvents";
  std::string_view typeName() const override { return kTypeName; }

  /// The event name annotated on the member of `value`; none when the value names no member or
  /// the enumeration carries no annotations.
  template <class E>
  requires std::is_enum_v<E>
  static constexpr std::optional<std::string_view> GetFsmEventEnumValue(E value) {
    if constexpr (AnnotatedFsmEvents<E>) {
      if (const auto* m = detail::findMember(value)) return m->annotation.Value();
    } else {
      (void)value;
    }
    return std::nullopt;
  }

  static void describe(Describe<VellumStatewrightEvents>& d);
};

}  // namespace swkit
