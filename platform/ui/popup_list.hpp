#pragma once
// A popup list or menu: the items to choose from.

#include <string>
#include <vector>

#include "platform/ui/widget.hpp"

namespace swkit {

class UIPopupList final : public UIWidget {
public:
  static constexpr const char* kTypeName = "UIPopupList";
  std::string_view typeName() const override { return kTypeName; }

  /// Items in menu order.
  std::vector<std::string> items;

  static void describe(Describe<UIPopupList>& d);
};

}  // namespace swkit
