#pragma once
// What each deformer kind does to a point, as loops over plain arrays: the kinds' settings come in
// as small argument structs (read from the components by deform_components.cpp), the points in
// the deformer's own frame (a modifier's gizmo frame, a warp's object). docs/deformers.md states
// every formula; the names here follow it (w the coordinate along the axis, u and v the other
// two in the order x, y, z, h the extent along the axis, t = w / h).
//
// A kernel is called only when its kind is not at its neutral setting (deform_components.cpp
// checks that first), so a neutral kind leaves the points exactly as they were.
//
// Contents
//   Frame, axes, rotations
//   Bend, Twist, Taper, Skew, Stretch, Squeeze, RadialSkew
//   Cylindrify, Spherify, Bubble, Bulge, Globe, Hump, Melt, Crumple, Push
//   Noise, VertNoise, SinusCurve, Ripple, Wave, Waving, TreeBend, PageFlip
//   Attractor, Conform, CurveDeform, Displace, PathDeform, PointCache, UVAdjust, UVTiles, Morph

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/engine/math.hpp"

namespace swkit {

class AnimationCurve;

namespace detail {

// ---- Frame, axes, rotations -----------------------------------------------------------------------

/// The points a kernel deforms and what it may know about them, all in the deformer's frame.
struct KernelFrame {
  Vector3* q = nullptr;  ///< the points, changed in place
  size_t n = 0;          ///< how many
  Vector3 lo{0};         ///< least corner of the bounds: the points' own, or a warp's field
  Vector3 hi{0};         ///< greatest corner
  bool field = false;    ///< the bounds are a warp's field (sizes given), not the points' own
  /// One direction per point for the kinds that push along the surface (unit length or zero),
  /// nullptr for the others.
  const Vector3* normals = nullptr;
  const Vector2* uv = nullptr;  ///< one UV per point (the displacement kinds), else nullptr
};

/// The axis w and the other two axes (u, v) in the order x, y, z.
struct Axes {
  int w, u, v;
};
inline Axes axesOf(int axis) {
  switch (axis) {
    case 0:
      return {0, 1, 2};
    case 1:
      return {1, 0, 2};
    default:
      return {2, 0, 1};
  }
}

inline constexpr float kDegToRad = 0.017453292519943295f;
inline constexpr float kTwoPi = 6.283185307179586f;

/// Bounds along the axis from the frame, or those of the region when it is on.
struct Span1 {
  float lo, hi;
  float extent() const { return hi - lo; }
};

/// The largest distance of a point from the axis: the points' own, or half the field's larger
/// size across the axis.
float radialMax(const KernelFrame& f, Axes a);
/// The largest distance of a point from the frame's origin: the points' own, or half the field's
/// diagonal.
float centreMax(const KernelFrame& f);

// ---- Bend, Twist, Taper, Skew, Stretch, Squeeze, RadialSkew ------------------------------------

struct Region {
  bool on = false;
  float from = 0, to = 0;
};

struct BendArgs {
  float angle, dir;
  int axis;
  Region region;
};
void bend(const BendArgs& a, const KernelFrame& f);

/// Wraps the points about a circle of radius `radius` along `axis`, curling towards `dir`: the
/// bend with curvature 1 / radius and no region (the globe).
void wrap(float radius, float dir, int axis, const KernelFrame& f);

struct TwistArgs {
  float angle, bias;
  int axis;
  Region region;
};
void twist(const TwistArgs& a, const KernelFrame& f);

struct TaperArgs {
  float amount, dir, crv;
  bool sym;
  int axis, effectAxis;
  Region region;
};
void taper(const TaperArgs& a, const KernelFrame& f);

struct SkewArgs {
  float amount, dir;
  int axis;
  Region region;
};
void skew(const SkewArgs& a, const KernelFrame& f);

struct StretchArgs {
  float amount, amplify;
  int axis;
  int profileAxis;  ///< axis along which the middle is measured
  bool keepVolume;  ///< the cross-section scales by 1 / sqrt(1 + amount)
  Region region;
};
void stretch(const StretchArgs& a, const KernelFrame& f);

struct SqueezeArgs {
  int axis;
  float amount, crv, radialAmount, radialCrv;
  Region region;
};
void squeeze(const SqueezeArgs& a, const KernelFrame& f);

struct RadialSkewArgs {
  float angle;
  int axis, eaxis;
  bool biaxial;
};
void radialSkew(const RadialSkewArgs& a, const KernelFrame& f);

// ---- Cylindrify, Spherify, Bubble, Bulge, Globe, Hump, Melt, Crumple, Push ----------------------

struct CylindrifyArgs {
  float percent, decay;
  int axis;
};
void cylindrify(const CylindrifyArgs& a, const KernelFrame& f);

struct SpherifyArgs {
  float percent, falloff;
};
void spherify(const SpherifyArgs& a, const KernelFrame& f);

struct BubbleArgs {
  float radius, falloff;
};
void bubble(const BubbleArgs& a, const KernelFrame& f);

struct BulgeArgs {
  Vector3 amount, falloff;
};
void bulge(const BulgeArgs& a, const KernelFrame& f);

struct HumpArgs {
  float amount, cycles, phase;  ///< phase in degrees, the animation already added
  int axis;
};
void hump(const HumpArgs& a, const KernelFrame& f);

/// The solidity of each melt material (Ice, Glass, Jelly, Plastic); Custom takes the setting.
float meltSolidity(int material, float custom);
struct MeltArgs {
  float amount, spread, solidity, flatness;
  int axis;
  bool flip;
};
void melt(const MeltArgs& a, const KernelFrame& f);

struct CrumpleArgs {
  float scale, phase;  ///< phase in cycles, the animation already added
};
void crumple(const CrumpleArgs& a, const KernelFrame& f);

/// Moves every point by `amount` along its direction in `f.normals`.
void pushAlong(float amount, const KernelFrame& f);

// ---- Noise, VertNoise, SinusCurve, Ripple, Wave, Waving, TreeBend, PageFlip ---------------------

/// Gradient noise of our own: smooth, about -1 to 1, 0 on every lattice point; `seed` picks one
/// of many independent fields.
float gradientNoise(Vector3 p, uint32_t seed);
/// Fractal sum of `octaves` (1 to 10) gradient noises, each at twice the frequency and `rough`
/// times the amplitude of the one before, divided by the sum of the amplitudes.
float fractalNoise(Vector3 p, uint32_t seed, int octaves, float rough);

struct NoiseArgs {
  float scale, phase;  ///< phase in cycles, the animation already added
  int octaves;         ///< 1 without the fractal sum
  float rough;
  Vector3 strength;
};
void noise(const NoiseArgs& a, const KernelFrame& f);

struct VertNoiseArgs {
  float scale, phase, decay, strength;
  int octaves;
  float rough;
};
void vertNoise(const VertNoiseArgs& a, const KernelFrame& f);

struct SinusArgs {
  float scale, phase;  ///< phase in degrees
};
void sinusCurve(const SinusArgs& a, const KernelFrame& f);

struct RippleArgs {
  float amp, amp2, flex, wave, phase, decay;
};
void ripple(const RippleArgs& a, const KernelFrame& f);

struct WaveArgs {
  float amp, amp2, wave, phase, decay, dir;
};
void wave(const WaveArgs& a, const KernelFrame& f);

struct WavingArgs {
  float amp, wave, phase, decay;
  int axis;
};
void waving(const WavingArgs& a, const KernelFrame& f);

struct TreeBendArgs {
  float sway, windDir;  ///< sway at the top: bend scale times wind speed
};
void treeBend(const TreeBendArgs& a, const KernelFrame& f);

void pageFlip(float turn, const KernelFrame& f);

// ---- Attractor, Conform, CurveDeform, Displace, PathDeform, PointCache, UVAdjust, UVTiles, Morph -

/// A polyline through knots (closed: back to the first), in the deformer's frame, with its
/// cumulative lengths.
struct Polyline {
  std::vector<Vector3> knots;
  std::vector<float> at;  ///< length from the start to each knot (and to the closing knot)
  bool closed = false;
  void build(std::span<const Vector3> points, bool closed, const glm::mat4& toFrame);
  float length() const { return at.empty() ? 0 : at.back(); }
  size_t segments() const { return at.empty() ? 0 : at.size() - 1; }
  Vector3 knot(size_t i) const { return knots[i == knots.size() ? 0 : i]; }
  /// The point and unit tangent at length s along the line: wrapped when closed, else past the
  /// ends along the end segments.
  void sample(float s, Vector3& point, Vector3& tangent) const;
};

struct AttractorArgs {
  int iterations;
  float distance, force, rotate, slide;
};
void attract(const AttractorArgs& a, const Polyline& curve, const KernelFrame& f);

struct ConformArgs {
  float amount, rayStart, rayLength, offset;
  int axis;
};
/// Drops each point down the axis onto the triangles `tris` (three corners each, in the frame).
void conform(const ConformArgs& a, std::span<const Vector3> tris, const KernelFrame& f);

struct CurveDeformArgs {
  int axis;
  float deviation, shift;
};
void curveDeform(const CurveDeformArgs& a, const AnimationCurve& curve, const KernelFrame& f);

/// A readable map: RGBA8 pixels, rows bottom to top.
struct MapView {
  const uint8_t* pixels;
  int width, height;
  int channel;
  /// The channel at uv (wrapped into 0..1, bilinear between pixel centres), 0 to 1.
  float sample(Vector2 uv) const;
};
struct DisplaceArgs {
  float amount, vertical, centre, decay;
  Vector2 offset, scale;
  bool limits;
  Vector3 origin, size;
};
void displace(const DisplaceArgs& a, const MapView& map, const KernelFrame& f);

struct PathArgs {
  float start;    ///< length along the path where the mesh's low end sits
  float stretch;  ///< 1 + stretch
  float twist, rotate;
  int axis;
  bool flip;
};
void pathDeform(const PathArgs& a, const Polyline& path, const KernelFrame& f);

struct PointCacheArgs {
  float frame;  ///< position between frames, 0 to frames - 1
  int interp;   ///< PlicoInterpMethod
  bool additive;
  float weight;
};
/// Blends the points (the object's local space) towards the cached frames; `base` holds the
/// mesh's own vertices for the additive blend.
void pointCache(const PointCacheArgs& a, std::span<const std::vector<Vector3>> frames,
                std::span<const Vector3> base, std::span<Vector3> points);

struct UVAdjustArgs {
  float rotate;       ///< rotation of every UV about (0.5, 0.5), degrees
  float spiral;       ///< extra rotation per UV unit from the centre, degrees
  float spiralLimit;  ///< largest spiral rotation, degrees; 0 for none
  Vector2 scroll;     ///< offset added last
};
void uvAdjust(const UVAdjustArgs& a, std::span<Vector2> uv);

struct UVTilesArgs {
  int columns, rows, tile;
  Vector2 offset, scale;
  bool flipx, flipy;
};
void uvTiles(const UVTilesArgs& a, std::span<Vector2> uv);

/// Adds `percent` / 100 of (target - base) to every point.
void morphTowards(float percent, std::span<const Vector3> target, std::span<const Vector3> base,
                  std::span<Vector3> points);

/// Where a repeated animation stands: `i` steps of `count` (at least 1) after loop mode `mode`
/// (PlicoRepeatMode: Loop, Clamp, PingPong).
int repeatIndex(long long i, int count, int mode);
/// The same for a time `t` within a length `len` > 0.
float repeatTime(float t, float len, int mode);

}  // namespace detail
}  // namespace swkit
