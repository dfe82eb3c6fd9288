#pragma once
// An animation curve: keys of (time, value, in and out tangents) evaluated as a cubic Hermite
// spline, held by reference (std::shared_ptr) so a deformer and the parameter that set it share
// one curve object. In scene files a curve is an array of keys, each [time, value] or
// [time, value, inTangent, outTangent]:  "defCurve": [[0, 0], [1, 1, 2, 0]]

#include <memory>
#include <vector>

#include "platform/engine/reflect.hpp"

namespace swkit {

struct Keyframe {
  float time = 0;        ///< time of the key, in the curve's own unit (a deformer's t)
  float value = 0;       ///< value at the key
  float inTangent = 0;   ///< slope arriving at the key, value per unit of time
  float outTangent = 0;  ///< slope leaving the key, value per unit of time
  bool operator==(const Keyframe&) const = default;
};

class AnimationCurve {
public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> k);

  /// Adds a key in time order and returns its index; a key at an existing time replaces it.
  int addKey(Keyframe k);
  int addKey(float time, float value) { return addKey(Keyframe{time, value, 0, 0}); }
  /// The value at time t; before the first key the first value, after the last the last value,
  /// 0 without keys.
  float evaluate(float t) const;
  const std::vector<Keyframe>& keys() const { return keys_; }
  size_t length() const { return keys_.size(); }

private:
  std::vector<Keyframe> keys_;  // sorted by time
};

namespace detail {
std::shared_ptr<AnimationCurve> loadCurve(const Json& j, LoadContext& c);
Json dumpCurve(const AnimationCurve* curve);
}  // namespace detail

/// A curve field holds a shared curve object, or none (null).
template <>
struct FieldTraits<std::shared_ptr<AnimationCurve>> {
  static std::string_view kind() { return "AnimationCurve"; }
  static void load(std::shared_ptr<AnimationCurve>& v, const Json& j, LoadContext& c) {
    v = detail::loadCurve(j, c);
  }
  static Json dump(const std::shared_ptr<AnimationCurve>& v) { return detail::dumpCurve(v.get()); }
};

}  // namespace swkit
