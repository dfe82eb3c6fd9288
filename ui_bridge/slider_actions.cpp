/*
 * Implements three state-machine actions on sliders and progress bars: reading the value into a
 * variable, setting it from a variable, and showing it in a label as a percentage. They share one
 * pattern: enter() runs a Do... method once and finishes, unless everyFrame is set, in which case
 * update() runs the same method again. Each Do... method gives up quietly when its main variable
 * is cleared or its widget is not found, so a later repeat can still succeed once they are there.
 */
#include "ui_bridge/slider_actions.hpp"

#include "platform/ui/label.hpp"
#include "platform/ui/slider.hpp"
#include "ui_bridge/number_text_internal.hpp"
#include "ui_bridge/widget_action_internal.hpp"

namespace swkit {

using namespace detail;

// ---- VellumGetSliderValue ---------------------------------------------------------------------

void VellumGetSliderValue::reset() {
  VellumSlider.clear();
  saveValue.makeCleared();
  everyFrame = false;
}
void VellumGetSliderValue::DoGetValue() {
  // Tested before the lookup, so an unbound variable costs no search for the slider.
  if (saveValue.isCleared()) return;
  if (const UISlider* s = widgetOn(*this, VellumSlider, slider_)) saveValue.setValue(s->value());
}
void VellumGetSliderValue::enter() {
  DoGetValue();
  // A single read ends the action even if no slider was found; with everyFrame set it stays active
  // instead.
  if (!everyFrame) finish();
}
void VellumGetSliderValue::update() { DoGetValue(); }
void VellumGetSliderValue::describe(Describe<VellumGetSliderValue>& d) {
  d.category(kCategory).description("Gets the value of an Vellum progressbar or slider");
  d.param("VellumSlider", &VellumGetSliderValue::VellumSlider)
      .required()
      .tooltip("Vellum slider or progressbar to update read");
  d.param("saveValue", &VellumGetSliderValue::saveValue)
      .hint("variable")
      .output()
      .tooltip("Save the value to a variable");
  d.param("everyFrame", &VellumGetSliderValue::everyFrame).tooltip(kEveryFrame);
}

// ---- VellumSetSliderValue ---------------------------------------------------------------------

void VellumSetSliderValue::reset() {
  VellumSlider.clear();
  value.makeCleared();
  saveValue.makeCleared();
  everyFrame = false;
}
void VellumSetSliderValue::DoSetValue() {
  // A cleared value changes nothing at all: neither the slider nor saveValue is written.
  if (value.isCleared()) return;
  UISlider* s = widgetOn(*this, VellumSlider, slider_);
  // Without a slider saveValue is not written either, so a stored value means that the slider was
  // given it.
  if (!s) return;
  s->setValue(value.value());
  // The value given, not what the slider kept of it.
  if (!saveValue.isCleared()) saveValue.setValue(value.value());
}
void VellumSetSliderValue::enter() {
  DoSetValue();
  if (!everyFrame) finish();
}
// Reads the variable afresh on each call, so a change to it reaches the slider at the next update,
// and a value set on the slider by other means is overwritten.
void VellumSetSliderValue::update() { DoSetValue(); }
void VellumSetSliderValue::describe(Describe<VellumSetSliderValue>& d) {
  d.category(kCategory).description("Sets the value of an Vellum progressbar or Slider");
  d.param("VellumSlider", &VellumSetSliderValue::VellumSlider)
      .required()
      .tooltip("Vellum slider or progressbar to update");
  d.param("value", &VellumSetSliderValue::value).tooltip("The new value to assign to the slider progressbar");
  d.param("saveValue", &VellumSetSliderValue::saveValue)
      .hint("variable")
      .output()
      .tooltip("Save the value to a variable");
  d.param("everyFrame", &VellumSetSliderValue::everyFrame).tooltip(kEveryFrame);
}

// ---- VellumSliderValueToPercentLabel ----------------------------------------------------------

void VellumSliderValueToPercentLabel::reset() {
  VellumSlider.clear();
  VellumLabel.makeCleared();
  storeValue.makeCleared();
  everyFrame = false;
}
void VellumSliderValueToPercentLabel::DoShowPercent() {
  if (VellumLabel.isCleared()) return;
  const UISlider* s = widgetOn(*this, VellumSlider, slider_);
  UILabel* label = widgetOn(VellumLabel, label_);
  // Both widgets are needed: when the label is missing, storeValue is not updated either, even
  // though the slider could be read.
  if (!s || !label) return;
  char buf[kNumberTextCapacity];
  // The text is formatted in a buffer on the stack, which lives only for this call, so repeating
  // it each frame needs no buffer kept in the action.
  label->text.assign(formatPercent0(s->value(), buf));
  // Stores the slider's own number, not the percentage: a slider at 0.26 shows 26% and stores
  // 0.26.
  if (!storeValue.isCleared()) storeValue.setValue(s->value());
}
void VellumSliderValueToPercentLabel::enter() {
  DoShowPercent();
  if (!everyFrame) finish();
}
void VellumSliderValueToPercentLabel::update() { DoShowPercent(); }
void VellumSliderValueToPercentLabel::describe(Describe<VellumSliderValueToPercentLabel>& d) {
  d.category(kCategory).description(
      "Displays the value from a slider or progressbar in an Vellum Label, as a percent");
  d.param("VellumSlider", &VellumSliderValueToPercentLabel::VellumSlider)
      .required()
      .tooltip("Vellum slider or progressbar");
  d.param("VellumLabel", &VellumSliderValueToPercentLabel::VellumLabel)
      .tooltip("Vellum label used to display the value");
  d.param("storeValue", &VellumSliderValueToPercentLabel::storeValue)
      .hint("variable")
      .output()
      .tooltip("Variable to store the slider's value");
  d.param("everyFrame", &VellumSliderValueToPercentLabel::everyFrame).tooltip(kEveryFrame);
}

}  // namespace swkit
