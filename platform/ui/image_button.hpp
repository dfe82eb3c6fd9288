#pragma once
// A button drawn with a sprite per state; a disabled one shows its disabled sprite.

#include "platform/ui/widget.hpp"

namespace swkit {

class UIImageButton final : public UIWidget {
public:
  static constexpr const char* kTypeName = "UIImageButton";
  std::string_view typeName() const override { return kTypeName; }

  /// Whether the button reacts to the user.
  bool isEnabled = true;

  static void describe(Describe<UIImageButton>& d);
};

}  // namespace swkit
