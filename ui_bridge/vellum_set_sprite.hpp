#pragma once
// Sets the sprite shown by a sprite widget, once, in the first frame after each entry.

#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

class VellumSetSprite final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumSetSprite";
  OwnerDefault VellumSprite;  ///< object that carries the sprite widget
  StringVar NewSpriteName;    ///< sprite name to show
  void reset() override;
  void update() override;
  static void describe(Describe<VellumSetSprite>& d);

private:
  void DoSetSprite();
};

}  // namespace swkit
