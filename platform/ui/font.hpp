#pragma once
// A bitmap font that labels draw their text with.

#include <string>

#include "platform/ui/widget.hpp"

namespace swkit {

class UIFont final : public Component {
public:
  static constexpr const char* kTypeName = "UIFont";
  std::string_view typeName() const override { return kTypeName; }

  /// Name of the font's glyph atlas.
  std::string fontName;

  static void describe(Describe<UIFont>& d);
};

}  // namespace swkit
