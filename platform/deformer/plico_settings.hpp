#pragma once
// Settings that a shape modifier and its space warp share: each template holds the public settings
// of one effect on top of its base (PlicoModifier or PlicoWarp) and declares them with
// describeSettings. The modifier and the warp add their class name and description and declare
// their base's common fields first:
//
//   class PlicoTwist final : public PlicoTwistSettings<PlicoModifier> { ... };
//   void PlicoTwist::describe(Describe<PlicoTwist>& d) {
//     d.category(kCategory).description("Twists the mesh about an axis.");
//     describeModifier(d);
//     describeSettings(d);
//   }
//
// Contents
//   Twist, Taper, Skew, Squeeze
//   Bubble, Globe, Hump, Melt
//   Noise, SinusCurve

#include "platform/deformer/plico_enums.hpp"
#include "platform/deformer/plico_modifier.hpp"

namespace swkit {

// ---- Twist, Taper, Skew, Squeeze ----------------------------------------------------------------

/// Settings of the twist, on a modifier or a warp base.
template <class Base>
class PlicoTwistSettings : public Base {
public:
  float angle = 0;  ///< turn of the cross-section at w = h (none at w = 0), degrees (0: none)
  float Bias =
      0;  ///< bends the twist ramp towards one end: the angle follows t^(2^Bias), t = w / h (0: even)
  PlicoAxis axis = PlicoAxis::X;  ///< axis the mesh is twisted about
  bool doRegion = false;          ///< limit the effect to the region from `from` to `to` along the axis
  float from = 0;                 ///< start of the region along the axis, metres in the deformer's frame
  float to = 0;                   ///< end of the region along the axis, metres

protected:
  template <class T>
  static void describeSettings(Describe<T>& d) {
    d.field("angle", &PlicoTwistSettings::angle).tooltip("Twist angle");
    d.field("Bias", &PlicoTwistSettings::Bias).tooltip("Bias of the twist");
    d.field("axis", &PlicoTwistSettings::axis).tooltip("Axis the effect works along");
    describeRegion<PlicoTwistSettings>(d);
  }
};

/// Settings of the taper, on a modifier or a warp base.
template <class Base>
class PlicoTaperSettings : public Base {
public:
  float amount = 0;               ///< growth of the cross-section at w = h: scale 1 + amount (0: none)
  float dir = 0;                  ///< turn of the taper's cross-section axes about the axis, degrees
  float crv = 0;                  ///< bulge of the taper's profile: adds crv * t * (1 - t) to the scale
  bool sym = false;               ///< symmetrical: the scale follows |t|, so both ends taper alike
  PlicoAxis axis = PlicoAxis::X;  ///< axis the taper runs along
  PlicoEffectAxis EAxis =
      PlicoEffectAxis::X;  ///< cross-section axes that are scaled: the first, the second or both other axes
  bool doRegion = false;   ///< limit the effect to the region from `from` to `to` along the axis
  float from = 0;          ///< start of the region along the axis, metres in the deformer's frame
  float to = 0;            ///< end of the region along the axis, metres

protected:
  template <class T>
  static void describeSettings(Describe<T>& d) {
    d.field("amount", &PlicoTaperSettings::amount).tooltip("Amount");
    d.field("dir", &PlicoTaperSettings::dir).tooltip("Direction");
    d.field("crv", &PlicoTaperSettings::crv).tooltip("Taper curve");
    d.field("sym", &PlicoTaperSettings::sym).tooltip("Symmetrical taper");
    d.field("axis", &PlicoTaperSettings::axis).tooltip("Axis the effect works along");
    d.field("EAxis", &PlicoTaperSettings::EAxis).tooltip("Axes the taper acts on");
    describeRegion<PlicoTaperSettings>(d);
  }
};

/// Settings of the skew, on a modifier or a warp base.
template <class Base>
class PlicoSkewSettings : public Base {
public:
  float amount = 0;  ///< sideways shift of the cross-section at w = h, metres (0: none)
  float dir = 0;     ///< direction of the shift about the axis, degrees from the first other axis
  PlicoAxis axis = PlicoAxis::X;  ///< axis the skew runs along
  bool doRegion = false;          ///< limit the effect to the region from `from` to `to` along the axis
  float from = 0;                 ///< start of the region along the axis, metres in the deformer's frame
  float to = 0;                   ///< end of the region along the axis, metres

protected:
  template <class T>
  static void describeSettings(Describe<T>& d) {
    d.field("amount", &PlicoSkewSettings::amount).tooltip("Amount");
    d.field("dir", &PlicoSkewSettings::dir).tooltip("Direction");
    d.field("axis", &PlicoSkewSettings::axis).tooltip("Axis the effect works along");
    describeRegion<PlicoSkewSettings>(d);
  }
};

/// Settings of the squeeze, on a modifier or a warp base.
template <class Base>
class PlicoSqueezeSettings : public Base {
public:
  PlicoAxis axis = PlicoAxis::X;  ///< axis of the squeeze
  float amount =
      0;  ///< axial squeeze: scale 1 + amount along the axis on the centre line, fading to 1 at the rim
  float crv = 0;  ///< bulge of the axial profile: adds crv * g * (1 - g) to the axial scale
  float radialamount =
      0;  ///< radial squeeze: cross-section scale 1 + radialamount at w = 0, fading to 1 at the ends
  float radialcrv = 0;    ///< bulge of the radial profile: adds radialcrv * g * (1 - g) to the radial scale
  bool doRegion = false;  ///< limit the effect to the region from `from` to `to` along the axis
  float from = 0;         ///< start of the region along the axis, metres in the deformer's frame
  float to = 0;           ///< end of the region along the axis, metres

protected:
  template <class T>
  static void describeSettings(Describe<T>& d) {
    d.field("axis", &PlicoSqueezeSettings::axis).tooltip("Axis the effect works along");
    d.field("amount", &PlicoSqueezeSettings::amount).tooltip("Amount");
    d.field("crv", &PlicoSqueezeSettings::crv).tooltip("Squeeze curve");
    d.field("radialamount", &PlicoSqueezeSettings::radialamount).tooltip("Radial amount");
    d.field("radialcrv", &PlicoSqueezeSettings::radialcrv).tooltip("Radial curve");
    describeRegion<PlicoSqueezeSettings>(d);
  }
};

// ---- Bubble, Globe, Hump, Melt ------------------------------------------------------------------

/// Settings of the bubble, on a modifier or a warp base.
template <class Base>
class PlicoBubbleSettings : public Base {
public:
  float radius = 0;   ///< distance points move out from the centre, metres, times exp(-falloff * distance)
  float falloff = 0;  ///< fall-off with distance from the centre, per metre (0: all points move by radius)

protected:
  template <class T>
  static void describeSettings(Describe<T>& d) {
    d.field("radius", &PlicoBubbleSettings::radius).tooltip("Radius");
    d.field("falloff", &PlicoBubbleSettings::falloff).tooltip("Falloff of the effect");
  }
};

/// Settings of the globe, on a modifier or a warp base.
template <class Base>
class PlicoGlobeSettings : public Base {
public:
  float radius = 0;                ///< radius the mesh is wrapped onto along `axis`, metres (0: no wrap)
  bool linkRadii = false;          ///< the second wrap uses `radius` too
  float radius1 = 0;               ///< radius of the second wrap, metres (0: no second wrap)
  float dir = 0;                   ///< direction the first wrap curls towards, degrees about `axis`
  PlicoAxis axis = PlicoAxis::X;   ///< axis the mesh is wrapped along
  bool twoaxis = false;            ///< wrap along `axis1` as well
  float dir1 = 0;                  ///< direction the second wrap curls towards, degrees about `axis1`
  PlicoAxis axis1 = PlicoAxis::X;  ///< axis of the second wrap

protected:
  template <class T>
  static void describeSettings(Describe<T>& d) {
    d.field("radius", &PlicoGlobeSettings::radius).tooltip("Radius");
    d.field("linkRadii", &PlicoGlobeSettings::linkRadii).tooltip("Link the two radii");
    d.field("radius1", &PlicoGlobeSettings::radius1).tooltip("Second radius");
    d.field("dir", &PlicoGlobeSettings::dir).tooltip("Direction");
    d.field("axis", &PlicoGlobeSettings::axis).tooltip("Axis the effect works along");
    d.field("twoaxis", &PlicoGlobeSettings::twoaxis).tooltip("Use the second axis");
    d.field("dir1", &PlicoGlobeSettings::dir1).tooltip("Second direction");
    d.field("axis1", &PlicoGlobeSettings::axis1).tooltip("Second axis");
  }
};

/// Settings of the hump, on a modifier or a warp base.
template <class Base>
class PlicoHumpSettings : public Base {
public:
  float amount = 0;               ///< height of the humps along the axis, metres (0: none)
  float cycles = 0;               ///< humps across the extent of the first other axis
  float phase = 0;                ///< phase of the humps, degrees
  bool animate = false;           ///< move the humps with the engine's time
  float speed = 0;                ///< phase change when animated, degrees per second
  PlicoAxis axis = PlicoAxis::X;  ///< axis the humps rise along

protected:
  template <class T>
  static void describeSettings(Describe<T>& d) {
    d.field("amount", &PlicoHumpSettings::amount).tooltip("Hump height");
    d.field("cycles", &PlicoHumpSettings::cycles).tooltip("Number of humps");
    d.field("phase", &PlicoHumpSettings::phase).tooltip("Phase");
    d.field("animate", &PlicoHumpSettings::animate).tooltip("Animate over time");
    d.field("speed", &PlicoHumpSettings::speed).tooltip("Animation speed");
    d.field("axis", &PlicoHumpSettings::axis).tooltip("Axis the effect works along");
  }
};

/// Settings of the melt, on a modifier or a warp base.
template <class Base>
class PlicoMeltSettings : public Base {
public:
  float Amount = 0;    ///< how far the mesh has melted, percent (0: solid)
  float Spread = 0;    ///< outward spread near the floor, percent of the melt
  float Solidity = 0;  ///< resistance of a Custom material (higher melts less; at least 0.01)
  float flatness = 0;  ///< flattens the melted lower part: exponent 1 + flatness * min(melt, 1) on the height
  PlicoAxis axis = PlicoAxis::X;  ///< axis the mesh melts down
  bool FlipAxis = false;          ///< melt towards the top of the axis instead of the bottom
  PlicoMeltMat MaterialType = PlicoMeltMat::Plastic;  ///< material, for its solidity

protected:
  template <class T>
  static void describeSettings(Describe<T>& d) {
    d.field("Amount", &PlicoMeltSettings::Amount).tooltip("Melt amount");
    d.field("Spread", &PlicoMeltSettings::Spread).tooltip("Spread");
    d.field("Solidity", &PlicoMeltSettings::Solidity).tooltip("Material solidity");
    d.field("flatness", &PlicoMeltSettings::flatness).tooltip("Flatness");
    d.field("axis", &PlicoMeltSettings::axis).tooltip("Axis the effect works along");
    d.field("FlipAxis", &PlicoMeltSettings::FlipAxis).tooltip("Flip the melt axis");
    d.field("MaterialType", &PlicoMeltSettings::MaterialType).tooltip("Material type");
  }
};

// ---- Noise, SinusCurve --------------------------------------------------------------------------

/// Settings of the noise, on a modifier or a warp base.
template <class Base>
class PlicoNoiseSettings : public Base {
public:
  float Scale = 0;  ///< size of the noise features, metres (must be above 0 when Strength is not zero)
  float Freq = 0;   ///< drift of the noise pattern when animated, cycles per second
  float Phase = 0;  ///< offset of the noise pattern, cycles
  bool Fractal =
      false;  ///< sum Iterations octaves, each at twice the frequency and Rough times the amplitude
  float Iterations = 0;  ///< octaves of the fractal noise (1 to 10)
  float Rough = 0;       ///< amplitude ratio from one octave to the next (0 to 1)
  Vector3 Strength{0};   ///< largest displacement per axis, metres (0: none)
  bool Animate = false;  ///< drift the pattern with the engine's time

protected:
  template <class T>
  static void describeSettings(Describe<T>& d) {
    d.field("Scale", &PlicoNoiseSettings::Scale).tooltip("Scale");
    d.field("Freq", &PlicoNoiseSettings::Freq).tooltip("Frequency");
    d.field("Phase", &PlicoNoiseSettings::Phase).tooltip("Phase");
    d.field("Fractal", &PlicoNoiseSettings::Fractal).tooltip("Fractal noise");
    d.field("Iterations", &PlicoNoiseSettings::Iterations).tooltip("Fractal iterations");
    d.field("Rough", &PlicoNoiseSettings::Rough).tooltip("Fractal roughness");
    d.field("Strength", &PlicoNoiseSettings::Strength).tooltip("Strength per axis");
    d.field("Animate", &PlicoNoiseSettings::Animate).tooltip("Animate over time");
  }
};

/// Settings of the sine curve, on a modifier or a warp base.
template <class Base>
class PlicoSinusCurveSettings : public Base {
public:
  float scale = 0;       ///< height of the sine along y, metres (0: none)
  float speed = 0;       ///< phase change when animated, degrees per second
  float phase = 0;       ///< phase, degrees: y += scale * sin(360 * (x - lo) / width + phase)
  bool animate = false;  ///< move the sine with the engine's time

protected:
  template <class T>
  static void describeSettings(Describe<T>& d) {
    d.field("scale", &PlicoSinusCurveSettings::scale).tooltip("Scale");
    d.field("speed", &PlicoSinusCurveSettings::speed).tooltip("Animation speed");
    d.field("phase", &PlicoSinusCurveSettings::phase).tooltip("Phase");
    d.field("animate", &PlicoSinusCurveSettings::animate).tooltip("Animate over time");
  }
};

}  // namespace swkit
