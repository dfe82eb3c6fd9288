// The smallest plugin a user writes: one action with a slot, an owner target, an event and a key,
// and nothing included but the one public header. scripts/test builds it against the installed
// package and loads it into the installed swplay.
#include <swkit/swkit.hpp>

namespace mine {

class Nudge final : public swkit::StateAction {
public:
  static constexpr const char* kTypeName = "Nudge";

  swkit::OwnerDefault targetObject;    ///< the object moved
  swkit::FloatVar distance;            ///< metres moved along x each time the key goes down
  swkit::Key key = swkit::Key::Space;  ///< the key that moves it
  swkit::StateEvent movedEvent;        ///< sent after each move

  void reset() override {
    targetObject = swkit::OwnerDefault::owner();
    distance = swkit::FloatVar::constant(1);
    key = swkit::Key::Space;
    movedEvent = {};
  }
  void update() override {
    swkit::SceneObject* target = resolve(targetObject);
    if (!target || !engine().input.pressed(key)) return;
    target->transform.localPosition += swkit::Vector3(distance.value(), 0, 0);
    sendEvent(movedEvent);
  }
  static void describe(swkit::Describe<Nudge>& d) {
    d.category("Transforms").description("Moves its target along x each time a key goes down.");
    d.param("targetObject", &Nudge::targetObject).required();
    d.param("distance", &Nudge::distance).tooltip("Metres moved each time");
    d.param("key", &Nudge::key);
    d.param("movedEvent", &Nudge::movedEvent);
  }
};

}  // namespace mine

SWKIT_PLUGIN("nudge", [](swkit::Catalog& c) { c.addAction<mine::Nudge>(); })
