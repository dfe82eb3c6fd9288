#pragma once
// A hashtable of dynamic values that keeps its entries in insertion order. Keys are dynamic
// values too; text keys (the usual case) are found through an index, other keys by a scan.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/store/dynamic_value.hpp"

namespace swkit {

class OrderedHashtable {
public:
  using Entry = std::pair<DynamicValue, DynamicValue>;

  /// The entries in insertion order.
  const std::vector<Entry>& entries() const { return entries_; }
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  /// Removes every entry.
  void clear();
  /// Makes room for that many entries.
  void reserve(size_t n);
  /// Sets the value of a key: replaces it where it stands, or appends a new entry.
  void set(DynamicValue key, DynamicValue value);
  /// The value of a key, or nullptr.
  const DynamicValue* find(const DynamicValue& key) const;
  DynamicValue* find(const DynamicValue& key);
  /// The value of a text key, or nullptr.
  const DynamicValue* find(std::string_view key) const;
  bool contains(const DynamicValue& key) const { return find(key) != nullptr; }
  /// Removes a key; false when it was not there.
  bool remove(const DynamicValue& key);
  /// The value of entry i (loaders fill object references in place).
  DynamicValue& valueAt(size_t i) { return entries_[i].second; }
  /// The key of entry i, for non-text keys only (a text key would leave the index stale).
  DynamicValue& objectKeyAt(size_t i) { return entries_[i].first; }

  bool operator==(const OrderedHashtable& o) const;

private:
  // The index of text keys: open addressing, slots of the key's hash and its entry's place plus
  // one (0: free), at most half full. Keys live once, in entries_.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = 0;
  };
  static std::uint32_t hashOf(std::string_view key);
  long indexOf(const DynamicValue& key) const;
  long indexOfText(std::string_view key) const;
  void addToIndex(std::string_view key, size_t entry);
  void reindex(size_t slots);

  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  size_t textKeys_ = 0;
};

}  // namespace swkit
