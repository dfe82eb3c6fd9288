#include "actions/persistence/stash_actions.hpp"

#include <stdexcept>

#include "actions/persistence/statewright_utils.hpp"
#include "platform/save/save_file.hpp"

namespace swkit {

// ---- hashtables -------------------------------------------------------------------------------

HashTableKind::Payload HashTableKind::build(StateAction& action, const Store& s) {
  // Conversion messages go to the calling action's machine log.
  const PersistenceLog log(action);
  Payload out;
  out.reserve(s.hashtable->size());
  // Every key must be a text: check them all before a single value is turned into text.
  for (const auto& [key, value] : s.hashtable->entries())
    if (!std::holds_alternative<std::string>(key))
      throw std::runtime_error("HashTable key of kind " + dynamicTypeName(key) +
                               " is not a text: the table is neither saved nor sent");
  // The loop above has rejected other key kinds, so std::get cannot throw here. With keys "a" and
  // 7, that loop throws and this one never starts.
  for (const auto& [key, value] : s.hashtable->entries())
    out.emplace_back(std::get<std::string>(key), StatewrightUtils::ParseValueToString(value, log));
  return out;
}

// Replaces the contents rather than merging: the existing table object is cleared and refilled, so
// an empty payload leaves it empty.
void HashTableKind::fill(StateAction& action, Store& s, const Payload& p) {
  const PersistenceLog log(action);
  OrderedHashtable& table = *s.hashtable;
  table.clear();
  table.reserve(p.size());
  for (const auto& [key, text] : p) table.set(key, StatewrightUtils::ParseValueFromString(text, log));
}

HashTableKind::Payload HashTableKind::loadFile(const RootedPath& file, const std::string& tag) {
  return save::loadDictionary(file, tag);
}

save::SaveReport HashTableKind::saveFile(const RootedPath& file, const std::string& tag, const Payload& p) {
  return save::saveDictionary(file, tag, p);
}

// ---- array lists ------------------------------------------------------------------------------

ArrayListKind::Payload ArrayListKind::build(StateAction& action, const Store& s) {
  // There are no keys to check, and position carries the meaning: three elements give three texts
  // in the same order.
  const PersistenceLog log(action);
  Payload out;
  out.reserve(s.arrayList->size());
  for (const DynamicValue& v : *s.arrayList) out.push_back(StatewrightUtils::ParseValueToString(v, log));
  return out;
}

void ArrayListKind::fill(StateAction& action, Store& s, const Payload& p) {
  const PersistenceLog log(action);
  std::vector<DynamicValue>& list = *s.arrayList;
  list.clear();
  list.reserve(p.size());
  for (const std::string& text : p) list.push_back(StatewrightUtils::ParseValueFromString(text, log));
}

ArrayListKind::Payload ArrayListKind::loadFile(const RootedPath& file, const std::string& tag) {
  return save::loadList(file, tag);
}

save::SaveReport ArrayListKind::saveFile(const RootedPath& file, const std::string& tag, const Payload& p) {
  return save::saveList(file, tag, p);
}

}  // namespace swkit
