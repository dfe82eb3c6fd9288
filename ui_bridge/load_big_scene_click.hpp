#pragma once
// Loads the big demo scene when the widget on its object is clicked.

#include "platform/engine/component.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/ui/notification.hpp"

namespace swkit {

class LoadBigSceneClick final : public Behaviour, public UINotificationHandler {
public:
  static constexpr const char* kTypeName = "LoadBigSceneClick";
  static constexpr const char* kSceneName = "Demo - Big Scene - Loaded by Script";
  std::string_view typeName() const override { return kTypeName; }

  /// Asks for the big scene; it replaces the current scene at the end of the frame.
  void onClick() override;
  static void describe(Describe<LoadBigSceneClick>& d);
};

}  // namespace swkit
