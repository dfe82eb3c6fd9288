#pragma once
// The array-list store: a component holding an ordered list of dynamic values under a reference
// name, so that several stores on one object can be told apart.

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/store/store_fields.hpp"

namespace swkit {

class ArrayListStore final : public Component {
public:
  static constexpr const char* kTypeName = "ArrayListStore";
  std::string_view typeName() const override { return kTypeName; }

  /// Name that tells this store apart from the others on its object.
  std::string referenceName;
  /// The list; absent until one is made.
  std::optional<std::vector<DynamicValue>> arrayList = std::vector<DynamicValue>{};

  static void describe(Describe<ArrayListStore>& d);
};

}  // namespace swkit
