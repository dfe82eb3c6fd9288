#pragma once
// The root of a UI: scales a virtual screen of `manualHeight` UI units to the real screen.

#include "platform/engine/component.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

class UIRoot final : public Component {
public:
  static constexpr const char* kTypeName = "UIRoot";
  std::string_view typeName() const override { return kTypeName; }

  /// Height of the virtual screen in UI units.
  int manualHeight = 720;

  static void describe(Describe<UIRoot>& d);
};

}  // namespace swkit
