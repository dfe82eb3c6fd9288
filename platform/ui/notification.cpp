/*
 * Maps notification kinds to their handler names and back, and delivers a notification to the
 * components of an object. Delivery walks the components, picks out those that are handlers and
 * passes each to a switch that selects the method and the payload member it takes. Names and kinds
 * are tied together only by position.
 */
#include "platform/ui/notification.hpp"

#include <iterator>

#include "platform/engine/scene_object.hpp"

namespace swkit {

namespace {
// The enum value is the index here, so both lists must keep the same order: Hover is 5, and entry
// 5 is "OnHover".
constexpr std::string_view kNames[] = {"OnClick",
                                       "OnDoubleClick",
                                       "OnInput",
                                       "OnScroll",
                                       "OnKey",
                                       "OnHover",
                                       "OnPress",
                                       "OnSelect",
                                       "OnDrag",
                                       "OnDragFinished",
                                       "OnDrop",
                                       "OnSubmit",
                                       "OnSliderChange",
                                       "OnScrollBarChange",
                                       "OnSelectionChange",
                                       "OnTooltip",
                                       "OnDragEnd",
                                       "OnDragOut",
                                       "OnDragOver",
                                       "OnDragStart"};
// Catches a missing or surplus name at compile time, but not two names in swapped places.
static_assert(std::size(kNames) == static_cast<size_t>(UINotificationKind::Count),
              "one name per notification");
}  // namespace

std::string_view notificationName(UINotificationKind k) {
  auto i = static_cast<size_t>(k);
  // Count, or a larger value cast to the enum, gives an empty name instead of a read past the
  // table.
  return i < std::size(kNames) ? kNames[i] : std::string_view();
}

std::optional<UINotificationKind> notificationFromName(std::string_view name) {
  // The match is exact, including case: "OnClick" is found, "onclick" gives nullopt.
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (kNames[i] == name) return static_cast<UINotificationKind>(i);
  return std::nullopt;
}

void dispatch(UINotificationHandler& h, const UINotification& n) {
  // There is no default, so a compiler that warns about unhandled enum values points here when a
  // kind is added.
  switch (n.kind) {
    case UINotificationKind::Click:
      h.onClick();
      break;
    case UINotificationKind::DoubleClick:
      h.onDoubleClick();
      break;
    case UINotificationKind::Input:
      // The text is passed as a view, so a handler that wants to keep it must copy it.
      h.onInput(n.text);
      break;
    case UINotificationKind::Scroll:
      h.onScroll(n.scroll);
      break;
    case UINotificationKind::Key:
      h.onKey(n.key);
      break;
    case UINotificationKind::Hover:
      h.onHover(n.flag);
      break;
    case UINotificationKind::Press:
      h.onPress(n.flag);
      break;
    case UINotificationKind::Select:
      h.onSelect(n.flag);
      break;
    case UINotificationKind::Drag:
      h.onDrag(n.delta);
      break;
    case UINotificationKind::DragFinished:
      h.onDragFinished();
      break;
    case UINotificationKind::Drop:
      h.onDrop(n.object);
      // The object may be null, its default in UINotification, and is passed on unchecked.
      break;
    case UINotificationKind::Submit:
      h.onSubmit();
      break;
    case UINotificationKind::SliderChange:
      h.onSliderChange();
      break;
    case UINotificationKind::ScrollBarChange:
      h.onScrollBarChange();
      break;
    case UINotificationKind::SelectionChange:
      h.onSelectionChange();
      break;
    case UINotificationKind::Tooltip:
      h.onTooltip(n.flag);
      break;
    case UINotificationKind::DragEnd:
      h.onDragEnd();
      break;
    case UINotificationKind::DragOut:
      h.onDragOut(n.object);
      break;
    case UINotificationKind::DragOver:
      h.onDragOver(n.object);
      break;
    case UINotificationKind::DragStart:
      h.onDragStart();
      break;
    case UINotificationKind::Count:
      break;
  }
}

void notify(SceneObject& target, const UINotification& n) {
  // Tells whether the object still exists after a handler has run. The loop condition tests it
  // before touching target, which would be a dangling reference once the object is destroyed.
  Ref<SceneObject> self(&target);
  if (target.destroying() || !target.active()) return;
  // By index: a handler may add or remove components, or destroy the object.
  for (size_t i = 0; self && i < target.components().size(); ++i) {
    // The list is read afresh on each turn, so a component that a handler appends is reached in
    // this same pass.
    Component* c = target.components()[i];
    if (c->destroying()) continue;
    // A cast across to a second base class: it gives null for a component that does not derive
    // from the handler class, and that component is passed over.
    if (auto* h = dynamic_cast<UINotificationHandler*>(c)) dispatch(*h, n);
  }
}

}  // namespace swkit
