#pragma once

#include <cstddef>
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
  bool insert(std::string_view key);

private:
  struct Slot {
    std::string_view key;
    std::size_t hash = 0;
    bool used = false;
  };

  void rehash(std::size_t slots);

  std::vector<Slot> slots_;
  std::size_t size_ = 0;
};

} // namespace swkit::save
