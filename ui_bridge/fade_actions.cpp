/*
 * Two twin state actions log an error on entry and from then on act only as timers. Entering does
 * not finish the action; update adds up frame time and finishes it, so a state that waits for the
 * action still moves on after roughly the length of the old fade. No widget is read or changed
 * here.
 */
#include "ui_bridge/fade_actions.hpp"

#include "platform/engine/engine.hpp"
#include "ui_bridge/widget_action_internal.hpp"

namespace swkit {

namespace {
constexpr const char* kObsolete =
    "Vellum Fade In and Vellum Fade Out are obsolete for Vellum v3+. Vellum v3 made breaking changes to how "
    "tween "
    "fading works, which broke the functionality of these two actions";
constexpr float kGrace = 0.5f;  // seconds past the duration before the member finishes
}  // namespace

void VellumFadeIn::reset() {
  VellumParent.clear();
  Duration.makeCleared();
  FadeInTimer = 0;
}
void VellumFadeIn::enter() { logError(kObsolete); }
void VellumFadeIn::update() {
  FadeInTimer += engine().time.frameDelta;
  // The test is strict: with Duration 2, the action finishes in the first update that takes the
  // timer above 2.5, not at 2.5 itself.
  if (FadeInTimer > Duration.value() + kGrace) finish();
}
void VellumFadeIn::describe(Describe<VellumFadeIn>& d) {
  d.category(detail::kCategory)
      .description(
          "Fades in a group of Vellum widgets. Fades in all children. Sets the widgets to Active before Fade "
          "in");
  d.param("VellumParent", &VellumFadeIn::VellumParent)
      .required()
      .tooltip("Vellum Parent widget. All children of this widget will be faded in");
  d.param("Duration", &VellumFadeIn::Duration).tooltip("Duration of the fade in, in seconds");
}

void VellumFadeOut::reset() {
  VellumParent.clear();
  Duration.makeCleared();
  FadeOutTimer = 0;
}
// Entry must not call finish, or the state would lose the waiting time that update provides.
void VellumFadeOut::enter() { logError(kObsolete); }
void VellumFadeOut::update() {
  FadeOutTimer += engine().time.frameDelta;
  if (FadeOutTimer > Duration.value() + kGrace) finish();
}
void VellumFadeOut::describe(Describe<VellumFadeOut>& d) {
  d.category(detail::kCategory)
      .description(
          "Fades out a group of Vellum widgets. Fades out all children. Sets the widgets to Inactive after "
          "fadeout");
  d.param("VellumParent", &VellumFadeOut::VellumParent)
      .required()
      .tooltip("Vellum Parent widget. All children of this widget will be faded out");
  d.param("Duration", &VellumFadeOut::Duration).tooltip("Duration of the fade out, in seconds");
}

}  // namespace swkit
