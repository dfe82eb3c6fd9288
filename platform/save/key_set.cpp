#include "platform/save/key_set.hpp"

#include <functional>

namespace swkit::save {

void KeySet::reserve(std::size_t keys) {
  std::size_t slots = 64;
  while (slots < keys * 2) {
    slots *= 2;
  }
  if (slots > slots_.size()) {
    rehash(slots);
  }
}

bool KeySet::insert(std::string_view key) {
  // Keep the load at or below one half, so probe runs stay short.
  if ((size_ + 1) * 2 > slots_.size()) {
    rehash(slots_.empty() ? 64 : slots_.size() * 2);
  }
  const std::size_t hash = std::hash<std::string_view>{}(key);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (!slot.used) {
      slot = Slot{key, hash, true};
      ++size_;
      return true;
    }
    if (slot.hash == hash && slot.key == key) {
      return false;
    }
  }
}

void KeySet::rehash(std::size_t slots) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots, Slot{});
  const std::size_t mask = slots - 1;
  for (const Slot& slot : old) {
    if (!slot.used) {
      continue;
    }
    std::size_t i = slot.hash & mask;
    while (slots_[i].used) {
      i = (i + 1) & mask;
    }
    slots_[i] = slot;
  }
}

} // namespace swkit::save
