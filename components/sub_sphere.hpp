#pragma once
// Orbits its object around its parent while spinning it about its own up axis.

#include "platform/engine/component.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

class SubSphere final : public Behaviour {
public:
  static constexpr const char* kTypeName = "SubSphere";
  std::string_view typeName() const override { return kTypeName; }

  float speed = 1;  ///< orbit rate factor (degrees per second = 15 x speed)

  void update() override { SubUpdate(); }
  /// One frame of orbit and spin.
  void SubUpdate();
  /// Writes its own transform; reads where its parent is.
  HomeReach homeReach() override;
  static void describe(Describe<SubSphere>& d);

private:
  Ref<SceneObject> parent_;  // what homeReach lists as read
};

}  // namespace swkit
