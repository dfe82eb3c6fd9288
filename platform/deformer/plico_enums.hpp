#pragma once
// Enumerations of the deformer library, with the integer values stored data relies on.

#include <utility>

#include "platform/engine/reflect.hpp"

namespace swkit {

/// Axis a deformer works along.
enum class PlicoAxis : int { X = 0, Y = 1, Z = 2 };

template <> struct EnumNames<PlicoAxis> {
  static constexpr const char* kName = "PlicoAxis";
  static constexpr std::pair<const char*, int> items[] = {{"X", 0}, {"Y", 1}, {"Z", 2}};
};

}  // namespace swkit
