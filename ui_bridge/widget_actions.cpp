/*
 * Implements the state-machine actions that change widgets: popup items, active state, button
 * state and colour. Each action keeps its work in one private step, which entry runs once; without
 * everyFrame the action finishes there, otherwise update() repeats the same step. Steps read their
 * slots afresh on each run, so a variable changed while the state is active takes effect on the
 * next frame. Those that need a component look it up through a remembered answer, which spares
 * repeated frames the search.
 */
#include "ui_bridge/widget_actions.hpp"

#include "platform/ui/button.hpp"
#include "platform/ui/image_button.hpp"
#include "platform/ui/popup_list.hpp"
#include "platform/ui/toolkit.hpp"
#include "platform/ui/widget.hpp"
#include "ui_bridge/widget_action_internal.hpp"

namespace swkit {

using namespace detail;

// ---- VellumAddPopupOption ---------------------------------------------------------------------

void VellumAddPopupOption::reset() {
  // The remembered look-up in popup_ is not cleared here: it belongs to the object it was made
  // for, so a different target leads to a new look-up.
  VellumPopup.clear();
  NewOption.makeCleared();
  everyFrame = false;
}
// Appends without looking for duplicates, so the list grows on each run: with everyFrame set,
// entry and three updates add the same option four times. A cleared or unresolved target needs no
// check here because widgetOn returns nullptr for it.
void VellumAddPopupOption::DoAddOption() {
  if (NewOption.isCleared()) return;
  if (UIPopupList* p = widgetOn(*this, VellumPopup, popup_)) p->items.push_back(NewOption.value());
}
void VellumAddPopupOption::enter() {
  DoAddOption();
  if (!everyFrame) finish();
}
void VellumAddPopupOption::update() { DoAddOption(); }
void VellumAddPopupOption::describe(Describe<VellumAddPopupOption>& d) {
  d.category(kCategory).description("Adds a new item to a popup list or menu");
  d.param("VellumPopup", &VellumAddPopupOption::VellumPopup).required().tooltip("Vellum Popup to use");
  d.param("NewOption", &VellumAddPopupOption::NewOption).tooltip("The new menu option to add");
  d.param("everyFrame", &VellumAddPopupOption::everyFrame).tooltip(kEveryFrame);
}

// ---- VellumSetActive --------------------------------------------------------------------------

void VellumSetActive::reset() {
  VellumObject.clear();
  active.makeCleared();
  everyFrame = false;
}
// A cleared flag means leave the object alone, which differs from a flag set to false, which
// deactivates it.
void VellumSetActive::DoSetActive() {
  if (cleared(VellumObject) || active.isCleared()) return;
  ui::setActive(resolve(VellumObject), active.value());
}
void VellumSetActive::enter() {
  DoSetActive();
  if (!everyFrame) finish();
}
void VellumSetActive::update() { DoSetActive(); }
void VellumSetActive::describe(Describe<VellumSetActive>& d) {
  d.category(kCategory).description("Sets an Vellum object as Active or Inactive");
  d.param("VellumObject", &VellumSetActive::VellumObject).required().tooltip("Vellum object");
  d.param("active", &VellumSetActive::active).tooltip("Active state to make this object");
  d.param("everyFrame", &VellumSetActive::everyFrame).tooltip(kEveryFrame);
}

// ---- VellumSetActiveMulti ---------------------------------------------------------------------

void VellumSetActiveMulti::reset() {
  VellumObjects.clear();
  active.makeCleared();
  everyFrame = false;
}
void VellumSetActiveMulti::DoSetActive() {
  if (VellumObjects.empty() || active.isCleared()) return;
  // The objects are switched in list order and all get the same flag, so listing one twice only
  // sets it twice.
  for (const SceneObjectVar& o : VellumObjects) ui::setActive(o.value().get(), active.value());
}
void VellumSetActiveMulti::enter() {
  DoSetActive();
  if (!everyFrame) finish();
}
void VellumSetActiveMulti::update() { DoSetActive(); }
void VellumSetActiveMulti::describe(Describe<VellumSetActiveMulti>& d) {
  d.category(kCategory).description("Sets Multiple Vellum objects as Active or Inactive");
  d.param("VellumObjects", &VellumSetActiveMulti::VellumObjects)
      .required()
      .tooltip("List of Vellum objects to set");
  d.param("active", &VellumSetActiveMulti::active).tooltip("Active state to set these objects");
  d.param("everyFrame", &VellumSetActiveMulti::everyFrame).tooltip(kEveryFrame);
}

// ---- VellumSetButtonEnabled -------------------------------------------------------------------

void VellumSetButtonEnabled::reset() {
  VellumButtonToUpdate.clear();
  enabled.makeCleared();
  everyFrame = false;
}
// On an object with both kinds of button only the image button changes, and the plain one keeps
// its state. The two look-ups are remembered separately, and the plain button is searched for only
// when no image button is found.
void VellumSetButtonEnabled::DoSetEnabled() {
  if (cleared(VellumButtonToUpdate) || enabled.isCleared()) return;
  SceneObject* o = resolve(VellumButtonToUpdate);
  if (!o) return;
  // An image button takes precedence over a plain button on the same object.
  if (auto* ib = imageButton_.get(o))
    ib->isEnabled = enabled.value();
  else if (auto* b = button_.get(o))
    b->isEnabled = enabled.value();
}
void VellumSetButtonEnabled::enter() {
  DoSetEnabled();
  if (!everyFrame) finish();
}
void VellumSetButtonEnabled::update() { DoSetEnabled(); }
// Only the target is marked required; an enabled slot left cleared makes the step do nothing.
void VellumSetButtonEnabled::describe(Describe<VellumSetButtonEnabled>& d) {
  d.category(kCategory).description("Sets an Vellum Buttons's Enabled property");
  d.param("VellumButtonToUpdate", &VellumSetButtonEnabled::VellumButtonToUpdate)
      .required()
      .tooltip("Vellum object to update");
  d.param("enabled", &VellumSetButtonEnabled::enabled)
      .tooltip("The new value to assign the Enabled property");
  d.param("everyFrame", &VellumSetButtonEnabled::everyFrame).tooltip(kEveryFrame);
}

// ---- VellumSetWidgetColor ---------------------------------------------------------------------

void VellumSetWidgetColor::reset() {
  VellumWidget.clear();
  color.makeCleared();
  everyFrame = false;
}
// The colour is checked here, while a cleared target, a missing object and a missing widget all
// come back from widgetOn as nullptr.
void VellumSetWidgetColor::DoSetColor() {
  if (color.isCleared()) return;
  if (UIWidget* w = widgetOn(*this, VellumWidget, widget_)) w->color = color.value();
}
void VellumSetWidgetColor::enter() {
  DoSetColor();
  if (!everyFrame) finish();
}
void VellumSetWidgetColor::update() { DoSetColor(); }
void VellumSetWidgetColor::describe(Describe<VellumSetWidgetColor>& d) {
  d.category(kCategory).description("Sets the color value of a widget");
  d.param("VellumWidget", &VellumSetWidgetColor::VellumWidget).required().tooltip("Vellum Widget to update");
  d.param("color", &VellumSetWidgetColor::color).tooltip("The new color to assign to the widget");
  d.param("everyFrame", &VellumSetWidgetColor::everyFrame).tooltip(kEveryFrame);
}

// ---- VellumSetWidgetColorMulti ----------------------------------------------------------------

void VellumSetWidgetColorMulti::reset() {
  VellumWidgets.clear();
  color.makeCleared();
  everyFrame = false;
}
// Slot i of the list uses look-up i. With three widgets, the first step grows widgets_ from 0 to
// 3; later steps find 3 equal to 3 and keep the remembered answers. A single shared look-up would
// be asked about a different object on each turn of the loop and so would remember nothing useful.
void VellumSetWidgetColorMulti::DoSetColor() {
  if (VellumWidgets.empty() || color.isCleared()) return;
  // The list is fixed once loaded: the look-ups are sized on the first step.
  if (widgets_.size() != VellumWidgets.size()) widgets_.resize(VellumWidgets.size());
  // An entry without an object or widget is skipped and the loop goes on, so one gap does not stop
  // the widgets after it from being coloured.
  for (size_t i = 0; i < VellumWidgets.size(); ++i)
    if (UIWidget* w = widgetOn(VellumWidgets[i], widgets_[i])) w->color = color.value();
}
void VellumSetWidgetColorMulti::enter() {
  DoSetColor();
  if (!everyFrame) finish();
}
// Writes the colour again each frame, so with everyFrame set it overrides changes made elsewhere
// between steps.
void VellumSetWidgetColorMulti::update() { DoSetColor(); }
void VellumSetWidgetColorMulti::describe(Describe<VellumSetWidgetColorMulti>& d) {
  d.category(kCategory).description("Sets the color value of multiple widgets to the same color");
  d.param("VellumWidgets", &VellumSetWidgetColorMulti::VellumWidgets)
      .required()
      .tooltip("Vellum Widgets to update");
  d.param("color", &VellumSetWidgetColorMulti::color).tooltip("The new color to assign to the widgets");
  d.param("everyFrame", &VellumSetWidgetColorMulti::everyFrame).tooltip(kEveryFrame);
}

}  // namespace swkit
