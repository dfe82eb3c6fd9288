/*
 * Turns frame time into an orbit angle and a spin angle, and lists the parent as read because the
 * orbit needs its position.
 */
#include "components/sub_sphere.hpp"

#include "platform/engine/engine.hpp"
#include "platform/engine/scene_object.hpp"

namespace swkit {

void SubSphere::SubUpdate() {
  // The orbit needs a centre: an object without a parent stays as it is.
  Transform* parent = transform().parent();
  if (!parent) return;
  // Only the orbit scales with speed: at speed 2 and a delta of 0.02 the step is 0.3 degrees, so
  // the object orbits 0.6 and spins 0.3.
  const float step = 15 * engine().time.smoothedDelta;
  transform().orbit(parent->position(), Vector3(0, 1, 0), speed * step);
  transform().rotate(Vector3(0, 1, 0), step, true);
}

HomeReach SubSphere::homeReach() {
  parent_ = Ref<SceneObject>(sceneObject().parent());
  HomeReach r;
  r.home = true;
  if (parent_) r.reads = {&parent_, 1};
  return r;
}

void SubSphere::describe(Describe<SubSphere>& d) {
  d.category("Samples").description("Orbits its parent while spinning about its own up axis.");
  d.field("speed", &SubSphere::speed).tooltip("Orbit rate factor (degrees per second = 15 x speed)");
}

}  // namespace swkit
