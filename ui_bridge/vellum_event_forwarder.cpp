/*
 * Turns the widget notifications of one object into named events for a state machine. A handler
 * first writes its payload, if it has one, to the event data held by the runtime, then calls
 * ForwardVellumEvent(), which looks up the event name and sends it. That order matters, because
 * the machine may read the payload while it handles the event. The target machine is settled in
 * activated(), and a forwarder that finds none disables itself.
 */
#include "ui_bridge/vellum_event_forwarder.hpp"

#include <fmt/format.h>

#include "platform/engine/engine.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/ui/slider.hpp"

namespace swkit {

using E = VellumStatewrightEventsEnum;

// One record serves the whole runtime, so a payload lasts only until the next writer of the same
// field.
EventData& VellumEventForwarder::eventData() const { return Runtime::of(engine()).eventData; }

std::string VellumEventForwarder::logSource() const { return sceneObject().path() + " : " + kTypeName; }

void VellumEventForwarder::activated() {
  // An assigned target is kept; the search on this object is just the fallback for an empty one.
  if (!targetFSM) targetFSM = Ref<StateMachine>(sceneObject().component<StateMachine>());
  if (!targetFSM) {
    setEnabled(false);
    engine().logWarning("No FSM Target assigned. VellumEventForwarder is now disabled", this, logSource());
  }
}

void VellumEventForwarder::ForwardVellumEvent(VellumStatewrightEventsEnum vellumEvent) {
  // Stops the event but not the payload: the handlers have written to the shared event data before
  // they get here.
  if (!enabled()) return;
  StateMachine* fsm = targetFSM.get();
  // Checked again on each forward, since the target can change or go away after activated().
  if (!fsm) return;
  // Logged before the sending, so this line comes ahead of anything the event itself causes to be
  // logged. It appears even if the member turns out to have no event name.
  if (debug)
    engine().logInfo(fmt::format("Vellum Event Forwarder - Sending {0} to {1} > {2}", memberName(vellumEvent),
                                 fsm->sceneObject().name(), fsm->machineName),
                     this, logSource());
  // A member without an event name sends nothing. Otherwise this object is given as the sender.
  if (auto name = VellumStatewrightEvents::GetFsmEventEnumValue(vellumEvent))
    fsm->sendEvent(*name, EventSender::widget(sceneObject()));
}

void VellumEventForwarder::onClick() { ForwardVellumEvent(E::OnClickEvent); }
void VellumEventForwarder::onDoubleClick() { ForwardVellumEvent(E::OnDoubleClickEvent); }
void VellumEventForwarder::onInput(std::string_view text) {
  eventData().stringData.assign(text);
  ForwardVellumEvent(E::OnInputEvent);
}
void VellumEventForwarder::onScroll(float delta) {
  eventData().floatData = delta;
  ForwardVellumEvent(E::OnScrollEvent);
}
void VellumEventForwarder::onKey(Key key) {
  // The key travels by name in stringData, the field that onInput() also uses, so the event tells
  // a receiver which of the two it holds.
  eventData().stringData.assign(keyName(key));
  ForwardVellumEvent(E::OnKeyEvent);
}
void VellumEventForwarder::onHover(bool isOver) {
  ForwardVellumEvent(isOver ? E::OnHoverEnterEvent : E::OnHoverExitEvent);
}
void VellumEventForwarder::onPress(bool isDown) {
  ForwardVellumEvent(isDown ? E::OnPressDownEvent : E::OnPresReleasedEvent);
}
void VellumEventForwarder::onSelect(bool selected) {
  ForwardVellumEvent(selected ? E::OnSelectDownEvent : E::OnSelectReleasedEvent);
}
void VellumEventForwarder::onDrag(Vector2 delta) {
  // The two-dimensional delta fills x and y, and z is set to 0 so that no older value remains
  // there: a delta of (3, -2) is stored as (3, -2, 0).
  eventData().vector3Data = Vector3(delta.x, delta.y, 0);
  ForwardVellumEvent(E::OnDragEvent);
}
void VellumEventForwarder::onDragFinished() { ForwardVellumEvent(E::OnDragFinishedEvent); }
void VellumEventForwarder::onDrop(SceneObject* dragged) {
  // Drop, drag-out and drag-over all pass the dragged object in this one field.
  eventData().gameObjectData = Ref<SceneObject>(dragged);
  ForwardVellumEvent(E::OnDropEvent);
}
void VellumEventForwarder::onSubmit() { ForwardVellumEvent(E::OnSubmitEvent); }
void VellumEventForwarder::onSliderChange() {
  // Looked up on every notification: the slider may come and go.
  if (const UISlider* s = sceneObject().component<UISlider>()) eventData().floatData = s->value();
  ForwardVellumEvent(E::OnSliderChangeEvent);
}
// Stores no payload, unlike the slider handler, so floatData does not carry the scroll bar's value
// here.
void VellumEventForwarder::onScrollBarChange() { ForwardVellumEvent(E::OnScrollBarChangeEvent); }
void VellumEventForwarder::onSelectionChange() { ForwardVellumEvent(E::OnSelectionChangeEvent); }
void VellumEventForwarder::onTooltip(bool show) {
  ForwardVellumEvent(show ? E::OnTooltipShowEvent : E::OnTooltipHideEvent);
}
void VellumEventForwarder::onDragEnd() { ForwardVellumEvent(E::OnDragEnd); }
void VellumEventForwarder::onDragOut(SceneObject* dragged) {
  eventData().gameObjectData = Ref<SceneObject>(dragged);
  ForwardVellumEvent(E::OnDragOut);
}
void VellumEventForwarder::onDragOver(SceneObject* dragged) {
  eventData().gameObjectData = Ref<SceneObject>(dragged);
  ForwardVellumEvent(E::OnDragOver);
}
void VellumEventForwarder::onDragStart() { ForwardVellumEvent(E::OnDragStart); }

void VellumEventForwarder::describe(Describe<VellumEventForwarder>& d) {
  d.category("Vellum").description(
      "Sends the widget notifications of its object to a state machine as events.");
  // The list comes from the same annotated members that name the events, so a member added to that
  // table is declared here without a change to this method.
  std::vector<std::string> events;
  for (const auto& m : FsmEventAnnotations<VellumStatewrightEventsEnum>::members)
    events.emplace_back(m.annotation.Value());
  d.sends(std::move(events));
  d.field("debug", &VellumEventForwarder::debug).tooltip("When set, every forward is logged");
  d.field("targetFSM", &VellumEventForwarder::targetFSM)
      .tooltip("Machine that receives the events; empty: the first machine on this object");
}

void VellumStatewrightEvents::describe(Describe<VellumStatewrightEvents>& d) {
  d.category("Vellum").description("Gives the state-machine event name of each Vellum event member.");
}

}  // namespace swkit
