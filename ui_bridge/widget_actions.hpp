#pragma once
// Widget actions for any widget: colour, active state, buttons and popup lists.
// Entry runs the step and finishes unless everyFrame; every frame while active runs it again.

#include <vector>

#include "platform/engine/reflect.hpp"
#include "platform/engine/scene_object.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

class UIPopupList;
class UIButton;
class UIImageButton;
class UIWidget;

/// Appends an item to a popup list.
class VellumAddPopupOption final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumAddPopupOption";
  OwnerDefault VellumPopup;  ///< object with the popup list
  StringVar NewOption;       ///< item to append
  bool everyFrame = false;   ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<VellumAddPopupOption>& d);

private:
  void DoAddOption();
  ComponentOn<UIPopupList> popup_;
};

/// Sets the toolkit's active state of an object.
class VellumSetActive final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumSetActive";
  OwnerDefault VellumObject;  ///< object to switch
  BoolVar active;             ///< active state to give it
  bool everyFrame = false;    ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<VellumSetActive>& d);

private:
  void DoSetActive();
};

/// Sets the toolkit's active state of several objects.
class VellumSetActiveMulti final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumSetActiveMulti";
  std::vector<SceneObjectVar> VellumObjects;  ///< objects to switch, in order
  BoolVar active;                             ///< active state to give them
  bool everyFrame = false;                    ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<VellumSetActiveMulti>& d);

private:
  void DoSetActive();
};

/// Enables or disables a button; an image button on the object takes precedence.
class VellumSetButtonEnabled final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumSetButtonEnabled";
  OwnerDefault VellumButtonToUpdate;  ///< object with the button
  BoolVar enabled;                    ///< enabled state to give it
  bool everyFrame = false;            ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<VellumSetButtonEnabled>& d);

private:
  void DoSetEnabled();
  ComponentOn<UIImageButton> imageButton_;
  ComponentOn<UIButton> button_;
};

/// Sets the colour of a widget.
class VellumSetWidgetColor final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumSetWidgetColor";
  OwnerDefault VellumWidget;  ///< object with the widget
  ColorVar color;             ///< colour to give it
  bool everyFrame = false;    ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<VellumSetWidgetColor>& d);

private:
  void DoSetColor();
  ComponentOn<UIWidget> widget_;
};

/// Sets the colour of several widgets; objects without a widget are skipped.
class VellumSetWidgetColorMulti final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumSetWidgetColorMulti";
  std::vector<SceneObjectVar> VellumWidgets;  ///< objects with the widgets, in order
  ColorVar color;                             ///< colour to give them
  bool everyFrame = false;                    ///< repeat every frame
  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<VellumSetWidgetColorMulti>& d);

private:
  void DoSetColor();
  std::vector<ComponentOn<UIWidget>> widgets_;  // one for each of VellumWidgets
};

}  // namespace swkit
