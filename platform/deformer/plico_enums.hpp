#pragma once
// Enumerations of the deformer library, with the integer values stored data relies on.

#include <utility>

#include "platform/engine/reflect.hpp"

namespace swkit {

/// Axis a deformer works along.
enum class PlicoAxis : int { X = 0, Y = 1, Z = 2 };
/// Axes a taper acts on.
enum class PlicoEffectAxis : int { X = 0, Y = 1, XY = 2 };
/// Material of a melt: how readily it flows.
enum class PlicoMeltMat : int { Ice = 0, Glass = 1, Jelly = 2, Plastic = 3, Custom = 4 };
/// What a push follows.
enum class PlicoNormType : int { Normals = 0, Vertices = 1, Average = 2 };
/// Colour channel of a map.
enum class PlicoChannel : int { Red = 0, Green = 1, Blue = 2, Alpha = 3 };
/// What an animation does at its end.
enum class PlicoRepeatMode : int { Loop = 0, Clamp = 1, PingPong = 2 };
/// Interpolation between cached frames.
enum class PlicoInterpMethod : int { None = 0, Linear = 1, Bez = 2 };
/// How a point cache combines with the mesh.
enum class PlicoBlendAnimMode : int { Replace = 0, Additive = 1 };

template <>
struct EnumNames<PlicoAxis> {
  static constexpr const char* kName = "PlicoAxis";
  static constexpr std::pair<const char*, int> items[] = {{"X", 0}, {"Y", 1}, {"Z", 2}};
};
template <>
struct EnumNames<PlicoEffectAxis> {
  static constexpr const char* kName = "PlicoEffectAxis";
  static constexpr std::pair<const char*, int> items[] = {{"X", 0}, {"Y", 1}, {"XY", 2}};
};
template <>
struct EnumNames<PlicoMeltMat> {
  static constexpr const char* kName = "PlicoMeltMat";
  static constexpr std::pair<const char*, int> items[] = {
      {"Ice", 0}, {"Glass", 1}, {"Jelly", 2}, {"Plastic", 3}, {"Custom", 4}};
};
template <>
struct EnumNames<PlicoNormType> {
  static constexpr const char* kName = "PlicoNormType";
  static constexpr std::pair<const char*, int> items[] = {{"Normals", 0}, {"Vertices", 1}, {"Average", 2}};
};
template <>
struct EnumNames<PlicoChannel> {
  static constexpr const char* kName = "PlicoChannel";
  static constexpr std::pair<const char*, int> items[] = {
      {"Red", 0}, {"Green", 1}, {"Blue", 2}, {"Alpha", 3}};
};
template <>
struct EnumNames<PlicoRepeatMode> {
  static constexpr const char* kName = "PlicoRepeatMode";
  static constexpr std::pair<const char*, int> items[] = {{"Loop", 0}, {"Clamp", 1}, {"PingPong", 2}};
};
template <>
struct EnumNames<PlicoInterpMethod> {
  static constexpr const char* kName = "PlicoInterpMethod";
  static constexpr std::pair<const char*, int> items[] = {{"None", 0}, {"Linear", 1}, {"Bez", 2}};
};
template <>
struct EnumNames<PlicoBlendAnimMode> {
  static constexpr const char* kName = "PlicoBlendAnimMode";
  static constexpr std::pair<const char*, int> items[] = {{"Replace", 0}, {"Additive", 1}};
};

}  // namespace swkit
