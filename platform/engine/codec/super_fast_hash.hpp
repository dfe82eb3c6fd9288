#pragma once

#include <cstdint>
#include <string_view>

namespace swkit::codec {

// Paul Hsieh's SuperFastHash run over 16-bit code units instead of bytes: each unit is one
// "16-bit piece" of the original algorithm, the units are consumed two per round and the seed is
// the number of units. The save format identifies value types by this hash of the type's name
// (for example 0xFDE9F1EE for "System.String"), so the exact arithmetic is part of the format.
constexpr std::uint32_t superFastHash(std::u16string_view units) {
  if (units.empty()) {
    return 0;
  }
  auto hash = static_cast<std::uint32_t>(units.size());
  std::size_t i = 0;
  for (std::size_t rounds = units.size() / 2; rounds > 0; --rounds, i += 2) {
    hash += units[i];
    const std::uint32_t tmp = (std::uint32_t{units[i + 1]} << 11) ^ hash;
    hash = (hash << 16) ^ tmp;
    hash += hash >> 11;
  }
  if (units.size() % 2 != 0) {
    hash += units[i];
    hash ^= hash << 11;
    hash += hash >> 17;
  }
  // Final avalanche of the last bits.
  hash ^= hash << 3;
  hash += hash >> 5;
  hash ^= hash << 4;
  hash += hash >> 17;
  hash ^= hash << 25;
  hash += hash >> 6;
  return hash;
}

}  // namespace swkit::codec
