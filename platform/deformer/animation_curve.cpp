/*
 * Keeps curve keys sorted by time with no two at the same time, and evaluates between neighbours.
 * Loading goes through addKey as well, so keys in a file may come in any order and a later
 * duplicate replaces an earlier one.
 */
#include "platform/deformer/animation_curve.hpp"

#include <algorithm>
#include <cmath>

namespace swkit {

AnimationCurve::AnimationCurve(std::vector<Keyframe> k) {
  for (const Keyframe& key : k) addKey(key);
}

int AnimationCurve::addKey(Keyframe k) {
  auto it = std::lower_bound(keys_.begin(), keys_.end(), k.time,
                             [](const Keyframe& a, float t) { return a.time < t; });
  if (it != keys_.end() && it->time == k.time) {
    *it = k;
  } else {
    it = keys_.insert(it, k);
  }
  return static_cast<int>(it - keys_.begin());
}

float AnimationCurve::evaluate(float t) const {
  if (keys_.empty()) return 0;
  if (!(t > keys_.front().time)) return keys_.front().value;  // also for NaN
  if (t >= keys_.back().time) return keys_.back().value;
  // Here t lies strictly between the first and last times, so hi has a key before it and a.time <=
  // t < b.time, which keeps dt above 0.
  auto hi =
      std::upper_bound(keys_.begin(), keys_.end(), t, [](float x, const Keyframe& k) { return x < k.time; });
  const Keyframe& b = *hi;
  const Keyframe& a = *(hi - 1);
  float dt = b.time - a.time;
  float s = (t - a.time) / dt;
  float s2 = s * s, s3 = s2 * s;
  // With keys [0, 0] and [1, 1, 2, 0] at t = 0.5, h01 is 0.5 and h11 is -0.125, giving 0.5 - 0.125
  // * 2 = 0.25.
  float h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

namespace detail {

std::shared_ptr<AnimationCurve> loadCurve(const Json& j, LoadContext& c) {
  if (j.is_null()) return nullptr;
  if (!j.is_array())
    c.fail("an array of curve keys, each [time, value] or [time, value, inTangent, outTangent]");
  auto curve = std::make_shared<AnimationCurve>();
  for (size_t i = 0; i < j.size(); ++i) {
    LoadContext::Scope s(c, i);
    const Json& k = j[i];
    if (!k.is_array() || (k.size() != 2 && k.size() != 4))
      c.fail("a key [time, value] or [time, value, inTangent, outTangent]");
    float f[4] = {0, 0, 0, 0};
    for (size_t n = 0; n < k.size(); ++n) {
      LoadContext::Scope sn(c, n);
      f[n] = detail::readFloat(k[n], c);
      // A NaN time would break the ordering that the binary searches depend on.
      if (!std::isfinite(f[n])) c.fail("a finite number");
    }
    curve->addKey(Keyframe{f[0], f[1], f[2], f[3]});
  }
  return curve;
}

Json dumpCurve(const AnimationCurve* curve) {
  if (!curve) return nullptr;
  Json a = Json::array();
  for (const Keyframe& k : curve->keys())
    a.push_back(Json::array({k.time, k.value, k.inTangent, k.outTangent}));
  return a;
}

}  // namespace detail
}  // namespace swkit
