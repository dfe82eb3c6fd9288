#pragma once
// Scene-file forms of the store contents.
//   hashtable:  null (absent), {"key": value, ...} for text keys, or [[key, value], ...] for keys of
//               any kind but object references
//   array list: null (absent) or [value, ...]
// Values as loadDynamicValue reads them.

#include <optional>
#include <vector>

#include "platform/engine/reflect.hpp"
#include "platform/store/dynamic_value.hpp"
#include "platform/store/ordered_hashtable.hpp"

namespace swkit {

template <>
struct FieldTraits<std::optional<OrderedHashtable>> {
  static std::string_view kind() { return "Hashtable"; }
  static void load(std::optional<OrderedHashtable>& v, const Json& j, LoadContext& c);
  static Json dump(const std::optional<OrderedHashtable>& v);
};

template <>
struct FieldTraits<std::optional<std::vector<DynamicValue>>> {
  static std::string_view kind() { return "ArrayList"; }
  static void load(std::optional<std::vector<DynamicValue>>& v, const Json& j, LoadContext& c);
  static Json dump(const std::optional<std::vector<DynamicValue>>& v);
};

}  // namespace swkit
