#pragma once
// Shuttles its object forward and back along its own z axis, pausing before every move. Each
// move is one MoveTarget routine, which starts the next one when it ends.

#include "platform/engine/component.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/engine/routine.hpp"

namespace swkit {

class MoveTargetDemo final : public Behaviour {
public:
  static constexpr const char* kTypeName = "MoveTargetDemo";
  std::string_view typeName() const override { return kTypeName; }

  Transform* xform = nullptr;  ///< the object's own transform, set before the first frame
  bool moveForward = true;     ///< direction of the next move
  float speed = 20;            ///< units per second while moving
  float duration = 0.6f;       ///< seconds of each move
  float delay = 3;             ///< seconds of the pause before each move

  void started() override;
  /// One pause and one move; then it flips the direction and starts the next.
  Routine MoveTarget();
  static void describe(Describe<MoveTargetDemo>& d);

private:
  /// Starts a MoveTarget routine on this component.
  void startMove();
};

}  // namespace swkit
