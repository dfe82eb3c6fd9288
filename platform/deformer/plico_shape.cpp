/*
 * Measures and samples curves made of straight segments between knots, and reads and writes them
 * as JSON. Length and point lookup walk the same segments, so a closing segment counts in both.
 * The lookup walks twice, first for the total that turns a fraction into a distance, as nothing is
 * cached.
 */
#include "platform/deformer/plico_shape.hpp"

#include <algorithm>

namespace swkit {

namespace {
// Knots of a curve in travel order, with the first repeated at the end when the curve is closed.
template <class F>
void forEachSegment(const PlicoSpline& s, F&& f) {
  const auto& k = s.knots;
  for (size_t i = 1; i < k.size(); ++i) f(k[i - 1], k[i]);
  // Two closed knots get no way back, which would retrace the line: knots 1 m apart give length 1,
  // not 2.
  if (s.closed && k.size() > 2) f(k.back(), k.front());
}
}  // namespace

float PlicoShape::curveLength(int curve) const {
  if (curve < 0 || curve >= curveCount()) return 0;
  float len = 0;
  forEachSegment(splines[static_cast<size_t>(curve)],
                 [&](Vector3 a, Vector3 b) { len += glm::length(b - a); });
  return len;
}

Vector3 PlicoShape::interpolate(int curve, float alpha) const {
  if (curve < 0 || curve >= curveCount()) return Vector3(0);
  const PlicoSpline& s = splines[static_cast<size_t>(curve)];
  if (s.knots.empty()) return Vector3(0);
  float total = curveLength(curve);
  // Covers a single knot and coinciding knots; the negated test also catches a NaN length.
  if (!(total > 0)) return s.knots.front();
  float want = std::clamp(alpha, 0.0f, 1.0f) * total;
  Vector3 out = s.knots.front();
  bool found = false;
  forEachSegment(s, [&](Vector3 a, Vector3 b) {
    if (found) return;
    float seg = glm::length(b - a);
    if (seg > 0 && want <= seg) {
      // For open knots (0,0,0), (1,0,0), (1,1,0) and alpha 0.75, want starts at 1.5; the first
      // segment takes 1, and the remaining 0.5 gives (1, 0.5, 0).
      out = a + (b - a) * (want / seg);
      found = true;
      return;
    }
    want -= seg;
    out = b;  // past this segment (rounding may leave a little over at the end)
  });
  return out;
}

void PlicoShape::describe(Describe<PlicoShape>& d) {
  d.category("Deformers")
      .description("A spline shape: curves through knots, followed by attractors and path deformers.");
  d.field("splines", &PlicoShape::splines).tooltip("The curves of the shape");
}

void FieldTraits<PlicoSpline>::load(PlicoSpline& s, const Json& j, LoadContext& c) {
  if (!j.is_object()) c.fail("a spline { \"knots\": [[x, y, z], ...], \"closed\": false }");
  // Keys missing from the JSON end at their defaults instead of keeping old values.
  s = PlicoSpline{};
  for (auto& [key, v] : j.items()) {
    LoadContext::Scope sc(c, key);
    if (key == "knots")
      FieldTraits<std::vector<Vector3>>::load(s.knots, v, c);
    else if (key == "closed")
      s.closed = detail::readBool(v, c);
    else
      c.fail("unknown key \"" + key + "\" (expected knots or closed)");
  }
}

Json FieldTraits<PlicoSpline>::dump(const PlicoSpline& s) {
  return Json{{"knots", FieldTraits<std::vector<Vector3>>::dump(s.knots)}, {"closed", s.closed}};
}

}  // namespace swkit
