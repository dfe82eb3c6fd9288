#pragma once
// The fade members no longer fade: the toolkit's tween fading changed under them. They report
// that on entry and finish once the fade would have ended (its duration plus half a second).

#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

class VellumFadeIn final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumFadeIn";
  OwnerDefault VellumParent;  ///< widget whose children would fade in
  FloatVar Duration;          ///< seconds of the fade
  void reset() override;
  void enter() override;
  void update() override;
  float timer() const { return FadeInTimer; }
  static void describe(Describe<VellumFadeIn>& d);

private:
  float FadeInTimer = 0;  // frame time since reset; never cleared on entry
};

class VellumFadeOut final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumFadeOut";
  OwnerDefault VellumParent;  ///< widget whose children would fade out
  FloatVar Duration;          ///< seconds of the fade
  void reset() override;
  void enter() override;
  void update() override;
  float timer() const { return FadeOutTimer; }
  static void describe(Describe<VellumFadeOut>& d);

private:
  float FadeOutTimer = 0;  // frame time since reset; never cleared on entry
};

}  // namespace swkit
