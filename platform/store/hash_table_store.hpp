#pragma once
// The hashtable store: a component holding a hashtable of dynamic values under a reference name,
// so that several stores on one object can be told apart.

#include <optional>
#include <string>

#include "platform/engine/component.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/store/store_fields.hpp"

namespace swkit {

class HashTableStore final : public Component {
public:
  static constexpr const char* kTypeName = "HashTableStore";
  std::string_view typeName() const override { return kTypeName; }

  /// Name that tells this store apart from the others on its object.
  std::string referenceName;
  /// The table, in insertion order; absent until one is made.
  std::optional<OrderedHashtable> hashtable = OrderedHashtable{};

  static void describe(Describe<HashTableStore>& d);
};

}  // namespace swkit
