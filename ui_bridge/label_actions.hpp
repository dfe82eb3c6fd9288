#pragma once
// Widget actions on text labels: font, reading the text, and change-only text updates.

#include <string>

#include "platform/engine/reflect.hpp"
#include "platform/engine/scene_object.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"
#include "platform/ui/label.hpp"

namespace swkit {

/// Sets a label's bitmap font to the font component on another object. Finishes on entry.
class VellumChangeUifont final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumChangeUifont";
  OwnerDefault VellumLabel;  ///< object with the label
  SceneObjectVar NewFont;    ///< object with the font component
  void reset() override;
  void enter() override;
  static void describe(Describe<VellumChangeUifont>& d);

private:
  void DoChangeFont();
};

/// Stores a label's text in a variable.
class VellumGetInputText final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumGetInputText";
  OwnerDefault VellumLabel;  ///< object with the label
  StringVar storeValue;      ///< receives the text
  bool everyFrame = false;   ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<VellumGetInputText>& d);

private:
  void DoGetText();
  ComponentOn<UILabel> label_;
};

/// Sets a label's text, writing only when the value differs from the text it wrote last.
class VellumUpdateLabelText final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumUpdateLabelText";
  OwnerDefault VellumLabel;  ///< object with the label
  StringVar newValue;        ///< text to show
  bool everyFrame = false;   ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<VellumUpdateLabelText>& d);

private:
  void DoUpdateText();
  ComponentOn<UILabel> label_;
  Ref<UILabel> NLabel;     // the label found by the last step
  std::string LastString;  // the text written last
};

}  // namespace swkit
