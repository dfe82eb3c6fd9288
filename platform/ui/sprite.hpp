#pragma once
// A sprite widget: shows one named sprite of an atlas.

#include <string>

#include "platform/ui/widget.hpp"

namespace swkit {

class UISprite final : public UIWidget {
public:
  static constexpr const char* kTypeName = "UISprite";
  std::string_view typeName() const override { return kTypeName; }

  /// Name of the sprite shown.
  std::string spriteName;

  static void describe(Describe<UISprite>& d);
};

}  // namespace swkit
