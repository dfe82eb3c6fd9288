#pragma once
// Slides a pair of bend deformers along x with one scroll position: the bends' gizmos sit 2 x gap
// apart around the position, and the object itself follows the position along world x.

#include <vector>

#include "platform/deformer/plico_bend.hpp"
#include "platform/engine/component.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

class Scroll final : public Behaviour {
public:
  static constexpr const char* kTypeName = "Scroll";
  std::string_view typeName() const override { return kTypeName; }

  float pos = 0;     ///< scroll position along x
  float gap = 0.5f;  ///< half the distance between the two bends
  Vector3 wpos{0};   ///< world anchor; only its x is used

  void update() override;
  /// Writes its own bends and transform; reads where its parent is.
  HomeReach homeReach() override;
  static void describe(Describe<Scroll>& d);

private:
  Ref<SceneObject> parent_;           // what homeReach lists as read
  std::vector<Ref<PlicoBend>> bends;  // the object's bends, looked up on the first frame
  bool bendsLookedUp_ = false;
};

}  // namespace swkit
