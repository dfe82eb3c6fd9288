/*
 * Keeps key and value pairs in one vector in insertion order and speeds up text lookups with a
 * separate array of hash slots that hold positions, not keys. A text lookup probes the slots,
 * while a key of another kind is compared entry by entry. The two arrays have to agree, so
 * appending a text key also fills a slot, and removing an entry rebuilds the slots.
 */
#include "platform/store/ordered_hashtable.hpp"

#include <functional>

namespace swkit {

std::uint32_t OrderedHashtable::hashOf(std::string_view key) {
  const auto full = static_cast<std::uint64_t>(std::hash<std::string_view>{}(key));
  // Folds the upper half of a 64-bit hash into the lower, so that both halves influence the slot
  // chosen.
  return static_cast<std::uint32_t>(full ^ (full >> 32));
}

void OrderedHashtable::clear() {
  entries_.clear();
  slots_.clear();
  textKeys_ = 0;
}

void OrderedHashtable::reserve(size_t n) {
  entries_.reserve(n);
  // The slot count stays a power of two, because the probes use size - 1 as a bit mask. For n = 20
  // the loop goes 16, 32, 64.
  size_t slots = 16;
  while (slots < n * 2) slots *= 2;
  if (slots > slots_.size()) reindex(slots);
}

long OrderedHashtable::indexOfText(std::string_view key) const {
  if (slots_.empty()) return -1;
  const std::uint32_t hash = hashOf(key);
  const size_t mask = slots_.size() - 1;
  // The loop has no bound of its own: it ends at a match or a free slot, and there is a free one
  // because the index is at most half full.
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.entry == 0) return -1;
    if (s.hash == hash && std::get<std::string>(entries_[s.entry - 1].first) == key)
      return static_cast<long>(s.entry - 1);
  }
}

long OrderedHashtable::indexOf(const DynamicValue& key) const {
  if (const auto* s = std::get_if<std::string>(&key)) return indexOfText(*s);
  for (size_t i = 0; i < entries_.size(); ++i)
    if (sameValue(entries_[i].first, key)) return static_cast<long>(i);
  return -1;
}

void OrderedHashtable::addToIndex(std::string_view key, size_t entry) {
  // Tested before probing, so that the search below finds a free slot. With textKeys_ at 8 and 16
  // slots, 18 > 16 doubles them to 32.
  if ((textKeys_ + 1) * 2 > slots_.size()) reindex(slots_.empty() ? 16 : slots_.size() * 2);
  const std::uint32_t hash = hashOf(key);
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  while (slots_[i].entry != 0) i = (i + 1) & mask;
  slots_[i] = Slot{hash, static_cast<std::uint32_t>(entry + 1)};
  ++textKeys_;
}

void OrderedHashtable::set(DynamicValue key, DynamicValue value) {
  if (long i = indexOf(key); i >= 0) {
    entries_[static_cast<size_t>(i)].second = std::move(value);
    return;
  }
  entries_.emplace_back(std::move(key), std::move(value));
  if (const auto* s = std::get_if<std::string>(&entries_.back().first)) addToIndex(*s, entries_.size() - 1);
}

// The pointer reaches into entries_, so adding or removing entries can invalidate it.
const DynamicValue* OrderedHashtable::find(const DynamicValue& key) const {
  long i = indexOf(key);
  return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].second;
}

DynamicValue* OrderedHashtable::find(const DynamicValue& key) {
  long i = indexOf(key);
  return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].second;
}

const DynamicValue* OrderedHashtable::find(std::string_view key) const {
  long i = indexOfText(key);
  return i < 0 ? nullptr : &entries_[static_cast<size_t>(i)].second;
}

bool OrderedHashtable::remove(const DynamicValue& key) {
  long i = indexOf(key);
  if (i < 0) return false;
  entries_.erase(entries_.begin() + i);
  // Erasing moves later entries down by one, which makes their slots point one too far. Rebuilding
  // also avoids a hole in a probe run, where a search would stop too early.
  reindex(slots_.size());
  return true;
}

void OrderedHashtable::reindex(size_t slots) {
  slots_.assign(slots, Slot{});
  textKeys_ = 0;
  if (slots == 0) return;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (const auto* s = std::get_if<std::string>(&entries_[i].first)) addToIndex(*s, i);
}

// Order counts: the same pairs inserted in a different order compare unequal.
bool OrderedHashtable::operator==(const OrderedHashtable& o) const {
  if (entries_.size() != o.entries_.size()) return false;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (!sameValue(entries_[i].first, o.entries_[i].first) ||
        !sameValue(entries_[i].second, o.entries_[i].second))
      return false;
  return true;
}

}  // namespace swkit
