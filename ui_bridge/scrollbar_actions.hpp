#pragma once
// Widget actions on scroll bars: read, write, and wait for the user to finish a drag.

#include "platform/engine/reflect.hpp"
#include "platform/engine/scene_object.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

class UIScrollBar;

/// Waits for a drag of the scroll bar to finish, then stores its value, sends an event and finishes.
class VellumScrollbarChangeListener final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumScrollbarChangeListener";
  OwnerDefault VellumScrollbar;  ///< object with the scroll bar
  StateEvent ChangeEvent;        ///< sent when the drag finished
  FloatVar storeValue;           ///< optional: receives the scroll bar's value
  void reset() override;
  void enter() override;
  void update() override;
  /// The drag-finished handler: unsubscribes and marks the change.
  void OnDragFinished();
  bool hasChanged() const { return HasChanged; }
  static void describe(Describe<VellumScrollbarChangeListener>& d);

private:
  void DoReadValue();
  bool HasChanged = false;  // survives finished activations; cleared on reset only
};

/// Stores a scroll bar's value in a variable.
class VellumScrollbarGetValue final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumScrollbarGetValue";
  OwnerDefault VellumScrollbar;  ///< object with the scroll bar
  FloatVar storeValue;           ///< receives the value
  bool everyFrame = false;       ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<VellumScrollbarGetValue>& d);

private:
  void DoGetValue();
  ComponentOn<UIScrollBar> bar_;
};

/// Sets a scroll bar's value. Finishes on entry.
class VellumScrollbarSetValue final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumScrollbarSetValue";
  OwnerDefault VellumScrollbar;  ///< object with the scroll bar
  FloatVar newValue;             ///< value to give it
  void reset() override;
  void enter() override;
  static void describe(Describe<VellumScrollbarSetValue>& d);
};

}  // namespace swkit
