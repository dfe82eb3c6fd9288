#pragma once
// A text label drawn with a bitmap font.

#include <string>

#include "platform/ui/font.hpp"
#include "platform/ui/widget.hpp"

namespace swkit {

class UILabel final : public UIWidget {
public:
  static constexpr const char* kTypeName = "UILabel";
  std::string_view typeName() const override { return kTypeName; }

  /// Text shown.
  std::string text;
  /// Font the text is drawn with (none: the toolkit's default font).
  Ref<UIFont> bitmapFont;

  static void describe(Describe<UILabel>& d);
};

}  // namespace swkit
