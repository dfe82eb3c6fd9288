/*
 * Deforms arrays of points in place, with helpers for noise, polylines, texture sampling and
 * repeat modes. A typical kernel first derives its constants from the settings and the
 * KernelFrame, then rewrites f.q in one loop, so lengths and radii measured beforehand describe
 * the shape as it was before the move. axesOf maps the chosen axis to w and the two across it to u
 * and v, which lets one formula serve any axis. Coordinates count from the frame's origin, so
 * bends, twists and tapers leave the plane w = 0 unchanged. A Polyline must be built with at least
 * two distinct points before it is sampled.
 */
#include <algorithm>
#include <cmath>

#include "platform/deformer/animation_curve.hpp"
#include "platform/deformer/deform_kernels_internal.hpp"

namespace swkit::detail {

namespace {

/// The points' own span along one axis, or the field's.
Span1 spanOf(const KernelFrame& f, int axis) { return {f.lo[axis], f.hi[axis]}; }

/// The length over which a bend, twist, taper or skew reaches its full setting: the region's when
/// it is on, else the extent along the axis.
float fullLength(const KernelFrame& f, int axis, const Region& r) {
  // from and to may come in either order, hence the absolute value. The result can be zero, so
  // callers test !(len > 0) before dividing by it, a test that also rejects NaN.
  return r.on ? std::fabs(r.to - r.from) : spanOf(f, axis).extent();
}

/// w held within the region when it is on.
inline float held(float w, const Region& r, float lo, float hi) { return r.on ? std::clamp(w, lo, hi) : w; }

// The region's ends in ascending order, which std::clamp in held() requires.
struct RegionSpan {
  float lo, hi;
};
RegionSpan regionSpan(const Region& r) { return {std::min(r.from, r.to), std::max(r.from, r.to)}; }

/// Rotates (u, v) by an angle whose cosine and sine are given.
inline void turn(float& u, float& v, float c, float s) {
  // nu is kept apart because the line for v still needs the old u.
  const float nu = c * u - s * v;
  v = s * u + c * v;
  u = nu;
}

/// The bend of one point: curvature k (per metre), w held at wc.
inline void bendPoint(float& bu, float& w, float k, float wc) {
  // The part up to wc is laid on an arc of radius 1/k; what lies past it runs on straight along
  // the tangent there. With k = 1, bu = 0 and w = wc = pi/2, the point lands at bu = 1, w = 1. k
  // must not be zero, since both results divide by it.
  const float al = k * wc;
  const float ca = std::cos(al), sa = std::sin(al);
  // 1 - cos(al) is written as 2 sin²(al/2), which keeps its precision for small angles, where
  // subtracting two nearly equal numbers would lose it.
  const float half = std::sin(al * 0.5f);
  const float past = w - wc;
  const float nu = 2 * half * half / k + bu * ca + past * sa;
  w = sa / k - bu * sa + past * ca;
  bu = nu;
}

/// Bends every point along axis `a` with curvature k towards direction `dir` (degrees).
void bendAll(const KernelFrame& f, Axes ax, float k, float dir, const Region& region) {
  const RegionSpan rs = regionSpan(region);
  const bool turned = dir != 0;
  const float cd = std::cos(dir * kDegToRad), sd = std::sin(dir * kDegToRad);
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    float u = q[ax.u], v = q[ax.v], w = q[ax.w];
    // Turning by -dir puts the bend direction on u, so bendPoint handles only u and w. The
    // opposite turn afterwards restores the orientation, and both must be skipped or done
    // together.
    if (turned) turn(u, v, cd, -sd);  // into the plane of the bend
    bendPoint(u, w, k, held(w, region, rs.lo, rs.hi));
    if (turned) turn(u, v, cd, sd);
    q[ax.u] = u;
    q[ax.v] = v;
    q[ax.w] = w;
  }
}

}  // namespace

// With a field the radius is half the box's wider side; otherwise it is the largest distance of a
// point from the axis through the origin. Squares are compared and one root is taken at the end.
// No points gives 0, which callers must allow for.
float radialMax(const KernelFrame& f, Axes a) {
  if (f.field) return 0.5f * std::max(f.hi[a.u] - f.lo[a.u], f.hi[a.v] - f.lo[a.v]);
  float m = 0;
  for (size_t i = 0; i < f.n; ++i) m = std::max(m, f.q[i][a.u] * f.q[i][a.u] + f.q[i][a.v] * f.q[i][a.v]);
  return std::sqrt(m);
}

// Works as radialMax does, but in all three axes: half the box's diagonal for a field, else the
// farthest point from the origin.
float centreMax(const KernelFrame& f) {
  if (f.field) return 0.5f * glm::length(f.hi - f.lo);
  float m = 0;
  for (size_t i = 0; i < f.n; ++i) m = std::max(m, glm::dot(f.q[i], f.q[i]));
  return std::sqrt(m);
}

// ---- Bend, Twist, Taper, Skew, Stretch, Squeeze, RadialSkew ------------------------------------

void bend(const BendArgs& a, const KernelFrame& f) {
  const Axes ax = axesOf(a.axis);
  const float len = fullLength(f, ax.w, a.region);
  if (!(len > 0)) return;
  // Dividing the angle in radians by the length gives the curvature: 90 degrees over a length of 2
  // is about 0.785 per unit, an arc of radius 1.27.
  bendAll(f, ax, a.angle * kDegToRad / len, a.dir, a.region);
}

// The curvature comes straight from the radius, so no length along the axis is needed. The radius
// must not be zero, and its sign chooses the side the points curl towards.
void wrap(float radius, float dir, int axis, const KernelFrame& f) {
  bendAll(f, axesOf(axis), 1 / radius, dir, Region{});
}

void twist(const TwistArgs& a, const KernelFrame& f) {
  const Axes ax = axesOf(a.axis);
  const float len = fullLength(f, ax.w, a.region);
  if (!(len > 0)) return;
  const RegionSpan rs = regionSpan(a.region);
  const float perT = a.angle * kDegToRad;
  // The bias acts as a power of two in the exponent: 0 gives an even twist, 1 gives t squared. At
  // t = 0.5 with an angle of 90, a bias of 1 turns the point by 22.5 degrees instead of 45.
  const float expo = std::exp2(a.bias);
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const float t = held(q[ax.w], a.region, rs.lo, rs.hi) / len;
    // t is negative on the far side of the origin, where pow with a fractional exponent would give
    // NaN. The power is taken of the magnitude and the sign put back, so the two sides twist in
    // opposite senses.
    const float s = a.bias == 0 ? t : std::copysign(std::pow(std::fabs(t), expo), t);
    const float g = perT * s;
    float u = q[ax.u], v = q[ax.v];
    turn(u, v, std::cos(g), std::sin(g));
    q[ax.u] = u;
    q[ax.v] = v;
  }
}

void taper(const TaperArgs& a, const KernelFrame& f) {
  const Axes ax = axesOf(a.axis);
  const float len = fullLength(f, ax.w, a.region);
  if (!(len > 0)) return;
  const RegionSpan rs = regionSpan(a.region);
  // An effectAxis of 0 scales only u, 1 only v, and other values scale both.
  const bool first = a.effectAxis != 1, second = a.effectAxis != 0;
  const bool turned = a.dir != 0 && !(first && second);  // a scale of both axes ignores the turn
  const float cd = std::cos(a.dir * kDegToRad), sd = std::sin(a.dir * kDegToRad);
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const float t = held(q[ax.w], a.region, rs.lo, rs.hi) / len;
    const float g = a.sym ? std::fabs(t) : t;
    // The crv term vanishes at g = 0 and g = 1, so it shapes the profile between them without
    // changing either end. With amount -0.5, crv 0.4 and g = 0.5, the scale is 1 - 0.25 + 0.1 =
    // 0.85.
    const float s = 1 + a.amount * g + a.crv * g * (1 - g);
    float u = q[ax.u], v = q[ax.v];
    if (turned) turn(u, v, cd, -sd);
    if (first) u *= s;
    if (second) v *= s;
    if (turned) turn(u, v, cd, sd);
    q[ax.u] = u;
    q[ax.v] = v;
  }
}

void skew(const SkewArgs& a, const KernelFrame& f) {
  const Axes ax = axesOf(a.axis);
  const float len = fullLength(f, ax.w, a.region);
  if (!(len > 0)) return;
  const RegionSpan rs = regionSpan(a.region);
  // The amount is the whole sideways shift over len, so it is turned into a shift per unit of w.
  // Past a region wc stops growing, and those points move by the same shift as the region's end.
  const float du = a.amount * std::cos(a.dir * kDegToRad) / len;
  const float dv = a.amount * std::sin(a.dir * kDegToRad) / len;
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const float wc = held(q[ax.w], a.region, rs.lo, rs.hi);
    q[ax.u] += du * wc;
    q[ax.v] += dv * wc;
  }
}

void stretch(const StretchArgs& a, const KernelFrame& f) {
  const Axes ax = axesOf(a.axis);
  const RegionSpan rs = regionSpan(a.region);
  const float s = 1 + a.amount;
  // Scaling both cross axes by 1/sqrt(s) cancels the stretch in volume: an amount of 3 gives s = 4
  // and k0 = 0.5, and 4 * 0.5 * 0.5 = 1. This needs an amount above -1.
  const float k0 = a.keepVolume ? 1 / std::sqrt(s) : 1.0f;
  const Span1 prof = spanOf(f, a.profileAxis);
  const float invProf = prof.extent() > 0 ? 1 / prof.extent() : 0.0f;
  const float middle = a.amplify * a.amount;
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    // Read before the writes below, because the profile axis may be one of the axes they change.
    const float tau = (q[a.profileAxis] - prof.lo) * invProf;
    // 4 * tau * (1 - tau) is 0 at both ends of the profile and 1 in its middle, so amplify narrows
    // or widens the middle most. The floor at zero stops a strong setting from turning the cross
    // section inside out.
    const float k = std::max(0.0f, k0 * (1 - middle * 4 * tau * (1 - tau)));
    const float w = q[ax.w];
    // Only the held part is scaled. Points beyond the region shift by as much as its nearer end,
    // so they stay joined to it without being stretched themselves.
    q[ax.w] = w + (s - 1) * held(w, a.region, rs.lo, rs.hi);
    q[ax.u] *= k;
    q[ax.v] *= k;
  }
}

void squeeze(const SqueezeArgs& a, const KernelFrame& f) {
  const Axes ax = axesOf(a.axis);
  const RegionSpan rs = regionSpan(a.region);
  const float rmax = radialMax(f, ax);
  const Span1 along = a.region.on ? Span1{rs.lo, rs.hi} : spanOf(f, ax.w);
  const float hmax = std::max(std::fabs(along.lo), std::fabs(along.hi));
  auto profile = [](float amount, float crv, float g) { return 1 + amount * g + crv * g * (1 - g); };
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const float u = q[ax.u], v = q[ax.v], w = q[ax.w];
    const float wc = held(w, a.region, rs.lo, rs.hi);
    const float rho = std::sqrt(u * u + v * v);
    // ga is 1 on the axis and 0 at the outer radius, so the change along the axis is strongest at
    // the core. gr below is likewise 1 at w = 0 and 0 at the farther end, for the change in
    // radius. A zero extent gives 1 and avoids the division.
    const float ga = rmax > 0 ? 1 - std::min(rho / rmax, 1.0f) : 1.0f;
    const float gr = hmax > 0 ? 1 - std::min(std::fabs(wc) / hmax, 1.0f) : 1.0f;
    const float sr = profile(a.radialAmount, a.radialCrv, gr);
    // With rho at half of rmax, ga = 0.5; amount 0.4 and crv 0.2 then give a profile of 1.25, so a
    // held w of 1 becomes 1.25.
    q[ax.w] = w + wc * (profile(a.amount, a.crv, ga) - 1);
    q[ax.u] = u * sr;
    q[ax.v] = v * sr;
  }
}

void radialSkew(const RadialSkewArgs& a, const KernelFrame& f) {
  const Axes ax = axesOf(a.axis);
  // The tangent grows without limit towards 90 degrees, so the angle stops at 89. At 45 degrees a
  // point 2 units from the axis moves 2 units along it.
  const float tn = std::tan(std::clamp(a.angle, -89.0f, 89.0f) * kDegToRad);
  // An eaxis equal to the axis itself would measure height instead of distance across, so that
  // case uses the full radius.
  const bool both = a.biaxial || a.eaxis == a.axis;
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const float r = both ? std::sqrt(q[ax.u] * q[ax.u] + q[ax.v] * q[ax.v]) : std::fabs(q[a.eaxis]);
    q[ax.w] += r * tn;
  }
}

// ---- Cylindrify, Spherify, Bubble, Bulge, Globe, Hump, Melt, Crumple, Push ----------------------

void cylindrify(const CylindrifyArgs& a, const KernelFrame& f) {
  const Axes ax = axesOf(a.axis);
  const float rad = radialMax(f, ax);
  const float k0 = a.percent / 100;
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const float r = std::sqrt(q[ax.u] * q[ax.u] + q[ax.v] * q[ax.v]);
    // A point on the axis has no outward direction, and rad / r would divide by zero, so it stays
    // put.
    if (!(r > 0)) continue;
    const float k = a.decay == 0 ? k0 : k0 * std::exp(-a.decay * std::fabs(q[ax.w]));
    // Equivalent to moving r towards rad by the fraction k. With rad = 2, r = 1 and k = 0.5, s is
    // 1.5 and the new radius is 1.5.
    const float s = 1 + k * (rad / r - 1);
    q[ax.u] *= s;
    q[ax.v] *= s;
  }
}

void spherify(const SpherifyArgs& a, const KernelFrame& f) {
  const float rad = centreMax(f);
  const float k0 = a.percent / 100;
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const float d = glm::length(q);
    if (!(d > 0)) continue;
    const float k = a.falloff == 0 ? k0 : k0 * std::exp(-a.falloff * d);
    // The same blend as in cylindrify, on the distance from the origin, so k = 1 puts the point on
    // the sphere of radius rad.
    q *= 1 + k * (rad / d - 1);
  }
}

void bubble(const BubbleArgs& a, const KernelFrame& f) {
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const float d = glm::length(q);
    if (!(d > 0)) continue;
    const float push = a.falloff == 0 ? a.radius : a.radius * std::exp(-a.falloff * d);
    // q / d is the unit direction, so the push is a length in the points' own units, whatever the
    // distance, until falloff weakens it.
    q += q * (push / d);
  }
}

void bulge(const BulgeArgs& a, const KernelFrame& f) {
  const float rad = centreMax(f);
  if (!(rad > 0)) return;
  const float inv2 = 1 / (rad * rad);
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    // The squared distance is taken before the loop changes q, so all three axes use the same
    // falloff position. Dividing by rad squared makes falloff independent of the model's size.
    const float d2 = glm::dot(q, q) * inv2;
    for (int k = 0; k < 3; ++k) q[k] *= 1 + a.amount[k] * std::exp(-a.falloff[k] * d2);
  }
}

void hump(const HumpArgs& a, const KernelFrame& f) {
  const Axes ax = axesOf(a.axis);
  const Span1 across = spanOf(f, ax.u);
  // Fits the given number of cycles across the extent of u. With no extent the rate is 0, and all
  // points shift by the same amount * sin(ph).
  const float per = across.extent() > 0 ? kTwoPi * a.cycles / across.extent() : 0.0f;
  const float ph = a.phase * kDegToRad;
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    q[ax.w] += a.amount * std::sin(per * (q[ax.u] - across.lo) + ph);
  }
}

float meltSolidity(int material, float custom) {
  switch (material) {
    case 0:
      return 2.0f;  // ice
    case 1:
      return 1.5f;  // glass
    case 2:
      return 0.4f;  // jelly
    case 3:
      return 1.0f;  // plastic
    default:
      // The floor keeps a custom value positive, as a divisor like the one in melt needs.
      return std::max(0.01f, custom);
  }
}

void melt(const MeltArgs& a, const KernelFrame& f) {
  const Axes ax = axesOf(a.axis);
  const Span1 along = spanOf(f, ax.w);
  const float h = along.extent();
  if (!(h > 0)) return;
  const float m = std::max(0.0f, a.amount / 100);
  // Remaining height shrinks as m grows, more slowly for a higher solidity. With amount 100,
  // solidity 1 and flatness 1, sink is 0.5 and expo 2, so the top at t = 1 falls to 0.25 of the
  // height. With amount 0 nothing moves.
  const float sink = 1 / (1 + m / a.solidity);
  const float expo = std::max(0.1f, 1 + a.flatness * std::min(m, 1.0f));
  const float spread = a.spread / 100 * m;
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    // t is the height above the resting end, which is the high end when flipped. Clamping at zero
    // keeps pow away from negative bases.
    const float t = std::max(0.0f, a.flip ? (along.hi - q[ax.w]) / h : (q[ax.w] - along.lo) / h);
    const float t2 = std::pow(sink * t, expo);
    const float rest = 1 - std::min(t2, 1.0f);
    // Points near the resting end spread most. For t2 = 0.25 and spread 0.5, rest is 0.75 and the
    // scale about 1.28.
    const float s = 1 + spread * rest * rest;
    q[ax.u] *= s;
    q[ax.v] *= s;
    q[ax.w] = a.flip ? along.hi - t2 * h : along.lo + t2 * h;
  }
}

void crumple(const CrumpleArgs& a, const KernelFrame& f) {
  const float inv = 1 / a.scale;
  const Vector3 shift(a.phase);
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    // Sampled once before q moves, so the three seeds give three separate displacements for one
    // and the same place. The scale sets both the cell size and the depth of the creases, and must
    // not be zero.
    const Vector3 x = q * inv + shift;
    q += a.scale * Vector3(gradientNoise(x, 11), gradientNoise(x, 12), gradientNoise(x, 13));
  }
}

void pushAlong(float amount, const KernelFrame& f) {
  for (size_t i = 0; i < f.n; ++i) f.q[i] += amount * f.normals[i];
}

// ---- Noise, VertNoise, SinusCurve, Ripple, Wave, Waving, TreeBend, PageFlip ---------------------

namespace {
// Unsigned arithmetic makes overflow wrap in a defined way, also for negative cells. The same
// corner and seed give the same hash, so neighbouring cells agree on their shared corners and the
// noise has no seams.
inline uint32_t latticeHash(int x, int y, int z, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B9u;
  h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
  h ^= static_cast<uint32_t>(y) * 0xC2B2AE35u;
  h ^= static_cast<uint32_t>(z) * 0x27D4EB2Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  h ^= h >> 15;
  return h;
}

/// The dot product of the offset with one of twelve directions to the edges of a cube.
inline float edgeDot(uint32_t h, float x, float y, float z) {
  switch (h % 12) {
    case 0:
      return x + y;
    case 1:
      return -x + y;
    case 2:
      return x - y;
    case 3:
      return -x - y;
    case 4:
      return x + z;
    case 5:
      return -x + z;
    case 6:
      return x - z;
    case 7:
      return -x - z;
    case 8:
      return y + z;
    case 9:
      return -y + z;
    case 10:
      return y - z;
    // The remainder is below 12, so only 11 arrives here.
    default:
      return -y - z;
  }
}

// Its first and second derivatives are zero at t = 0 and t = 1, so the noise joins smoothly from
// one cell to the next.
inline float smooth5(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
inline float mix(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

float gradientNoise(Vector3 p, uint32_t seed) {
  // floor, unlike a cast, rounds negative coordinates down: -0.25 belongs to cell -1 at offset
  // 0.75. The coordinates must fit in an int.
  const float fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy), z0 = static_cast<int>(fz);
  const float dx = p.x - fx, dy = p.y - fy, dz = p.z - fz;
  const float sx = smooth5(dx), sy = smooth5(dy), sz = smooth5(dz);
  // Each corner contributes its direction dotted with the offset from that corner. At a lattice
  // point the offset is zero and the other corners have no weight, so the noise is 0 there.
  auto corner = [&](int i, int j, int k) {
    return edgeDot(latticeHash(x0 + i, y0 + j, z0 + k, seed), dx - static_cast<float>(i),
                   dy - static_cast<float>(j), dz - static_cast<float>(k));
  };
  const float x00 = mix(corner(0, 0, 0), corner(1, 0, 0), sx);
  const float x10 = mix(corner(0, 1, 0), corner(1, 1, 0), sx);
  const float x01 = mix(corner(0, 0, 1), corner(1, 0, 1), sx);
  const float x11 = mix(corner(0, 1, 1), corner(1, 1, 1), sx);
  return mix(mix(x00, x10, sy), mix(x01, x11, sy), sz);
}

float fractalNoise(Vector3 p, uint32_t seed, int octaves, float rough) {
  if (octaves <= 1) return gradientNoise(p, seed);
  float sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    // Each octave doubles the frequency and takes its own seed, so its pattern is not a shrunken
    // copy of the last. Dividing by norm keeps the overall strength steady: with rough 0.5, three
    // octaves sum to a weight of 1.75.
    sum += amp * gradientNoise(p, seed + static_cast<uint32_t>(o) * 101u);
    norm += amp;
    amp *= rough;
    p *= 2.0f;
  }
  return norm > 0 ? sum / norm : 0.0f;
}

void noise(const NoiseArgs& a, const KernelFrame& f) {
  const float inv = 1 / a.scale;
  const Vector3 shift(a.phase);
  if (a.octaves <= 1) {  // the plain noise, without the fractal sum's loop
    for (size_t i = 0; i < f.n; ++i) {
      Vector3& q = f.q[i];
      // The shift is added after scaling, so phase is counted in noise cells, not in the points'
      // units.
      const Vector3 x = q * inv + shift;
      q += a.strength * Vector3(gradientNoise(x, 1), gradientNoise(x, 2), gradientNoise(x, 3));
    }
    return;
  }
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const Vector3 x = q * inv + shift;
    q += a.strength * Vector3(fractalNoise(x, 1, a.octaves, a.rough), fractalNoise(x, 2, a.octaves, a.rough),
                              fractalNoise(x, 3, a.octaves, a.rough));
  }
}

void vertNoise(const VertNoiseArgs& a, const KernelFrame& f) {
  const float inv = 1 / a.scale;
  const Vector3 shift(a.phase);
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    // One value moves the point along its normal, inwards when negative, so f.normals must hold an
    // entry for each point.
    float s = a.strength * fractalNoise(q * inv + shift, 4, a.octaves, a.rough);
    if (a.decay != 0) s *= std::exp(-a.decay * glm::length(q));
    q += s * f.normals[i];
  }
}

void sinusCurve(const SinusArgs& a, const KernelFrame& f) {
  const Span1 x = spanOf(f, 0);
  if (!(x.extent() > 0)) return;
  // Exactly one full sine period spans the extent in x.
  const float per = kTwoPi / x.extent(), ph = a.phase * kDegToRad;
  for (size_t i = 0; i < f.n; ++i) f.q[i].y += a.scale * std::sin(per * (f.q[i].x - x.lo) + ph);
}

void ripple(const RippleArgs& a, const KernelFrame& f) {
  const float rmax = radialMax(f, axesOf(1));
  const float per = kTwoPi / a.wave, ph = a.phase * kDegToRad;
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const float r2 = q.x * q.x + q.z * q.z, r = std::sqrt(r2);
    // Blends the two amplitudes by direction: amp along x, amp2 along z, and their average on the
    // diagonal. At the centre the ratio would be 0/0, so amp is used.
    const float amp = r2 > 0 ? (a.amp * q.x * q.x + a.amp2 * q.z * q.z) / r2 : a.amp;
    // Subtracting the phase makes the crests travel outwards as it grows. The wave length divides
    // and must not be zero.
    float h = amp * std::sin(per * r - ph);
    if (a.flex != 0 && rmax > 0) h *= 1 + a.flex * r / rmax;
    if (a.decay != 0) h *= std::exp(-a.decay * r);
    q.y += h;
  }
}

void wave(const WaveArgs& a, const KernelFrame& f) {
  const float dx = std::cos(a.dir * kDegToRad), dz = std::sin(a.dir * kDegToRad);
  // The start line and the span across the wave: over the points, or the field's corners.
  float s0 = INFINITY, c0 = INFINITY, c1 = -INFINITY;
  // Tracks the smallest distance along the wave's direction and the range across it. With dir = 0
  // these are the minimum x and the range of z.
  auto take = [&](float x, float z) {
    s0 = std::min(s0, x * dx + z * dz);
    const float c = -x * dz + z * dx;
    c0 = std::min(c0, c);
    c1 = std::max(c1, c);
  };
  // Both measures are linear in x and z, so their extremes over a box lie at its corners, and four
  // samples are enough.
  if (f.field) {
    for (float x : {f.lo.x, f.hi.x})
      for (float z : {f.lo.z, f.hi.z}) take(x, z);
  } else {
    for (size_t i = 0; i < f.n; ++i) take(f.q[i].x, f.q[i].z);
  }
  if (f.n == 0) return;
  const float across = c1 - c0;
  const float per = kTwoPi / a.wave, ph = a.phase * kDegToRad;
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const float s = q.x * dx + q.z * dz - s0;
    // tau runs from 0 to 1 across the wave and fades the height from amp to amp2. With no width it
    // stays 0, which leaves amp.
    const float tau = across > 0 ? (-q.x * dz + q.z * dx - c0) / across : 0.0f;
    float h = (a.amp + (a.amp2 - a.amp) * tau) * std::sin(per * s - ph);
    if (a.decay != 0) h *= std::exp(-a.decay * s);
    q.y += h;
  }
}

void waving(const WavingArgs& a, const KernelFrame& f) {
  const int e = a.axis == 2 ? 1 : 2;  // displaced along z, or y for waves along z
  const Span1 along = spanOf(f, a.axis);
  if (!(along.extent() > 0)) return;
  const float per = kTwoPi / a.wave, ph = a.phase * kDegToRad, inv = 1 / along.extent();
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const float s = q[a.axis] - along.lo;
    // The swing grows linearly from zero at the low end to amp at the high end, like a flag held
    // at one edge. The displaced axis is never the wave's own axis.
    float h = a.amp * s * inv * std::sin(per * s - ph);
    if (a.decay != 0) h *= std::exp(-a.decay * s);
    q[e] += h;
  }
}

void treeBend(const TreeBendArgs& a, const KernelFrame& f) {
  const Span1 y = spanOf(f, 1);
  if (!(y.extent() > 0)) return;
  const float dx = a.sway * std::cos(a.windDir * kDegToRad), dz = a.sway * std::sin(a.windDir * kDegToRad);
  const float inv = 1 / y.extent();
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    // The offset uses t squared, so the base stays upright and half the height gets a quarter of
    // the sway. The clamp holds points outside the extent to the offset of the nearer end.
    const float t = std::clamp((q.y - y.lo) * inv, 0.0f, 1.0f);
    q.x += dx * t * t;
    q.z += dz * t * t;
  }
}

void pageFlip(float turnAmount, const KernelFrame& f) {
  const float th = turnAmount * 3.14159265358979f;
  const float c = std::cos(th), s = std::sin(th);
  // The hinge is the frame's low x. A turn of 0.5 stands the page upright on it, and 1 lays it
  // over on the other side.
  const float spine = f.lo.x;
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const float d = q.x - spine, y = q.y;
    q.x = spine + d * c - y * s;
    q.y = d * s + y * c;
  }
}

// ---- Attractor, Conform, CurveDeform, Displace, PathDeform, PointCache, UVAdjust, UVTiles, Morph -

void Polyline::build(std::span<const Vector3> points, bool isClosed, const glm::mat4& toFrame) {
  knots.clear();
  at.clear();
  for (const Vector3& p : points) {
    const Vector3 k = Vector3(toFrame * glm::vec4(p, 1));
    if (knots.empty() || k != knots.back()) knots.push_back(k);  // no zero-length segments
  }
  // Closing needs more than two knots. If the last repeats the first it is then dropped, because
  // the closing segment would otherwise have zero length.
  closed = isClosed && knots.size() > 2;
  if (closed && knots.back() == knots.front()) knots.pop_back();
  // at stays empty here, so such a line cannot be sampled.
  if (knots.size() < 2) return;
  // at[i] is the arc length at knot i, with one more entry for the closing segment: a closed unit
  // square gives 0, 1, 2, 3, 4.
  at.push_back(0);
  for (size_t i = 1; i < knots.size(); ++i) at.push_back(at.back() + glm::length(knots[i] - knots[i - 1]));
  if (closed) at.push_back(at.back() + glm::length(knots.front() - knots.back()));
}

void Polyline::sample(float s, Vector3& point, Vector3& tangent) const {
  const float len = length();
  // Wraps s into one lap, also from below: with a length of 4, s = -1 becomes 3.
  if (closed) s -= len * std::floor(s / len);
  // The segment holding s; before the start or past the end, the end segments run on.
  size_t i = static_cast<size_t>(std::upper_bound(at.begin(), at.end(), s) - at.begin());
  // upper_bound finds the first knot beyond s, one after the segment's start. With at = 0, 1, 3
  // and s = 2 it gives 2, hence segment 1. The clamp keeps s outside the line on the first or last
  // segment.
  i = std::clamp<size_t>(i, 1, segments()) - 1;
  const Vector3 a = knot(i), b = knot(i + 1);
  const float seg = at[i + 1] - at[i];
  tangent = (b - a) / seg;
  point = a + tangent * (s - at[i]);
}

namespace {
/// The nearest point of the polyline to p, with the unit tangent there.
void nearestOn(const Polyline& line, Vector3 p, Vector3& best, Vector3& tangent, float& dist2) {
  // Without segments this stays infinite and best and tangent are left unset, so a caller must
  // check the distance before using them.
  dist2 = INFINITY;
  for (size_t i = 0; i < line.segments(); ++i) {
    const Vector3 a = line.knot(i), b = line.knot(i + 1);
    const Vector3 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    const Vector3 c = a + ab * t;
    const float d2 = glm::dot(p - c, p - c);
    if (d2 < dist2) {
      dist2 = d2;
      best = c;
      tangent = glm::normalize(ab);
    }
  }
}
}  // namespace

void attract(const AttractorArgs& a, const Polyline& curve, const KernelFrame& f) {
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    for (int it = 0; it < a.iterations; ++it) {
      Vector3 c, t;
      float d2;
      nearestOn(curve, q, c, t, d2);
      const float d = std::sqrt(d2);
      // Out of reach, the point would not move in later passes either, so the loop ends. This test
      // also stops c and t from being used when the curve has no segments.
      if (!(d < a.distance)) break;
      // The weight is 1 on the curve and 0 at the limit. At half the distance with force 0.5, a
      // pass closes a quarter of the gap, and the next pass looks up the nearest point afresh.
      const float wgt = 1 - d / a.distance;
      q += a.force * wgt * (c - q);
      if (a.rotate != 0) q = c + glm::angleAxis(a.rotate * wgt * kDegToRad, t) * (q - c);
      q += a.slide * wgt * t;
    }
  }
}

void conform(const ConformArgs& a, std::span<const Vector3> tris, const KernelFrame& f) {
  Vector3 up(0);
  up[a.axis] = 1;
  const Vector3 dir = -up;
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const Vector3 o = q + a.rayStart * up;
    // Starts at the ray's full length and shrinks with each hit, so it both limits the reach and
    // leaves the nearest triangle.
    float best = a.rayLength;
    bool hit = false;
    for (size_t t = 0; t + 2 < tris.size(); t += 3) {
      // Ray against triangle (the edge and determinant test).
      const Vector3 e1 = tris[t + 1] - tris[t], e2 = tris[t + 2] - tris[t];
      const Vector3 pv = glm::cross(dir, e2);
      const float det = glm::dot(e1, pv);
      // A determinant near zero means the ray runs parallel to the triangle or the triangle has no
      // area. Only the magnitude is tested, so triangles facing either way count.
      if (std::fabs(det) < 1e-12f) continue;
      const float inv = 1 / det;
      const Vector3 tv = o - tris[t];
      const float bu = glm::dot(tv, pv) * inv;
      if (bu < 0 || bu > 1) continue;
      const Vector3 qv = glm::cross(tv, e1);
      const float bv = glm::dot(dir, qv) * inv;
      if (bv < 0 || bu + bv > 1) continue;
      const float dist = glm::dot(e2, qv) * inv;
      if (dist >= 0 && dist <= best) {
        best = dist;
        hit = true;
      }
    }
    // An amount of 1 puts the point on the surface plus the offset, and smaller values go part of
    // the way. Without a hit the point stays where it is.
    if (hit) q += a.amount * (o + dir * best + a.offset * up - q);
  }
}

void curveDeform(const CurveDeformArgs& a, const AnimationCurve& curve, const KernelFrame& f) {
  const Axes ax = axesOf(a.axis);
  const Span1 along = spanOf(f, ax.w);
  if (!(along.extent() > 0)) return;
  const float inv = 1 / along.extent();
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    // The curve is read at the point's fraction along the axis, 0 to 1, plus the shift.
    q[ax.u] += a.deviation * curve.evaluate((q[ax.w] - along.lo) * inv + a.shift);
  }
}

float MapView::sample(Vector2 uv) const {
  // Wraps pixel indices so the image tiles. The second remainder is needed because % keeps the
  // sign: for a width of 4, -1 gives -1, then 3.
  auto at = [&](int x, int y) {
    x = ((x % width) + width) % width;
    y = ((y % height) + height) % height;
    return static_cast<float>(
               pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4 +
                      static_cast<size_t>(channel)]) /
           255.0f;
  };
  const float u = uv.x - std::floor(uv.x), v = uv.y - std::floor(uv.y);
  // Pixel values sit at pixel centres, hence the half. For a width of 4, u = 0.125 hits pixel 0
  // exactly, while u = 0 blends the last and first columns equally.
  const float x = u * static_cast<float>(width) - 0.5f, y = v * static_cast<float>(height) - 0.5f;
  const float fx = std::floor(x), fy = std::floor(y);
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const float tx = x - fx, ty = y - fy;
  return mix(mix(at(x0, y0), at(x0 + 1, y0), tx), mix(at(x0, y0 + 1), at(x0 + 1, y0 + 1), tx), ty);
}

void displace(const DisplaceArgs& a, const MapView& map, const KernelFrame& f) {
  const Vector3 half = glm::abs(a.size) * 0.5f;
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    if (a.limits) {
      const Vector3 d = glm::abs(q - a.origin);
      if (d.x > half.x || d.y > half.y || d.z > half.z) continue;
    }
    // Map values below the centre give a negative v and push the point the opposite way.
    float v = map.sample(f.uv[i] * a.scale + a.offset) - a.centre;
    if (a.decay != 0) v *= std::exp(-a.decay * glm::length(q));
    q += v * (a.amount * f.normals[i] + Vector3(0, a.vertical, 0));
  }
}

void pathDeform(const PathArgs& a, const Polyline& path, const KernelFrame& f) {
  const Axes ax = axesOf(a.axis);
  const Span1 along = spanOf(f, ax.w);
  const float invH = along.extent() > 0 ? 1 / along.extent() : 0.0f;
  for (size_t i = 0; i < f.n; ++i) {
    Vector3& q = f.q[i];
    const float rel = a.flip ? along.hi - q[ax.w] : q[ax.w] - along.lo;
    Vector3 p, t;
    // The distance along the axis becomes arc length on the path, scaled by stretch and offset by
    // start. An open path runs on straight beyond its ends.
    path.sample(a.start + rel * a.stretch, p, t);
    // The frame across the path: its side is level (perpendicular to y) unless the path runs
    // along y, where it is perpendicular to z.
    Vector3 side = glm::cross(Vector3(0, 1, 0), t);
    // For a path along y the first cross product is nearly zero and could not be normalised.
    if (glm::dot(side, side) < 1e-12f) side = glm::cross(Vector3(0, 0, 1), t);
    side = glm::normalize(side);
    const Vector3 up = glm::cross(t, side);
    const float psi = (a.rotate + a.twist * rel * invH) * kDegToRad;
    float u = q[ax.u], v = q[ax.v];
    turn(u, v, std::cos(psi), std::sin(psi));
    q = p + u * side + v * up;
  }
}

void pointCache(const PointCacheArgs& a, std::span<const std::vector<Vector3>> frames,
                std::span<const Vector3> base, std::span<Vector3> points) {
  const int last = static_cast<int>(frames.size()) - 1;
  const float fr = std::clamp(a.frame, 0.0f, static_cast<float>(last));
  const int i0 = static_cast<int>(std::floor(fr));
  const float t = fr - static_cast<float>(i0);
  // Neighbours beyond either end repeat the end frame, so interpolation works at the first and
  // last frames. There must be at least one frame.
  auto frame = [&](int i) -> const std::vector<Vector3>& {
    return frames[static_cast<size_t>(std::clamp(i, 0, last))];
  };
  const auto &f0 = frame(i0), &f1 = frame(i0 + 1), &fm = frame(i0 - 1), &f2 = frame(i0 + 2);
  for (size_t j = 0; j < points.size(); ++j) {
    Vector3 c;
    if (a.interp == 0 || t == 0) {
      c = f0[j];
    } else if (a.interp == 1) {
      c = f0[j] + (f1[j] - f0[j]) * t;
    } else {  // Catmull-Rom through the frames around
      const float t2 = t * t, t3 = t2 * t;
      c = 0.5f *
          ((2.0f * f0[j]) + (f1[j] - fm[j]) * t + (2.0f * fm[j] - 5.0f * f0[j] + 4.0f * f1[j] - f2[j]) * t2 +
           (3.0f * f0[j] - fm[j] - 3.0f * f1[j] + f2[j]) * t3);
    }
    // Additive mode adds the cached offset from the base on top of earlier deformations; otherwise
    // the point is blended towards the cached position.
    points[j] += a.weight * (a.additive ? c - base[j] : c - points[j]);
  }
}

void uvAdjust(const UVAdjustArgs& a, std::span<Vector2> uv) {
  const Vector2 centre(0.5f, 0.5f);
  for (Vector2& p : uv) {
    Vector2 d = p - centre;
    // The extra angle grows with distance from the centre: a spiral of 90 gives 45 degrees at a
    // distance of 0.5. The limit applies in both directions.
    float spiral = a.spiral * glm::length(d);
    if (a.spiralLimit > 0) spiral = std::clamp(spiral, -a.spiralLimit, a.spiralLimit);
    const float g = (a.rotate + spiral) * kDegToRad;
    if (g != 0) turn(d.x, d.y, std::cos(g), std::sin(g));
    p = centre + d + a.scroll;
  }
}

void uvTiles(const UVTilesArgs& a, std::span<Vector2> uv) {
  const int col = a.tile % a.columns, row = a.tile / a.columns;
  const float fc = static_cast<float>(a.columns), fr = static_cast<float>(a.rows);
  // Tiles count along rows starting from the highest v, so the row is reversed. With 4 columns and
  // 2 rows, tile 5 is column 1, row 1, and the centre of the unit square maps to (0.375, 0.25).
  const float cu = static_cast<float>(col), rv = static_cast<float>(a.rows - 1 - row);
  for (Vector2& p : uv) {
    const float u = a.flipx ? 1 - p.x : p.x, v = a.flipy ? 1 - p.y : p.y;
    p = Vector2((u * a.scale.x + a.offset.x + cu) / fc, (v * a.scale.y + a.offset.y + rv) / fr);
  }
}

void morphTowards(float percent, std::span<const Vector3> target, std::span<const Vector3> base,
                  std::span<Vector3> points) {
  const float k = percent / 100;
  // Adding the difference from the base, not from the current points, lets several morphs add up.
  for (size_t j = 0; j < points.size(); ++j) points[j] += k * (target[j] - base[j]);
}

int repeatIndex(long long i, int count, int mode) {
  // Also keeps the period below from being zero.
  if (count <= 1) return 0;
  const long long n = count;
  switch (mode) {
    case 1:  // clamp
      return static_cast<int>(std::clamp(i, 0LL, n - 1));
    case 2: {  // back and forth
      // The ends are not repeated: four items run 0, 1, 2, 3, 2, 1, so index 4 gives 2 and -1
      // gives 1.
      const long long period = 2 * (n - 1);
      const long long m = ((i % period) + period) % period;
      return static_cast<int>(m < n ? m : period - m);
    }
    default:
      return static_cast<int>(((i % n) + n) % n);
  }
}

float repeatTime(float t, float len, int mode) {
  switch (mode) {
    case 1:
      return std::clamp(t, 0.0f, len);
    case 2: {
      // One period is there and back: with len = 2, t = 2.5 gives 1.5. len must be above zero here
      // and in the default case.
      const float m = t - 2 * len * std::floor(t / (2 * len));
      return m <= len ? m : 2 * len - m;
    }
    default:
      return t - len * std::floor(t / len);
  }
}

}  // namespace swkit::detail
