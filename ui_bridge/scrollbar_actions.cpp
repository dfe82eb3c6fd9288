/*
 * Implements three state-machine actions on a scroll bar: one waits for a drag to end, one copies
 * the bar's value into a variable and one writes a value to the bar. The waiting action works in
 * two steps: the drag-finished callback raises a flag, and a later update() reads the value, sends
 * the event and finishes. The reading action works on entry and can repeat in update(), while the
 * writing action finishes on entry.
 */
#include "ui_bridge/scrollbar_actions.hpp"

#include "platform/fsm/state_machine.hpp"
#include "platform/ui/scroll_bar.hpp"
#include "ui_bridge/widget_action_internal.hpp"

namespace swkit {

using namespace detail;

// ---- VellumScrollbarChangeListener ------------------------------------------------------------

void VellumScrollbarChangeListener::reset() {
  VellumScrollbar.clear();
  ChangeEvent = {};
  // Cleared means that no variable is wanted: DoReadValue() then stores nothing but can still send
  // the event.
  storeValue.makeCleared();
  HasChanged = false;
}
void VellumScrollbarChangeListener::enter() {
  // The action passes itself as the key of the subscription, and OnDragFinished() removes the
  // handler by that same key.
  if (UIScrollBar* b = widgetOn<UIScrollBar>(*this, VellumScrollbar))
    b->addDragFinished(machine(), this, [this] { OnDragFinished(); });
}
void VellumScrollbarChangeListener::OnDragFinished() {
  // The target may now name another object, or none: the change counts all the same.
  if (UIScrollBar* b = widgetOn<UIScrollBar>(*this, VellumScrollbar)) b->removeDragFinished(this);
  // The rest is left to update(), so the event is sent from the action's own update and not from
  // inside the widget's callback.
  HasChanged = true;
}
void VellumScrollbarChangeListener::DoReadValue() {
  // Without an event the whole read is skipped, so storeValue stays as it was even when a variable
  // is bound.
  if (cleared(VellumScrollbar) || ChangeEvent.empty()) return;
  const UIScrollBar* b = widgetOn<UIScrollBar>(*this, VellumScrollbar);
  if (!b) return;  // the scroll bar is gone: nothing to read or report
  // The value is stored before the event goes out, so whatever reacts to the event can already
  // read the new value.
  if (!storeValue.isCleared()) storeValue.setValue(b->value());
  sendEvent(ChangeEvent);
}
void VellumScrollbarChangeListener::update() {
  if (!HasChanged) return;
  DoReadValue();
  // Finishes whether or not DoReadValue() found a scroll bar, so a bar that is gone does not keep
  // the action running.
  finish();
}
void VellumScrollbarChangeListener::describe(Describe<VellumScrollbarChangeListener>& d) {
  d.category(kCategory).description("Listens for the scrollbar to change");
  d.param("VellumScrollbar", &VellumScrollbarChangeListener::VellumScrollbar)
      .required()
      .tooltip("Vellum scrollbar");
  d.param("ChangeEvent", &VellumScrollbarChangeListener::ChangeEvent)
      .tooltip("Event to raise when scrollbar changes");
  d.param("storeValue", &VellumScrollbarChangeListener::storeValue)
      .hint("variable")
      .output()
      .tooltip("Variable to store the scrollbar's value");
}

// ---- VellumScrollbarGetValue ------------------------------------------------------------------

void VellumScrollbarGetValue::reset() {
  VellumScrollbar.clear();
  storeValue.makeCleared();
  everyFrame = false;
}
void VellumScrollbarGetValue::DoGetValue() {
  if (storeValue.isCleared()) return;
  if (const UIScrollBar* b = widgetOn(*this, VellumScrollbar, bar_)) storeValue.setValue(b->value());
}
void VellumScrollbarGetValue::enter() {
  DoGetValue();
  // With everyFrame set, finish() is not called here and update() repeats the read.
  if (!everyFrame) finish();
}
void VellumScrollbarGetValue::update() { DoGetValue(); }
void VellumScrollbarGetValue::describe(Describe<VellumScrollbarGetValue>& d) {
  d.category(kCategory).description("Saves the value of a scrollbar to a variable");
  d.param("VellumScrollbar", &VellumScrollbarGetValue::VellumScrollbar)
      .required()
      .tooltip("Vellum scrollbar");
  d.param("storeValue", &VellumScrollbarGetValue::storeValue)
      .hint("variable")
      .output()
      .tooltip("Variable to store the scrollbar's value");
  d.param("everyFrame", &VellumScrollbarGetValue::everyFrame).tooltip(kEveryFrame);
}

// ---- VellumScrollbarSetValue ------------------------------------------------------------------

void VellumScrollbarSetValue::reset() {
  VellumScrollbar.clear();
  newValue.makeCleared();
}
void VellumScrollbarSetValue::enter() {
  // A cleared newValue leaves the bar untouched, and a set one is handed over as it is, without a
  // range check here.
  if (!newValue.isCleared())
    if (UIScrollBar* b = widgetOn<UIScrollBar>(*this, VellumScrollbar)) b->setValue(newValue.value());
  finish();
}
void VellumScrollbarSetValue::describe(Describe<VellumScrollbarSetValue>& d) {
  d.category(kCategory).description("Sets the value (position) of the scrollbar");
  d.param("VellumScrollbar", &VellumScrollbarSetValue::VellumScrollbar)
      .required()
      .tooltip("Vellum scrollbar");
  d.param("newValue", &VellumScrollbarSetValue::newValue).tooltip("New scrollbar value");
}

}  // namespace swkit
