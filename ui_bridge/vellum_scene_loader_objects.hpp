#pragma once
// Hands the widgets of a loading screen to state-machine variables.

#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

class VellumSceneLoaderObjects final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumSceneLoaderObjects";
  SceneObjectVar VellumWindow;            ///< loading-screen window
  SceneObjectVar SwVellumWindow;          ///< receives the window
  SceneObjectVar VellumProgressbar;       ///< progress bar
  SceneObjectVar SwProgressbar;           ///< receives the progress bar
  SceneObjectVar VellumProgressbarLabel;  ///< optional label of the progress bar
  SceneObjectVar SwProgressbarLabel;      ///< receives the label
  void reset() override;
  void enter() override;
  static void describe(Describe<VellumSceneLoaderObjects>& d);
};

/// Has no behaviour: it needs an optional floating-text add-on of the toolkit.
class VellumHudTextAdd final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumHudTextAdd";
  static void describe(Describe<VellumHudTextAdd>& d);
};

}  // namespace swkit
