#pragma once
// Spin: this game's own action. It turns its target about a local axis at a steady rate and, when
// the target carries a bend deformer, bends it by the angle turned so far. Declared once, like
// every built-in action: the declaration drives loading, defaults, listing and dumps.

#include <swkit/swkit.hpp>
#include "platform/deformer/plico_bend.hpp"

namespace game {

class Spin final : public swkit::StateAction {
public:
  static constexpr const char* kTypeName = "Spin";

  swkit::OwnerDefault targetObject;  ///< the object turned
  swkit::FloatVar degreesPerSecond;  ///< rate of turn
  swkit::Vector3Var axis;            ///< local axis turned about
  swkit::FloatVar stopAfter;         ///< degrees turned before it stops; none turns for ever
  swkit::StateEvent finishEvent;     ///< sent when it stops
  swkit::FloatVar storeAngle;        ///< receives the degrees turned so far
  bool bendToo = true;               ///< bend the target's PlicoBend by the angle turned

  void reset() override;
  void enter() override;
  void update() override;
  static void describe(swkit::Describe<Spin>& d);

private:
  swkit::Ref<swkit::SceneObject> target_;  // chosen on entry
  swkit::Ref<swkit::PlicoBend> bend_;      // the target's bend, if any
  float turned_ = 0;
};

}  // namespace game
