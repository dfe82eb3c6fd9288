#pragma once
// Sends the widget notifications of its object to a state machine as named events, after storing
// each notification's payload in the runtime's shared event data.

#include "platform/engine/component.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/fsm/state_machine.hpp"
#include "platform/ui/notification.hpp"
#include "ui_bridge/vellum_events.hpp"

namespace swkit {

class VellumEventForwarder final : public Behaviour, public UINotificationHandler {
public:
  static constexpr const char* kTypeName = "VellumEventForwarder";
  std::string_view typeName() const override { return kTypeName; }

  /// When set, every forward is logged.
  bool debug = false;
  /// Machine that receives the events; empty: the first machine on this object.
  Ref<StateMachine> targetFSM;

  void activated() override;
  /// Sends the event of `vellumEvent` to the target machine.
  void ForwardVellumEvent(VellumStatewrightEventsEnum vellumEvent);

  // ---- notification handlers (payload first, then the forward) -------------------------------
  void onClick() override;
  void onDoubleClick() override;
  void onInput(std::string_view text) override;
  void onScroll(float delta) override;
  void onKey(Key key) override;
  void onHover(bool isOver) override;
  void onPress(bool isDown) override;
  void onSelect(bool selected) override;
  void onDrag(Vector2 delta) override;
  void onDragFinished() override;
  void onDrop(SceneObject* dragged) override;
  void onSubmit() override;
  void onSliderChange() override;
  void onScrollBarChange() override;
  void onSelectionChange() override;
  void onTooltip(bool show) override;
  void onDragEnd() override;
  void onDragOut(SceneObject* dragged) override;
  void onDragOver(SceneObject* dragged) override;
  void onDragStart() override;

  static void describe(Describe<VellumEventForwarder>& d);

private:
  EventData& eventData() const;
  std::string logSource() const;
};

}  // namespace swkit
