/*
 * Three state actions find a label through their owner parameter and change its font, read its
 * text or write its text. The work of each sits in a Do method that simply returns when a variable
 * is cleared or the label is not found. The font action runs it once; the two text actions run it
 * on entry and, with everyFrame set, again in each update. Finishing does not depend on success,
 * so a missing label does not hold up the state.
 */
#include "ui_bridge/label_actions.hpp"

#include "platform/ui/font.hpp"
#include "ui_bridge/widget_action_internal.hpp"

namespace swkit {

using namespace detail;

// ---- VellumChangeUifont -----------------------------------------------------------------------

void VellumChangeUifont::reset() {
  VellumLabel.clear();
  NewFont.makeCleared();
}
void VellumChangeUifont::DoChangeFont() {
  // A cleared variable means "leave the font alone" and returns before the log line below, which
  // is kept for an object that yields no font.
  if (NewFont.isCleared()) return;
  UILabel* label = widgetOn<UILabel>(*this, VellumLabel);
  if (!label) return;
  UIFont* font = widgetOn<UIFont>(NewFont);
  if (!font) {
    logInfo("Font is null");
    return;
  }
  label->bitmapFont = Ref<UIFont>(font);
}
void VellumChangeUifont::enter() {
  DoChangeFont();
  finish();
}
void VellumChangeUifont::describe(Describe<VellumChangeUifont>& d) {
  d.category(kCategory).description("Changes the font of a Vellum Label");
  d.param("VellumLabel", &VellumChangeUifont::VellumLabel).required().tooltip("Vellum Label to change font");
  d.param("NewFont", &VellumChangeUifont::NewFont).tooltip("The new font to use");
}

// ---- VellumGetInputText -----------------------------------------------------------------------

void VellumGetInputText::reset() {
  VellumLabel.clear();
  storeValue.makeCleared();
  everyFrame = false;
}
void VellumGetInputText::DoGetText() {
  if (storeValue.isCleared()) return;
  if (const UILabel* label = widgetOn(*this, VellumLabel, label_)) storeValue.setValue(label->text);
}
void VellumGetInputText::enter() {
  DoGetText();
  // Without everyFrame the action ends after this one read; with it the action never finishes by
  // itself and keeps refreshing the variable.
  if (!everyFrame) finish();
}
void VellumGetInputText::update() { DoGetText(); }
void VellumGetInputText::describe(Describe<VellumGetInputText>& d) {
  d.category(kCategory).description("Saves the text in an Vellum Label to a variable");
  d.param("VellumLabel", &VellumGetInputText::VellumLabel).required().tooltip("Vellum Label to read");
  d.param("storeValue", &VellumGetInputText::storeValue)
      .hint("variable")
      .output()
      .tooltip("Variable to store the label's text");
  d.param("everyFrame", &VellumGetInputText::everyFrame).tooltip(kEveryFrame);
}

// ---- VellumUpdateLabelText --------------------------------------------------------------------

void VellumUpdateLabelText::reset() {
  VellumLabel.clear();
  newValue.makeCleared();
  everyFrame = false;
}
void VellumUpdateLabelText::DoUpdateText() {
  if (newValue.isCleared() || cleared(VellumLabel)) return;
  // Looked up again at each step, so the null check below covers a label that has gone since the
  // last one.
  NLabel = Ref<UILabel>(widgetOn(*this, VellumLabel, label_));
  UILabel* label = NLabel.get();
  if (!label) return;
  const std::string& v = newValue.value();
  // Compares with the text this action wrote last, not with what the label shows now. Values "10",
  // "10", "11" in three steps cause two writes.
  if (v == LastString) return;
  label->text = v;
  // Set only after a real write; a step that found no label leaves it alone, so the value is tried
  // again next time.
  LastString = v;
}
void VellumUpdateLabelText::enter() {
  DoUpdateText();
  if (!everyFrame) finish();
}
void VellumUpdateLabelText::update() { DoUpdateText(); }
void VellumUpdateLabelText::describe(Describe<VellumUpdateLabelText>& d) {
  d.category(kCategory).description("Updates the text in an Vellum Label");
  d.param("VellumLabel", &VellumUpdateLabelText::VellumLabel).required().tooltip("Vellum Label to update");
  d.param("newValue", &VellumUpdateLabelText::newValue).tooltip("New text for Vellum Label");
  d.param("everyFrame", &VellumUpdateLabelText::everyFrame).tooltip(kEveryFrame);
}

}  // namespace swkit
