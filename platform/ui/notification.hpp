#pragma once
// Widget notifications: what the user did to a widget, delivered to the components of its object.
// A component hears them by deriving from UINotificationHandler (after its component base) and
// overriding the handlers it cares about.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/engine/fwd.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/math.hpp"

namespace swkit {

enum class UINotificationKind : uint8_t {
  Click,
  DoubleClick,
  Input,
  Scroll,
  Key,
  Hover,
  Press,
  Select,
  Drag,
  DragFinished,
  Drop,
  Submit,
  SliderChange,
  ScrollBarChange,
  SelectionChange,
  Tooltip,
  DragEnd,
  DragOut,
  DragOver,
  DragStart,
  Count
};

/// The handler name of a kind ("OnClick", "OnPress"...), as timelines and listings spell it.
std::string_view notificationName(UINotificationKind k);
std::optional<UINotificationKind> notificationFromName(std::string_view name);

/// One notification and its payload; only the member its kind uses is read.
struct UINotification {
  UINotificationKind kind = UINotificationKind::Click;
  bool flag = false;              ///< hover: is over; press: is down; select: selected; tooltip: show
  float scroll = 0;               ///< scroll: wheel delta
  Vector2 delta{0};               ///< drag: pointer movement
  Key key = Key::None;            ///< key: the key
  std::string_view text{};        ///< input: the typed text
  SceneObject* object = nullptr;  ///< drop, drag out, drag over: the dragged object
};

/// The receiving side: one handler per notification; all do nothing unless overridden.
class UINotificationHandler {
public:
  virtual ~UINotificationHandler() = default;
  virtual void onClick() {}
  virtual void onDoubleClick() {}
  virtual void onInput(std::string_view /*text*/) {}
  virtual void onScroll(float /*delta*/) {}
  virtual void onKey(Key /*key*/) {}
  virtual void onHover(bool /*isOver*/) {}
  virtual void onPress(bool /*isDown*/) {}
  virtual void onSelect(bool /*selected*/) {}
  virtual void onDrag(Vector2 /*delta*/) {}
  virtual void onDragFinished() {}
  virtual void onDrop(SceneObject* /*dragged*/) {}
  virtual void onSubmit() {}
  virtual void onSliderChange() {}
  virtual void onScrollBarChange() {}
  virtual void onSelectionChange() {}
  virtual void onTooltip(bool /*show*/) {}
  virtual void onDragEnd() {}
  virtual void onDragOut(SceneObject* /*dragged*/) {}
  virtual void onDragOver(SceneObject* /*dragged*/) {}
  virtual void onDragStart() {}
};

/// Calls the notification's handler on every component of `target` that has handlers, in
/// component order, enabled or not (a disabled component decides itself what to do). An object
/// that is not active in the hierarchy hears nothing, as a hidden widget gets no input.
void notify(SceneObject& target, const UINotification& n);
/// Calls the notification's handler on one handler.
void dispatch(UINotificationHandler& h, const UINotification& n);

}  // namespace swkit
