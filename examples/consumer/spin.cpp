/*
 * Turns an object a little each frame and adds the steps up. Entry picks the target and its
 * optional bend and zeroes the sum, so update relies on enter having run; each update then
 * rotates, publishes the sum and may finish.
 */
#include "spin.hpp"

#include <cmath>

namespace game {

using namespace swkit;

void Spin::reset() {
  targetObject = OwnerDefault::owner();
  degreesPerSecond = FloatVar::constant(90);
  axis = Vector3Var::constant(Vector3(0, 1, 0));
  stopAfter = FloatVar::none();
  finishEvent = {};
  storeAngle = FloatVar::none();
  bendToo = true;
}

void Spin::enter() {
  SceneObject* target = resolve(targetObject);
  if (!target) {
    logError("Spin has no target");
    finish();
    return;
  }
  target_ = Ref<SceneObject>(target);
  // A target without the component leaves this null, and update then just skips the bend.
  bend_ = Ref<PlicoBend>(bendToo ? target->component<PlicoBend>() : nullptr);
  turned_ = 0;
  logInfo("Spinning " + target->name());
}

void Spin::update() {
  SceneObject* target = target_.get();
  if (!target) return finish();  // destroyed while turning
  float step = degreesPerSecond.value() * engine().time.frameDelta;
  const bool last = !stopAfter.isNone() && std::abs(turned_ + step) >= std::abs(stopAfter.value());
  // Shortens the final step to land exactly on the limit: with stopAfter 10 and steps of 1.5, the
  // sum reaches 9, 10.5 would pass 10, so this step is 1.
  if (last) step = stopAfter.value() - turned_;
  Transform& t = target->transform;
  t.localRotation = t.localRotation * angleAxis(step, axis.value());
  turned_ += step;
  storeAngle.setValue(turned_);
  if (PlicoBend* b = bend_.get()) b->angle = turned_;
  if (!last) return;
  // The action is finished before the event goes out, and the last angle is already stored by
  // then.
  finish();
  if (!finishEvent.empty()) sendEvent(finishEvent);
}

void Spin::describe(Describe<Spin>& d) {
  d.category("Transforms")
      .description("Turns an object about a local axis at a steady rate, bending it as it turns.");
  d.param("targetObject", &Spin::targetObject).required().tooltip("The object turned");
  d.param("degreesPerSecond", &Spin::degreesPerSecond).tooltip("Rate of turn, degrees per second");
  d.param("axis", &Spin::axis).tooltip("Local axis turned about");
  d.param("stopAfter", &Spin::stopAfter)
      .section("Stopping")
      .tooltip("Degrees turned before it stops; none turns for ever");
  d.param("finishEvent", &Spin::finishEvent).tooltip("Sent when it stops");
  d.param("storeAngle", &Spin::storeAngle).section("Result").tooltip("Receives the degrees turned so far");
  d.param("bendToo", &Spin::bendToo).tooltip("Bend the target's PlicoBend by the angle turned");
}

}  // namespace game
