// What each deformer kind does: it reads its settings through the pass (which records them), says
// whether it is at its neutral setting, and runs its kernel (deform_kernels.cpp) in its frame.
// A modifier and its space warp share the reading of their common settings.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/deformer/deform_pass_internal.hpp"
#include "platform/deformer/plico_bend.hpp"
#include "platform/deformer/plico_modifiers.hpp"
#include "platform/deformer/plico_morph.hpp"
#include "platform/deformer/plico_surface.hpp"
#include "platform/deformer/plico_warps.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/engine/scene_object.hpp"

namespace swkit {

namespace {

using detail::KernelFrame;

/// Runs kernel k with arguments a on a modifier's points, unless there is nothing to do.
template <class A>
void onModifier(DeformPass& p, const PlicoModifier& m, bool neutral, const A& a,
                void (*k)(const A&, const KernelFrame&), KernelNeeds needs = KernelNeeds::Points) {
  // The arguments were read by the caller before this point, so the pass has recorded them even
  // when it skips here.
  if (p.skip(neutral)) return;
  p.inGizmo(
      m, [&](const KernelFrame& f) { k(a, f); }, needs);
}

/// The same on the points of a mesh bound to a warp.
template <class A>
void onWarp(DeformPass& p, bool neutral, const A& a, void (*k)(const A&, const KernelFrame&)) {
  if (p.skip(neutral)) return;
  p.inWarp([&](const KernelFrame& f) { k(a, f); });
}

/// A phase that moves with the engine's time when `animate` (time read only then).
float animated(DeformPass& p, float phase, bool animate, float perSecond, bool neutral) {
  // The short circuit keeps a still or neutral deformer from depending on the clock. With phase 1,
  // rate 2 and time 3 the result is 7.
  return animate && !neutral ? phase + perSecond * p.time() : phase;
}

// ---- readers of the settings a modifier and its warp share ------------------------------------

template <class S>
detail::TwistArgs twistArgs(DeformPass& p, const S& s) {
  // A braced list is evaluated left to right, so the settings are read in the order written.
  // Turning it into an ordinary function call would leave that order unspecified.
  return {p.read(s.angle), p.read(s.Bias), p.readEnum(s.axis), p.region(s.doRegion, s.from, s.to)};
}
template <class S>
detail::TaperArgs taperArgs(DeformPass& p, const S& s) {
  return {p.read(s.amount),
          p.read(s.dir),
          p.read(s.crv),
          p.read(s.sym),
          p.readEnum(s.axis),
          p.readEnum(s.EAxis),
          p.region(s.doRegion, s.from, s.to)};
}
template <class S>
detail::SkewArgs skewArgs(DeformPass& p, const S& s) {
  return {p.read(s.amount), p.read(s.dir), p.readEnum(s.axis), p.region(s.doRegion, s.from, s.to)};
}
template <class S>
detail::SqueezeArgs squeezeArgs(DeformPass& p, const S& s) {
  return {p.readEnum(s.axis),     p.read(s.amount),    p.read(s.crv),
          p.read(s.radialamount), p.read(s.radialcrv), p.region(s.doRegion, s.from, s.to)};
}
template <class S>
detail::BubbleArgs bubbleArgs(DeformPass& p, const S& s) {
  return {p.read(s.radius), p.read(s.falloff)};
}
template <class S>
detail::HumpArgs humpArgs(DeformPass& p, const S& s) {
  // The phase goes in as stored and is replaced below once animate and speed are known. A zero
  // amount counts as neutral, so the time is then not read.
  detail::HumpArgs a{p.read(s.amount), p.read(s.cycles), p.read(s.phase), p.readEnum(s.axis)};
  const bool animate = p.read(s.animate);
  a.phase = animated(p, a.phase, animate, p.read(s.speed), a.amount == 0);
  return a;
}
template <class S>
detail::MeltArgs meltArgs(DeformPass& p, const S& s) {
  // The settings are read into locals first, so the material type, read inside the returned list,
  // comes last in the sequence.
  const float amount = p.read(s.Amount), spread = p.read(s.Spread), solidity = p.read(s.Solidity);
  const float flatness = p.read(s.flatness);
  const int axis = p.readEnum(s.axis);
  const bool flip = p.read(s.FlipAxis);
  return {amount, spread, detail::meltSolidity(p.readEnum(s.MaterialType), solidity), flatness, axis, flip};
}
template <class S>
detail::NoiseArgs noiseArgs(DeformPass& p, const S& s) {
  detail::NoiseArgs a{};
  a.scale = p.read(s.Scale);
  const float freq = p.read(s.Freq), phase = p.read(s.Phase);
  const bool fractal = p.read(s.Fractal);
  const float iterations = p.read(s.Iterations), rough = p.read(s.Rough);
  a.strength = p.read(s.Strength);
  const bool animate = p.read(s.Animate);
  // Rounds before clamping: 2.6 iterations give 3 octaves, 0 gives 1 and 40 gives 10. Without
  // Fractal there is a single octave whatever Iterations holds, though it is still read.
  a.octaves = fractal ? static_cast<int>(std::clamp(std::round(iterations), 1.0f, 10.0f)) : 1;
  a.rough = std::clamp(rough, 0.0f, 1.0f);
  // Freq serves as the phase's speed per second here. A strength of zero on all three axes is
  // neutral and leaves the time unread.
  a.phase = animated(p, phase, animate, freq, a.strength == Vector3(0));
  return a;
}
/// The noise's scale must be positive when it displaces anything.
bool noiseScaleBad(DeformPass& p, float scale) {
  // Testing for a positive scale, rather than for zero or less, sends NaN to the failure below
  // too.
  if (scale > 0) return false;
  p.fail("its Scale is not above 0, so it leaves the mesh as it was");
  return true;
}
template <class S>
detail::SinusArgs sinusArgs(DeformPass& p, const S& s) {
  const float scale = p.read(s.scale), speed = p.read(s.speed), phase = p.read(s.phase);
  const bool animate = p.read(s.animate);
  return {scale, animated(p, phase, animate, speed, scale == 0)};
}
/// The ripple, wave and waving kinds need a wave length when they move anything.
bool waveLengthBad(DeformPass& p, float wave) {
  // Callers test for zero amplitude first, so a deformer that moves nothing does not report a bad
  // wave length. NaN is refused like 0.
  if (wave > 0) return false;
  p.fail("its wave length is not above 0, so it leaves the mesh as it was");
  return true;
}
/// The stretch kinds need 1 + amount above 0.
bool stretchBad(DeformPass& p, float amount) {
  // An amount of -0.5 leaves half the length and passes; -1 gives 0 and is refused.
  if (1 + amount > 0) return false;
  p.fail("its amount is -1 or less (a stretch to no length), so it leaves the mesh as it was");
  return true;
}

// Condenses a map's pixels into one number that the pass can record in place of the whole buffer.
// The cost is a visit to each byte, and the product wraps as unsigned arithmetic does.
uint64_t pixelHash(const std::vector<uint8_t>& px) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a
  for (uint8_t b : px) h = (h ^ b) * 1099511628211ull;
  return h;
}

/// Records the curve `index` of `shape` (the knots the result depends on) and, when the pass
/// applies, makes it a polyline in the frame given. False when there is nothing to apply: the
/// pass only records, or there is no usable curve (logged).
bool curveOf(DeformPass& p, const PlicoShape* shape, int index, const Matrix4& toFrame, detail::Polyline& out,
             const char* what) {
  p.readObject(shape);
  // The index comes straight from a setting, so negative and too large values are caught here
  // before it is used to reach a spline.
  const bool has = shape && index >= 0 && index < shape->curveCount();
  if (has) {
    const PlicoSpline& spline = shape->splines[static_cast<size_t>(index)];
    p.readArray(std::span<const Vector3>(spline.knots));
    p.read(spline.closed);
  }
  // The knots and the closed flag are recorded above this exit, so a pass that only records still
  // sees them. The failures below are reported only while applying.
  if (!p.applying() || p.bad()) return false;
  if (!shape) {
    p.fail(fmt::format("it has no {} shape, so it leaves the mesh as it was", what));
    return false;
  }
  if (!has) {
    p.fail(fmt::format("its {} shape has no curve {}, so it leaves the mesh as it was", what, index));
    return false;
  }
  const PlicoSpline& spline = shape->splines[static_cast<size_t>(index)];
  out.build(spline.knots, spline.closed, toFrame);
  // Written as a negation so that a NaN length is refused together with 0. The path deformer also
  // relies on this, since it turns a percentage of the length into a distance.
  if (!(out.length() > 0)) {
    p.fail(fmt::format("the curve of its {} shape has no length, so it leaves the mesh as it was", what));
    return false;
  }
  return true;
}

}  // namespace

// ---- Bend, Twist, Taper, Skew, Stretch, Squeeze, RadialSkew ------------------------------------

void PlicoBend::deform(DeformPass& p) {
  const detail::BendArgs a{p.read(angle), p.read(dir), p.readEnum(axis), p.region(doRegion, from, to)};
  // Only the angle decides whether the bend is neutral; direction, axis and region have no effect
  // without it but have already been recorded.
  onModifier(p, *this, a.angle == 0, a, detail::bend);
}

void PlicoTwist::deform(DeformPass& p) {
  const auto a = twistArgs(p, *this);
  onModifier(p, *this, a.angle == 0, a, detail::twist);
}

void PlicoTaper::deform(DeformPass& p) {
  const auto a = taperArgs(p, *this);
  // Either value alone shapes the mesh, so both must be 0 before the taper counts as neutral.
  onModifier(p, *this, a.amount == 0 && a.crv == 0, a, detail::taper);
}

void PlicoSkew::deform(DeformPass& p) {
  const auto a = skewArgs(p, *this);
  onModifier(p, *this, a.amount == 0, a, detail::skew);
}

void PlicoStretch::deform(DeformPass& p) {
  const float amt = p.read(amount), amp = p.read(amplify);
  const bool heightAxis = p.read(useheightaxis);
  const int ax = p.readEnum(axis), ax1 = p.readEnum(axis1);
  // With useheightaxis off, the second axis falls back to the first. axis1 is read in either case,
  // so the sequence of reads does not depend on the switch.
  const detail::StretchArgs a{amt, amp, ax, heightAxis ? ax1 : ax, true, p.region(doRegion, from, to)};
  // Neutral and impossible amounts are dealt with here, which is why onModifier below is told that
  // the setting is not neutral.
  if (p.skip(amt == 0) || stretchBad(p, amt)) return;
  onModifier(p, *this, false, a, detail::stretch);
}

void PlicoSqueeze::deform(DeformPass& p) {
  const auto a = squeezeArgs(p, *this);
  // The two curve values don't count towards neutrality: they matter only alongside an amount.
  onModifier(p, *this, a.amount == 0 && a.radialAmount == 0, a, detail::squeeze);
}

void PlicoRadialSkew::deform(DeformPass& p) {
  const detail::RadialSkewArgs a{p.read(angle), p.readEnum(axis), p.readEnum(eaxis), p.read(biaxial)};
  onModifier(p, *this, a.angle == 0, a, detail::radialSkew);
}

// ---- Cylindrify, Spherify, Bubble, Bulge, Globe, Hump, Melt, Crumple, Push ----------------------

void PlicoCylindrify::deform(DeformPass& p) {
  const detail::CylindrifyArgs a{p.read(Percent), p.read(Decay), p.readEnum(axis)};
  onModifier(p, *this, a.percent == 0, a, detail::cylindrify);
}

void PlicoSpherify::deform(DeformPass& p) {
  const detail::SpherifyArgs a{p.read(percent), p.read(FallOff)};
  onModifier(p, *this, a.percent == 0, a, detail::spherify);
}

void PlicoBubble::deform(DeformPass& p) {
  const auto a = bubbleArgs(p, *this);
  onModifier(p, *this, a.radius == 0, a, detail::bubble);
}

void PlicoBulge::deform(DeformPass& p) {
  const Vector3 amt = p.read(Amount), fall = p.read(FallOff);
  const bool link = p.read(LinkFallOff);
  // When linked, the x falloff serves all three axes: (2, 5, 7) becomes (2, 2, 2).
  const detail::BulgeArgs a{amt, link ? Vector3(fall.x) : fall};
  onModifier(p, *this, amt == Vector3(0), a, detail::bulge);
}

namespace {
struct GlobeArgs {
  float radius, dir, radius1, dir1;
  int axis, axis1;
};
// Reads both sets of settings whichever switches are on, then folds the switches into radius1, so
// the kernel needs no flags of its own.
template <class S>
GlobeArgs globeArgs(DeformPass& p, const S& s) {
  const float r = p.read(s.radius);
  const bool link = p.read(s.linkRadii);
  const float r1 = p.read(s.radius1), dir = p.read(s.dir);
  const int axis = p.readEnum(s.axis);
  const bool two = p.read(s.twoaxis);
  const float dir1 = p.read(s.dir1);
  const int axis1 = p.readEnum(s.axis1);
  // With radius 10 and radius1 4, radius1 becomes 0 when twoaxis is off, 10 when the radii are
  // linked and 4 otherwise. The 0 is what turns the second wrap off.
  return {r, dir, two ? (link ? r : r1) : 0.0f, dir1, axis, axis1};
}
void globe(const GlobeArgs& a, const KernelFrame& f) {
  // One radius may be 0 while the other is not, since the callers skip only when both are. Each
  // wrap is therefore guarded separately, and the first runs before the second.
  if (a.radius != 0) detail::wrap(a.radius, a.dir, a.axis, f);
  if (a.radius1 != 0) detail::wrap(a.radius1, a.dir1, a.axis1, f);
}
}  // namespace

void PlicoGlobe::deform(DeformPass& p) {
  const GlobeArgs a = globeArgs(p, *this);
  onModifier(p, *this, a.radius == 0 && a.radius1 == 0, a, globe);
}

void PlicoHump::deform(DeformPass& p) {
  const auto a = humpArgs(p, *this);
  onModifier(p, *this, a.amount == 0, a, detail::hump);
}

void PlicoMelt::deform(DeformPass& p) {
  const auto a = meltArgs(p, *this);
  onModifier(p, *this, a.amount == 0, a, detail::melt);
}

void PlicoCrumple::deform(DeformPass& p) {
  const float s = p.read(scale), sp = p.read(speed), ph = p.read(phase);
  const bool anim = p.read(animate);
  const detail::CrumpleArgs a{s, animated(p, ph, anim, sp, s == 0)};
  onModifier(p, *this, s == 0, a, detail::crumple);
}

// Moves points by a distance along a direction chosen by method: 0 takes the normals, 2 a blend of
// normal and outward direction, other values the outward direction alone. The last two build their
// own directions and pass them to the same kernel in place of the normals.
void PlicoPush::deform(DeformPass& p) {
  const float amt = p.read(amount);
  const int how = p.readEnum(method);
  if (p.skip(amt == 0)) return;
  p.inGizmo(
      *this,
      [&](const KernelFrame& f) {
        if (how == 0) {  // along the normals, as they are
          detail::pushAlong(amt, f);
          return;
        }
        // Away from the centre, or the mean of that and the normal.
        std::vector<Vector3> dirs(f.n);
        for (size_t i = 0; i < f.n; ++i) {
          const float len = glm::length(f.q[i]);
          // A point exactly at the centre has no outward direction; the zero vector avoids a
          // division by 0.
          Vector3 d = len > 0 ? f.q[i] / len : Vector3(0);
          if (how == 2) {
            // Adding the normal and rescaling gives the direction halfway between two unit
            // vectors: (1, 0, 0) and (0, 1, 0) give about (0.71, 0.71, 0). Opposite vectors
            // cancel, and the length test then leaves a zero direction.
            d += f.normals[i];
            const float l2 = glm::length(d);
            d = l2 > 0 ? d / l2 : Vector3(0);
          }
          dirs[i] = d;
        }
        // The frame is received as const, so a copy carries the replacement directions. It points
        // into dirs, which must stay alive and unresized until pushAlong returns.
        KernelFrame g = f;
        g.normals = dirs.data();
        detail::pushAlong(amt, g);
      },
      KernelNeeds::Normals);
}

// ---- Noise, VertNoise, SinusCurve, Ripple, Wave, Waving, TreeBend, PageFlip ---------------------

void PlicoNoise::deform(DeformPass& p) {
  const auto a = noiseArgs(p, *this);
  // The strength test comes first so that noise turned down to zero stays silent about a bad
  // Scale.
  if (p.skip(a.strength == Vector3(0)) || noiseScaleBad(p, a.scale)) return;
  onModifier(p, *this, false, a, detail::noise);
}

// Follows the same octave, roughness and phase rules as the noise above, but its strength is a
// single number, it has a decay of its own, and it asks the pass for normals.
void PlicoVertNoise::deform(DeformPass& p) {
  detail::VertNoiseArgs a{};
  a.scale = p.read(Scale);
  const float freq = p.read(Freq), phase = p.read(Phase);
  a.decay = p.read(decay);
  a.strength = p.read(Strength);
  const bool anim = p.read(Animate), fractal = p.read(Fractal);
  const float iterations = p.read(Iterations), rough = p.read(Rough);
  a.octaves = fractal ? static_cast<int>(std::clamp(std::round(iterations), 1.0f, 10.0f)) : 1;
  a.rough = std::clamp(rough, 0.0f, 1.0f);
  a.phase = animated(p, phase, anim, freq, a.strength == 0);
  if (p.skip(a.strength == 0) || noiseScaleBad(p, a.scale)) return;
  onModifier(p, *this, false, a, detail::vertNoise, KernelNeeds::Normals);
}

void PlicoSinusCurve::deform(DeformPass& p) {
  const auto a = sinusArgs(p, *this);
  onModifier(p, *this, a.scale == 0, a, detail::sinusCurve);
}

namespace {
/// The ripple's settings; `decay` is the kind's own (a warp's decay is the warp's Decay instead).
template <class S>
detail::RippleArgs rippleArgs(DeformPass& p, const S& s, float decay) {
  detail::RippleArgs a{p.read(s.amp), p.read(s.amp2), p.read(s.flex), p.read(s.wave), p.read(s.phase), decay};
  const bool anim = p.read(s.animate);
  // Both amplitudes must be 0 for the ripple to be neutral; with one of them set, an animated
  // ripple reads the time.
  a.phase = animated(p, a.phase, anim, p.read(s.Speed), a.amp == 0 && a.amp2 == 0);
  return a;
}
}  // namespace

void PlicoRipple::deform(DeformPass& p) {
  // The modifier's Decay is read while the arguments are evaluated, before the reads inside
  // rippleArgs.
  const auto a = rippleArgs(p, *this, p.read(Decay));
  if (p.skip(a.amp == 0 && a.amp2 == 0) || waveLengthBad(p, a.wave)) return;
  onModifier(p, *this, false, a, detail::ripple);
}

void PlicoWave::deform(DeformPass& p) {
  detail::WaveArgs a{p.read(amp), p.read(amp2), p.read(wave), p.read(phase), p.read(Decay), p.read(dir)};
  const bool anim = p.read(animate);
  a.phase = animated(p, a.phase, anim, p.read(Speed), a.amp == 0 && a.amp2 == 0);
  if (p.skip(a.amp == 0 && a.amp2 == 0) || waveLengthBad(p, a.wave)) return;
  onModifier(p, *this, false, a, detail::wave);
}

void PlicoWaving::deform(DeformPass& p) {
  // The closing 0 is a placeholder for the axis, which is filled in below after animate and Speed
  // have been read.
  detail::WavingArgs a{p.read(amp), p.read(wave), p.read(phase), p.read(Decay), 0};
  const bool anim = p.read(animate);
  const float speed = p.read(Speed);
  a.axis = p.readEnum(waveaxis);
  a.phase = animated(p, a.phase, anim, speed, a.amp == 0);
  if (p.skip(a.amp == 0) || waveLengthBad(p, a.wave)) return;
  onModifier(p, *this, false, a, detail::waving);
}

void PlicoTreeBend::deform(DeformPass& p) {
  const float scale = p.read(fBendScale), dirDeg = p.read(WindDir), speed = p.read(WindSpeed);
  // Scale and wind speed act as one product, so either being 0 makes the bend neutral: a scale of
  // 2 with no wind gives a sway of 0.
  const detail::TreeBendArgs a{scale * speed, dirDeg};
  onModifier(p, *this, a.sway == 0, a, detail::treeBend);
}

void PlicoPageFlip::deform(DeformPass& p) {
  const float t = p.read(turn);
  if (p.skip(t == 0)) return;
  p.inGizmo(*this, [&](const KernelFrame& f) { detail::pageFlip(t, f); });
}

// ---- WarpBind -------------------------------------------------------------------------------------

void PlicoWarpBind::deform(DeformPass& p) {
  const float extra = p.read(decay);
  SceneObject* source = SourceWarpObj.get();
  p.readObject(source);
  PlicoWarp* w = warp();
  p.readObject(w);
  if (!w) {
    // A binding with no source object is quietly idle; only a source without a warp is reported,
    // and only while applying.
    if (source && p.applying())
      p.fail(fmt::format("{} carries no space warp, so nothing is bound", source->path()));
    return;
  }
  p.setSecondary(w);
  // Enabled is read through the pass before leaving, so the recorded settings include it even when
  // the warp is off.
  if (!p.read(w->Enabled)) return;
  // Width, height and length become x, y and z in that order.
  const Vector3 size{p.read(w->Width), p.read(w->Height), p.read(w->Length)};
  // The warp's own decay and this binding's extra one are added, so several meshes bound to one
  // warp can fade differently.
  const float total = p.read(w->Decay) + extra;
  const Matrix4 toWarp = p.toLocalOf(w->sceneObject());
  // Must come before deformWarp, whose kernels run through inWarp and work in the frame, size and
  // decay given here.
  p.bindWarp(toWarp, size, total);
  w->deformWarp(p);
}

// ---- the warps ---------------------------------------------------------------------------------

void PlicoBendWarp::deformWarp(DeformPass& p) {
  const detail::BendArgs a{p.read(angle), p.read(dir), p.readEnum(axis), p.region(doRegion, from, to)};
  onWarp(p, a.angle == 0, a, detail::bend);
}

void PlicoBubbleWarp::deformWarp(DeformPass& p) {
  const auto a = bubbleArgs(p, *this);
  onWarp(p, a.radius == 0, a, detail::bubble);
}

void PlicoCylindrifyWarp::deformWarp(DeformPass& p) {
  // The kernel's own decay is 0 because the binding has already handed the warp's decay to
  // bindWarp; passing it here as well would give it twice.
  const detail::CylindrifyArgs a{p.read(Percent), 0.0f, p.readEnum(axis)};
  onWarp(p, a.percent == 0, a, detail::cylindrify);
}

void PlicoGlobeWarp::deformWarp(DeformPass& p) {
  const GlobeArgs a = globeArgs(p, *this);
  onWarp(p, a.radius == 0 && a.radius1 == 0, a, globe);
}

void PlicoHumpWarp::deformWarp(DeformPass& p) {
  const auto a = humpArgs(p, *this);
  onWarp(p, a.amount == 0, a, detail::hump);
}

void PlicoMeltWarp::deformWarp(DeformPass& p) {
  const auto a = meltArgs(p, *this);
  onWarp(p, a.amount == 0, a, detail::melt);
}

void PlicoNoiseWarp::deformWarp(DeformPass& p) {
  const auto a = noiseArgs(p, *this);
  // Same order as the modifier: zero strength leaves first, and only then is the scale judged.
  if (p.skip(a.strength == Vector3(0)) || noiseScaleBad(p, a.scale)) return;
  onWarp(p, false, a, detail::noise);
}

void PlicoRippleWarp::deformWarp(DeformPass& p) {
  const auto a = rippleArgs(p, *this, 0.0f);
  if (p.skip(a.amp == 0 && a.amp2 == 0) || waveLengthBad(p, a.wave)) return;
  onWarp(p, false, a, detail::ripple);
}

void PlicoSinusCurveWarp::deformWarp(DeformPass& p) {
  const auto a = sinusArgs(p, *this);
  onWarp(p, a.scale == 0, a, detail::sinusCurve);
}

void PlicoSkewWarp::deformWarp(DeformPass& p) {
  const auto a = skewArgs(p, *this);
  onWarp(p, a.amount == 0, a, detail::skew);
}

void PlicoSqueezeWarp::deformWarp(DeformPass& p) {
  const auto a = squeezeArgs(p, *this);
  onWarp(p, a.amount == 0 && a.radialAmount == 0, a, detail::squeeze);
}

namespace {
// Serves both stretch warps, which differ only in keepVolume. They have no separate height axis,
// so the one axis fills both places in the arguments.
void stretchWarp(DeformPass& p, const PlicoStretchWarpBase& s, bool keepVolume) {
  const float amt = p.read(s.amount), amp = p.read(s.amplify);
  const int ax = p.readEnum(s.axis);
  const detail::StretchArgs a{amt, amp, ax, ax, keepVolume, p.region(s.doRegion, s.from, s.to)};
  if (p.skip(amt == 0) || stretchBad(p, amt)) return;
  onWarp(p, false, a, detail::stretch);
}
}  // namespace

void PlicoStretchWarp::deformWarp(DeformPass& p) { stretchWarp(p, *this, false); }
void PlicoZStretchWarp::deformWarp(DeformPass& p) { stretchWarp(p, *this, true); }

void PlicoTaperWarp::deformWarp(DeformPass& p) {
  const auto a = taperArgs(p, *this);
  onWarp(p, a.amount == 0 && a.crv == 0, a, detail::taper);
}

void PlicoTwistWarp::deformWarp(DeformPass& p) {
  const auto a = twistArgs(p, *this);
  onWarp(p, a.angle == 0, a, detail::twist);
}

void PlicoWaveWarp::deformWarp(DeformPass& p) {
  // The two closing zeros stand where the wave modifier passes its Decay and dir; the warp's decay
  // arrives through the binding instead.
  detail::WaveArgs a{p.read(amp), p.read(amp2), p.read(wave), p.read(phase), 0.0f, 0.0f};
  const bool anim = p.read(animate);
  a.phase = animated(p, a.phase, anim, p.read(Speed), a.amp == 0 && a.amp2 == 0);
  if (p.skip(a.amp == 0 && a.amp2 == 0) || waveLengthBad(p, a.wave)) return;
  onWarp(p, false, a, detail::wave);
}

void PlicoWavingWarp::deformWarp(DeformPass& p) {
  // The first closing zero is the kernel's decay, left to the binding; the second is replaced by
  // the axis read below.
  detail::WavingArgs a{p.read(amp), p.read(wave), p.read(phase), 0.0f, 0};
  const bool anim = p.read(animate);
  const float speed = p.read(Speed);
  a.axis = p.readEnum(waveaxis);
  a.phase = animated(p, a.phase, anim, speed, a.amp == 0);
  if (p.skip(a.amp == 0) || waveLengthBad(p, a.wave)) return;
  onWarp(p, false, a, detail::waving);
}

// ---- AttractorShape, ConformMod, CurveDeform ------------------------------------------------------

void PlicoAttractorShape::deform(DeformPass& p) {
  const int index = p.read(curve), iters = p.read(itercount);
  // The iteration count is held to 1 to 16, so a setting of 0 still runs one and a huge one cannot
  // stall the pass.
  const detail::AttractorArgs a{std::clamp(iters, 1, 16), p.read(distance), p.read(force), p.read(rotate),
                                p.read(slide)};
  const PlicoShape* s = shape.get();
  // A distance of 0 or less, or NaN, reaches nothing and so counts as neutral along with the three
  // zero strengths.
  const bool neutral = (a.force == 0 && a.rotate == 0 && a.slide == 0) || !(a.distance > 0);
  // Returns without calling skip, because a walk that only records must still go on to the shape's
  // knots and position below.
  if (neutral || p.bad()) return;
  // The shape's knots and where it stands count in both walks.
  const Matrix4 toFrame = s ? p.gizmoFrom(*this) * p.fromLocalOf(s->sceneObject()) : Matrix4(1.0f);
  detail::Polyline line;
  if (!curveOf(p, s, index, toFrame, line, "attracting")) return;
  p.inGizmo(*this, [&](const KernelFrame& f) { detail::attract(a, line, f); });
}

void PlicoConformMod::deform(DeformPass& p) {
  const detail::ConformArgs a{p.read(conformAmount), p.read(raystartoff), p.read(raydist), p.read(offset),
                              p.readEnum(axis)};
  SceneObject* t = target.get();
  p.readObject(t);
  // A zero amount leaves before the target's mesh and position are recorded, since they cannot
  // affect the result then.
  if (a.amount == 0 || p.bad()) return;
  // The target's mesh and where it stands count in both walks.
  auto* filter = t ? t->component<MeshFilter>() : nullptr;
  const Mesh* mesh = filter ? filter->sharedMesh.get() : nullptr;
  p.readObject(mesh);
  // The revision is recorded besides the object itself, so a change made inside the same mesh
  // shows up too.
  if (mesh) p.read(mesh->revision());
  const Matrix4 toFrame = t ? p.gizmoFrom(*this) * p.fromLocalOf(*t) : Matrix4(1.0f);
  // The setting is known not to be neutral; this call just ends a walk that only records, before
  // the failures and the costly triangle copy.
  if (p.skip(false)) return;
  if (!t) return p.fail("it has no target object, so it leaves the mesh as it was");
  if (!mesh || mesh->triangleView().empty())
    return p.fail(fmt::format("its target {} shows no mesh with triangles, so it leaves the mesh as it was",
                              t->path()));
  // A flat list in which each three consecutive points form one triangle, already in the gizmo's
  // frame. Vertices shared between triangles are repeated.
  std::vector<Vector3> corners;
  corners.reserve(mesh->triangleView().size());
  for (uint32_t i : mesh->triangleView())
    corners.push_back(Vector3(toFrame * Vector4(mesh->vertexView()[i], 1.0f)));
  p.inGizmo(*this, [&](const KernelFrame& f) { detail::conform(a, corners, f); });
}

void PlicoCurveDeform::deform(DeformPass& p) {
  const int ax = p.readEnum(axis);
  const float dev = p.read(MaxDeviation);
  const bool usePos = p.read(UsePos);
  const float pos = p.read(Pos);
  const AnimationCurve* c = defCurve.get();
  // The curve object can be shared and edited elsewhere, so its keys are recorded rather than just
  // its address.
  if (c) p.readArray(std::span<const Keyframe>(c->keys()));
  if (p.skip(dev == 0)) return;
  // Checked after the neutral test, so a deformer with no deviation may lack a curve without a
  // complaint.
  if (!c || c->length() == 0) return p.fail("it has no deformation curve, so it leaves the mesh as it was");
  // With UsePos off, the position is still read but passed on as 0.
  const detail::CurveDeformArgs a{ax, dev, usePos ? pos : 0.0f};
  p.inGizmo(*this, [&](const KernelFrame& f) { detail::curveDeform(a, *c, f); });
}

// ---- Displace, DisplaceLimits -----------------------------------------------------------------------

namespace {
// Does the work of both displace kinds. The plain one passes limits as false with zero vectors;
// the limited one reads its origin and size beforehand and passes them in.
void displaceWith(DeformPass& p, PlicoDisplaceBase& d, bool limits, Vector3 origin, Vector3 size) {
  detail::DisplaceArgs a{};
  a.amount = p.read(d.amount);
  a.offset = p.read(d.offset);
  a.vertical = p.read(d.vertical);
  a.scale = p.read(d.scale);
  // The channel picks one of the four bytes of a pixel, so it is held to 0 to 3 to keep the kernel
  // inside the pixel.
  const int channel = std::clamp(p.readEnum(d.channel), 0, 3);
  const bool centred = p.read(d.CentLum);
  const float centre = p.read(d.CentVal);
  a.centre = centred ? centre : 0.0f;
  a.decay = p.read(d.Decay);
  a.limits = limits;
  a.origin = origin;
  a.size = size;
  const Texture2D* map = d.map.get();
  p.readObject(map);
  // Leaves before the pixels are hashed, which spares a neutral displacement that cost. It does
  // not use skip, because a recording walk has to reach the hash.
  if ((a.amount == 0 && a.vertical == 0) || p.bad()) return;
  // The map's pixels count in both walks (a texture keeps no revision of its own).
  const bool readable =
      map && map->width() > 0 && map->height() > 0 &&
      map->pixels().size() == static_cast<size_t>(map->width()) * static_cast<size_t>(map->height()) * 4;
  // Readable means four bytes for each pixel, so a 2 by 2 map needs exactly 16. The sizes are
  // multiplied as size_t to keep large maps from overflowing int.
  if (readable) {
    p.read(map->width());
    p.read(map->height());
    p.read(pixelHash(map->pixels()));
  }
  if (p.skip(false)) return;
  if (!map) return p.fail("it has no map, so it leaves the mesh as it was");
  if (!readable)
    return p.fail(
        fmt::format("its map \"{}\" has no pixels to read, so it leaves the mesh as it was", map->name()));
  // The view points at the map's own pixels without copying them, so the map must not change while
  // the kernel runs.
  const detail::MapView view{map->pixels().data(), map->width(), map->height(), channel};
  p.inGizmo(
      d, [&](const KernelFrame& f) { detail::displace(a, view, f); }, KernelNeeds::NormalsAndUV);
}
}  // namespace

void PlicoDisplace::deform(DeformPass& p) { displaceWith(p, *this, false, Vector3(0), Vector3(0)); }

void PlicoDisplaceLimits::deform(DeformPass& p) {
  const Vector3 o = p.read(origin), s = p.read(size);
  displaceWith(p, *this, true, o, s);
}

// ---- PathDeform, WorldPathDeform --------------------------------------------------------------------

namespace {
// Lays the mesh along a curve for both path kinds. There is no neutral setting: even at 0 percent
// the mesh is moved onto the path, so the steps below run without a neutral test.
void layAlongPath(DeformPass& p, PlicoPathDeformBase& d, bool world) {
  const float pct = p.read(d.percent), str = p.read(d.stretch), tw = p.read(d.twist), rot = p.read(d.rotate);
  const int ax = p.readEnum(d.axis);
  const bool fl = p.read(d.flip);
  const int index = p.read(d.curve);
  const bool anim = p.read(d.animate);
  const float speed = p.read(d.speed);
  const PlicoShape* s = d.path.get();
  p.readObject(s);
  const float at = animated(p, pct, anim, speed, false);
  if (p.bad()) return;
  // The path's knots (and, in world space, where it stands) count in both walks.
  Matrix4 toFrame = p.gizmoFrom(d);
  // In world mode the path object's own transform is applied to the knots first. Otherwise the
  // knots are taken as lying in this object's space, and moving the path object changes nothing.
  if (world && s) toFrame = toFrame * p.fromLocalOf(s->sceneObject());
  detail::Polyline line;
  if (!curveOf(p, s, index, toFrame, line, "path")) return;
  // Percent becomes a distance along the path: 25 on a path of length 8 gives 2. Stretch is an
  // addition to 1, so 0 keeps the mesh's length.
  const detail::PathArgs a{at / 100 * line.length(), 1 + str, tw, rot, ax, fl};
  p.inGizmo(d, [&](const KernelFrame& f) { detail::pathDeform(a, line, f); });
}
}  // namespace

void PlicoPathDeform::deform(DeformPass& p) { layAlongPath(p, *this, false); }
void PlicoWorldPathDeform::deform(DeformPass& p) { layAlongPath(p, *this, true); }

// ---- PointCache, UVAdjust, UVTiles ------------------------------------------------------------------

void PlicoPointCache::deform(DeformPass& p) {
  const float t = p.read(time), maxT = p.read(maxtime);
  const bool anim = p.read(animated), delay = p.read(framedelay);
  const float rate = p.read(speed);
  const int loop = p.readEnum(LoopMode), interp = std::clamp(p.readEnum(interpMethod), 0, 2);
  const bool additive = p.readEnum(blendMode) == 1;
  const float wgt = p.read(weight);
  // The positions of each frame are recorded, not just those of the frames near the current time.
  for (const auto& f : frames) p.readArray(std::span<const Vector3>(f));
  const bool neutral = wgt == 0 || frames.empty();
  float clock = t;
  // With time 1, speed 2, engine time 3 and a frame delay of 0.5 the clock is 1 + 2 * (3 - 0.5) =
  // 6. The delay makes playback lag by one engine frame.
  if (anim && !neutral) clock += rate * (p.time() - (delay ? p.frameDelta() : 0.0f));
  if (p.skip(neutral)) return;
  // Each frame must match the vertex count, even one that playback would not reach now, because
  // the kernel pairs positions with vertices by index.
  for (const auto& f : frames)
    if (f.size() != p.points().size())
      return p.fail(fmt::format("a frame holds {} positions for {} vertices, so it leaves the mesh as it was",
                                f.size(), p.points().size()));
  // frames is not empty here, as that case is neutral and has left already; otherwise size() - 1
  // would wrap to a huge number.
  const float last = static_cast<float>(frames.size() - 1);
  // Maps the looped time onto frame numbers: with 9 frames, a maxtime of 4 and a looped time of 1
  // the result is 1 / 4 * 8 = 2. A maxtime of 0 or less holds the first frame and avoids the
  // division.
  const float at = maxT > 0 ? detail::repeatTime(clock, maxT, loop) / maxT * last : 0.0f;
  const detail::PointCacheArgs a{at, interp, additive, wgt};
  // Works on the points directly, without a gizmo frame. The failure exits lie above this call, so
  // it is always matched by leaveFrame.
  p.beginDirect();
  detail::pointCache(a, frames, p.base(), p.points());
  p.leaveFrame();
}

void PlicoUVAdjust::deform(DeformPass& p) {
  const bool anim = p.read(animate);
  const float rs = p.read(rotspeed), ss = p.read(spiralspeed);
  const Vector3 sp = p.read(speed);
  const float sw = p.read(spiral), lim = p.read(spirallim);
  // Only the x and y speeds can scroll texture coordinates; z is ignored. When nothing moves, the
  // time is left unread.
  const bool moves = anim && (rs != 0 || ss != 0 || sp.x != 0 || sp.y != 0);
  const float t = moves ? p.time() : 0.0f;
  // Rotation and scroll come purely from animation, while the fixed spiral applies even at time 0:
  // a spiral of 3 with speed 2 at time 4 gives 11.
  const detail::UVAdjustArgs a{rs * t, sw + ss * t, lim, Vector2(sp.x, sp.y) * t};
  if (p.skip(a.rotate == 0 && a.spiral == 0 && a.scroll == Vector2(0))) return;
  detail::uvAdjust(a, p.uv());
}

void PlicoUVTiles::deform(DeformPass& p) {
  const int first = p.read(Frame), cols = p.read(TileWidth), rows = p.read(TileHeight);
  const Vector2 o = p.read(off), s = p.read(scale);
  const bool anim = p.read(Animate);
  const int last = p.read(EndFrame);
  const float rate = p.read(fps), start = p.read(AnimTime);
  const bool fx = p.read(flipx), fy = p.read(flipy);
  const int loop = p.readEnum(loopMode);
  // A grid without columns or rows has no tile to show. Leaving on it also keeps total above 0 for
  // the remainder below.
  const bool neutral = cols <= 0 || rows <= 0;
  int tile = first;
  if (anim && !neutral) {
    // Counts whole steps in double, which stays exact far longer than float: start 0.5 at time 2
    // and 10 frames per second gives 25.
    const double steps = std::floor((static_cast<double>(start) + p.time()) * rate);
    // Converting an infinite, NaN or oversized double to an integer is undefined, so such a step
    // count leaves the first tile in place.
    if (std::isfinite(steps) && std::fabs(steps) < 1e15)
      tile = first + detail::repeatIndex(static_cast<long long>(steps), last - first + 1, loop);
  }
  if (p.skip(neutral)) return;
  const long long total = static_cast<long long>(cols) * rows;
  // The remainder of a negative number is negative in C++, so total is added and the remainder
  // taken again: with 8 tiles, -3 becomes 5 and 11 becomes 3.
  tile = static_cast<int>(((tile % total) + total) % total);
  detail::uvTiles({cols, rows, tile, o, s, fx, fy}, p.uv());
}

// ---- Morph ----------------------------------------------------------------------------------------

void PlicoMorphBase::deform(DeformPass& p) {
  bool any = false;
  // Reads each channel without stopping at the first active one, so the pass records the whole
  // bank.
  for (const PlicoMorphChan& ch : chanBank) {
    const float pct = p.read(ch.Percent);
    p.readArray(std::span<const Vector3>(ch.target));
    any = any || (pct != 0 && !ch.target.empty());
  }
  if (p.skip(!any)) return;
  const size_t n = p.points().size();
  // The sizes are checked before a point is moved, so a mismatch never leaves the mesh half
  // morphed. Channels at 0 percent are checked as well; empty ones are passed over.
  for (const PlicoMorphChan& ch : chanBank)
    if (!ch.target.empty() && ch.target.size() != n)
      return p.fail(fmt::format(
          "channel \"{}\" has {} target positions for {} vertices, so it leaves the mesh as it was", ch.name,
          ch.target.size(), n));
  p.beginDirect();
  // Channels are applied in bank order, each given the same base and the same points, so their
  // effects combine.
  for (const PlicoMorphChan& ch : chanBank)
    if (ch.Percent != 0 && !ch.target.empty())
      detail::morphTowards(ch.Percent, ch.target, p.base(), p.points());
  p.leaveFrame();
}

}  // namespace swkit
