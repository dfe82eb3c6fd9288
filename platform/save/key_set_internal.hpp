#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace swkit::save {

// A set of texts used to find duplicate keys: open addressing over views of texts the caller
// keeps alive, one array, no allocation per key. It grows as it fills, so a count read from
// untrusted data cannot make it reserve more than the keys actually inserted need; reserve()
// is for counts the caller trusts.
class KeySet {
public:
  // Makes room for that many keys without growing.
  void reserve(std::size_t keys);

  // Adds the key; false when it was there already.
  bool insert(std::string_view key) { return insert(key, hashOf(key)); }

  // The same with the key's hashOf() computed beforehand.
  bool insert(std::string_view key, std::uint32_t hash);

  // The hash insert() uses. A caller that knows the keys to come can hash them a few keys ahead
  // and prefetch() their slots, so that the table's cache misses overlap instead of queueing.
  static std::uint32_t hashOf(std::string_view key);

  // Index of the first key that repeats an earlier one, or keys.size() when all differ. The
  // table is sized for exactly these keys and filled with prefetching.
  static std::size_t firstDuplicate(std::span<const std::string_view> keys);

  // Starts loading the slot where a key of that hash is looked up first.
  void prefetch(std::uint32_t hash) const {
    if (!slots_.empty()) {
      __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
    }
  }

private:
  // A slot is 8 bytes (the key's hash and its place in keys_), so a table for a hundred thousand
  // keys stays small enough for the cache; the key itself is compared only when the hashes match.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t index = 0;  // place in keys_ plus one; 0 is a free slot
  };

  void rehash(std::size_t slots);

  std::vector<Slot> slots_;
  std::vector<std::string_view> keys_;
};

}  // namespace swkit::save
