#include "components/move_target_demo.hpp"

#include "platform/engine/engine.hpp"
#include "platform/engine/scene_object.hpp"

namespace swkit {

void MoveTargetDemo::started() {
  xform = &transform();
  startMove();
}

void MoveTargetDemo::startMove() { engine().startRoutine(*this, MoveTarget()); }

Routine MoveTargetDemo::MoveTarget() {
  co_await seconds(delay);
  Engine& e = engine();
  const float savedTime = e.time.elapsed;
  while (e.time.elapsed - savedTime < duration) {
    xform->translate(Vector3(0, 0, moveForward ? 1.0f : -1.0f) * (e.time.frameDelta * speed), true);
    co_await nextFrame();
  }
  moveForward = !moveForward;
  startMove();  // the next move is a routine of its own; this one ends
}

void MoveTargetDemo::describe(Describe<MoveTargetDemo>& d) {
  d.category("Samples").description("Moves its object forward and back along its own axis, with pauses.");
  // Fixed values of the sample: shown in dumps, not set from scene files.
  d.field("moveForward", &MoveTargetDemo::moveForward).hidden().tooltip("Direction of the next move");
  d.field("speed", &MoveTargetDemo::speed).hidden().tooltip("Units per second while moving");
  d.field("duration", &MoveTargetDemo::duration).hidden().tooltip("Seconds of each move");
  d.field("delay", &MoveTargetDemo::delay).hidden().tooltip("Seconds of the pause before each move");
}

}  // namespace swkit
