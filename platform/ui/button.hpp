#pragma once
// A button; a disabled button ignores the user.

#include "platform/ui/widget.hpp"

namespace swkit {

class UIButton final : public UIWidget {
public:
  static constexpr const char* kTypeName = "UIButton";
  std::string_view typeName() const override { return kTypeName; }

  /// Whether the button reacts to the user.
  bool isEnabled = true;

  static void describe(Describe<UIButton>& d);
};

}  // namespace swkit
