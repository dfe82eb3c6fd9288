/*
 * Finds repeated texts with a linear-probing hash table whose slots refer to a separate key array.
 * Growth keeps at least half the slots free, which is what ends every probe.
 */
#include "platform/save/key_set_internal.hpp"

#include <functional>
#include <limits>
#include <stdexcept>

namespace swkit::save {

void KeySet::reserve(std::size_t keys) {
  // The slot count stays a power of two, since probing masks the hash instead of dividing: 100
  // keys need 200 slots and get 256.
  std::size_t slots = 64;
  while (slots < keys * 2) {
    slots *= 2;
  }
  if (slots > slots_.size()) {
    rehash(slots);
  }
  keys_.reserve(keys);
}

std::uint32_t KeySet::hashOf(std::string_view key) {
  const auto full = static_cast<std::uint64_t>(std::hash<std::string_view>{}(key));
  return static_cast<std::uint32_t>(full ^ (full >> 32));
}

bool KeySet::insert(std::string_view key, std::uint32_t hash) {
  // Keep the load at or below one half, so probe runs stay short.
  if ((keys_.size() + 1) * 2 > slots_.size()) {
    rehash(slots_.empty() ? 64 : slots_.size() * 2);
  }
  if (keys_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
    throw std::length_error("KeySet: too many keys");
  }
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.index == 0) {
      // Pushing first makes the new size the key's place plus one, keeping 0 for free slots.
      keys_.push_back(key);
      slot = Slot{hash, static_cast<std::uint32_t>(keys_.size())};
      return true;
    }
    if (slot.hash == hash && keys_[slot.index - 1] == key) {
      return false;
    }
  }
}

std::size_t KeySet::firstDuplicate(std::span<const std::string_view> keys) {
  KeySet set;
  set.reserve(keys.size());
  constexpr std::size_t kAhead = 16;
  std::uint32_t hashes[kAhead];
  const std::size_t n = keys.size();
  for (std::size_t i = 0; i < n && i < kAhead; ++i) {
    hashes[i] = hashOf(keys[i]);
    set.prefetch(hashes[i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    // The array is a ring of the next 16 hashes: pass 0 uses entry 0, then refills it for key 16.
    const std::uint32_t hash = hashes[i % kAhead];
    if (i + kAhead < n) {
      hashes[i % kAhead] = hashOf(keys[i + kAhead]);
      set.prefetch(hashes[i % kAhead]);
    }
    if (!set.insert(keys[i], hash)) {
      return i;
    }
  }
  return n;
}

void KeySet::rehash(std::size_t slots) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(slots, Slot{});
  const std::size_t mask = slots - 1;
  // Stored keys are already distinct and keys_ is unchanged, so slots move by their saved hash
  // without comparing texts.
  for (const Slot& slot : old) {
    if (slot.index == 0) {
      continue;
    }
    std::size_t i = slot.hash & mask;
    while (slots_[i].index != 0) {
      i = (i + 1) & mask;
    }
    slots_[i] = slot;
  }
}

}  // namespace swkit::save
