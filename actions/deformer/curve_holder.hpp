#pragma once
// The curve holder parameter: holds one animation curve object by reference. It is not a variable
// slot and cannot be bound to a variable. Handing the curve on (value()) shares the object, so
// whoever receives it sees later changes to the holder's curve.
//
// In scene files a holder is written like a curve: an array of keys, or null for no curve.

#include <memory>

#include "platform/deformer/animation_curve.hpp"

namespace swkit {

struct AnimationCurveHolder {
  std::shared_ptr<AnimationCurve> curve;  ///< the held curve (none while cleared)

  /// The curve object itself, not a copy.
  const std::shared_ptr<AnimationCurve>& value() const { return curve; }
  /// A new holder whose curve has no keys.
  static AnimationCurveHolder fresh() { return {std::make_shared<AnimationCurve>()}; }
};

template <>
struct FieldTraits<AnimationCurveHolder> {
  static std::string_view kind() { return "AnimationCurve"; }
  /// Stored keys go into a new curve object of this holder.
  static void load(AnimationCurveHolder& h, const Json& j, LoadContext& c) {
    h.curve = detail::loadCurve(j, c);
  }
  static Json dump(const AnimationCurveHolder& h) { return detail::dumpCurve(h.curve.get()); }
  /// A holder without stored data gets an empty curve, as a stored editor holder would have.
  static void fill(AnimationCurveHolder& h) {
    if (!h.curve) h.curve = std::make_shared<AnimationCurve>();
  }
};

}  // namespace swkit
