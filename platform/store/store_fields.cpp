/*
 * Converts optional hashtables and lists of dynamic values to and from JSON, with null for an
 * absent container. While loading, each container value is read with a callback that can find its
 * place again later. The callbacks go through the optional by key or index instead of keeping a
 * pointer to the element, because elements can move as the container grows.
 */
#include "platform/store/store_fields.hpp"

namespace swkit {

namespace {

bool isObjectReference(const DynamicValue& v) {
  return std::holds_alternative<Ref<Texture2D>>(v) || std::holds_alternative<Ref<SceneObject>>(v) ||
         std::holds_alternative<Ref<Object>>(v);
}

// Index of a key just set (its entry stays where it is for the rest of the load).
size_t indexOfKey(const OrderedHashtable& t, const DynamicValue& key) {
  for (size_t i = 0; i < t.size(); ++i)
    if (sameValue(t.entries()[i].first, key)) return i;
  return t.size();
}

}  // namespace

void FieldTraits<std::optional<OrderedHashtable>>::load(std::optional<OrderedHashtable>& v, const Json& j,
                                                        LoadContext& c) {
  if (j.is_null()) {
    v.reset();
    return;
  }
  // Starts from an empty table, so nothing from an earlier value is merged in.
  v.emplace();
  OrderedHashtable& table = *v;
  // The callback owns a copy of the key but refers to the optional itself, so v must stay at its
  // address for as long as the callback may be called. It yields null if the table or the key is
  // gone by then.
  auto locate = [&v](std::string key) {
    return [&v, key = std::move(key)]() -> DynamicValue* { return v ? v->find(DynamicValue(key)) : nullptr; };
  };
  if (j.is_object()) {
    table.reserve(j.size());
    for (auto& [key, value] : j.items()) {
      LoadContext::Scope s(c, key);
      table.set(key, loadDynamicValue(value, c, locate(key)));
    }
    return;
  }
  if (!j.is_array())
    c.fail("expected null, an object of text keys to values, or an array of [key, value] pairs");
  for (size_t i = 0; i < j.size(); ++i) {
    LoadContext::Scope s(c, i);
    const Json& pair = j[i];
    // The lines below index pair[0] and pair[1], so they rely on fail not returning.
    if (!pair.is_array() || pair.size() != 2) c.fail("expected a [key, value] pair");
    DynamicValue key;
    {
      LoadContext::Scope k(c, 0);
      // A key offers no place to fill in later, hence the callback that returns null and the
      // refusal of object references.
      key = loadDynamicValue(pair[0], c, [] { return nullptr; });
      if (isObjectReference(key)) c.fail("a key that is not an object reference");
    }
    LoadContext::Scope val(c, 1);
    if (const auto* text = std::get_if<std::string>(&key)) {
      table.set(key, loadDynamicValue(pair[1], c, locate(*text)));
    } else {
      // The entry is made with an empty value first, so that its index is known before the value
      // is loaded. A repeated key reuses its entry, and the later value wins.
      table.set(key, std::monostate{});
      size_t at = indexOfKey(table, key);
      table.valueAt(at) = loadDynamicValue(pair[1], c, [&v, at]() -> DynamicValue* {
        return v && at < v->size() ? &v->valueAt(at) : nullptr;
      });
    }
  }
}

Json FieldTraits<std::optional<OrderedHashtable>>::dump(const std::optional<OrderedHashtable>& v) {
  if (!v) return nullptr;
  // One key that is not text switches the whole table to pairs: "a" with 1 and 2 with "b" give
  // [["a", 1], [2, "b"]]. An empty table counts as all text and becomes {}, which loads back as
  // present, unlike null.
  bool textKeys = true;
  for (const auto& [key, value] : v->entries())
    textKeys = textKeys && std::holds_alternative<std::string>(key);
  if (textKeys) {
    Json o = Json::object();
    for (const auto& [key, value] : v->entries()) o[std::get<std::string>(key)] = dumpDynamicValue(value);
    return o;
  }
  Json a = Json::array();
  for (const auto& [key, value] : v->entries())
    a.push_back(Json::array({dumpDynamicValue(key), dumpDynamicValue(value)}));
  return a;
}

void FieldTraits<std::optional<std::vector<DynamicValue>>>::load(std::optional<std::vector<DynamicValue>>& v,
                                                                 const Json& j, LoadContext& c) {
  if (j.is_null()) {
    v.reset();
    return;
  }
  if (!j.is_array()) c.fail("expected null or an array of values");
  v.emplace();
  v->reserve(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    LoadContext::Scope s(c, i);
    // Element i is appended only after its load returns, so during that load the callback yields
    // null: for i = 2 the size is still 2.
    v->push_back(loadDynamicValue(
        j[i], c, [&v, i]() -> DynamicValue* { return v && i < v->size() ? &(*v)[i] : nullptr; }));
  }
}

Json FieldTraits<std::optional<std::vector<DynamicValue>>>::dump(
    const std::optional<std::vector<DynamicValue>>& v) {
  if (!v) return nullptr;
  Json a = Json::array();
  for (const DynamicValue& e : *v) a.push_back(dumpDynamicValue(e));
  return a;
}

}  // namespace swkit
