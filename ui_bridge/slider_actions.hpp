#pragma once
// Widget actions on sliders and progress bars.

#include "platform/engine/reflect.hpp"
#include "platform/engine/scene_object.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

class UISlider;
class UILabel;

/// Stores a slider's value in a variable.
class VellumGetSliderValue final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumGetSliderValue";
  OwnerDefault VellumSlider;  ///< object with the slider
  FloatVar saveValue;         ///< receives the value
  bool everyFrame = false;    ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<VellumGetSliderValue>& d);

private:
  void DoGetValue();
  ComponentOn<UISlider> slider_;
};

/// Sets a slider's value, and stores the value given in a variable when asked.
class VellumSetSliderValue final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumSetSliderValue";
  OwnerDefault VellumSlider;  ///< object with the slider
  FloatVar value;             ///< value to give it
  FloatVar saveValue;         ///< optional: receives the value given
  bool everyFrame = false;    ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<VellumSetSliderValue>& d);

private:
  void DoSetValue();
  ComponentOn<UISlider> slider_;
};

/// Shows a slider's value in a label as a whole percentage ("26%").
class VellumSliderValueToPercentLabel final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumSliderValueToPercentLabel";
  OwnerDefault VellumSlider;   ///< object with the slider
  SceneObjectVar VellumLabel;  ///< object with the label
  FloatVar storeValue;         ///< optional: receives the slider's value
  bool everyFrame = false;     ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<VellumSliderValueToPercentLabel>& d);

private:
  void DoShowPercent();
  ComponentOn<UISlider> slider_;
  ComponentOn<UILabel> label_;
};

}  // namespace swkit
