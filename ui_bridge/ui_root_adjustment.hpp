#pragma once
// Sets the UI root's manual height every frame so that the shorter side of the screen spans
// `targetHeight` UI units, in landscape and in portrait alike.

#include <optional>

#include "platform/engine/component.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/ui/ui_root.hpp"

namespace swkit {

class UIRootAdjustment final : public Behaviour {
public:
  static constexpr const char* kTypeName = "UIRootAdjustment";
  std::string_view typeName() const override { return kTypeName; }

  /// UI units that the shorter screen side spans.
  int targetHeight = 720;

  /// The manual height for a screen of w by h pixels; nullopt when the screen has no width.
  static std::optional<int> manualHeightFor(int targetHeight, int w, int h);

  void created() override;
  void update() override;
  const Ref<UIRoot>& root() const { return mRoot; }

  static void describe(Describe<UIRootAdjustment>& d);

private:
  Ref<UIRoot> mRoot;
};

}  // namespace swkit
