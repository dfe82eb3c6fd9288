#pragma once
// Spline shapes: a component holding one or more curves (splines) through knots, which the
// attractor and the path deformers follow. A curve is selected by its index in the shape.
//
//   { "type": "PlicoShape", "splines": [ { "knots": [[0,0,0], [1,0,0], [1,1,0]], "closed": false } ] }

#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

/// One curve of a shape: knots joined in order, and back to the first when closed.
struct PlicoSpline {
  std::vector<Vector3> knots;  ///< knot positions in the shape's local space, metres
  bool closed = false;         ///< joins the last knot back to the first
};

class PlicoShape final : public Component {
public:
  static constexpr const char* kTypeName = "PlicoShape";
  std::string_view typeName() const override { return kTypeName; }

  std::vector<PlicoSpline> splines;  ///< the curves of the shape

  /// Number of curves.
  int curveCount() const { return static_cast<int>(splines.size()); }
  /// The point at `alpha` (0 start, 1 end) along curve `curve`, by length along its segments;
  /// the origin for a curve index outside the shape or a curve without knots.
  Vector3 interpolate(int curve, float alpha) const;
  /// Length of curve `curve` (0 outside the shape).
  float curveLength(int curve) const;

  static void describe(Describe<PlicoShape>& d);
};

template <>
struct FieldTraits<PlicoSpline> {
  static std::string_view kind() { return "PlicoSpline"; }
  static void load(PlicoSpline& s, const Json& j, LoadContext& c);
  static Json dump(const PlicoSpline& s);
};

}  // namespace swkit
