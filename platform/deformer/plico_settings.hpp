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
  float angle = 0;                ///< twist angle in degrees
  float Bias = 0;                 ///< bias of the twist towards one end
  PlicoAxis axis = PlicoAxis::X;  ///< axis the twist works along
  bool doRegion = false;          ///< limit the effect to the region from `from` to `to`
  float from = 0;                 ///< start of the region
  float to = 0;                   ///< end of the region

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
  float amount = 0;                            ///< taper amount
  float dir = 0;                               ///< direction in degrees
  float crv = 0;                               ///< taper curve
  bool sym = false;                            ///< symmetrical taper
  PlicoAxis axis = PlicoAxis::X;               ///< axis the taper works along
  PlicoEffectAxis EAxis = PlicoEffectAxis::X;  ///< axes the taper acts on
  bool doRegion = false;                       ///< limit the effect to a region
  float from = 0;                              ///< start of the region
  float to = 0;                                ///< end of the region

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
  float amount = 0;               ///< skew amount
  float dir = 0;                  ///< direction in degrees
  PlicoAxis axis = PlicoAxis::X;  ///< axis the skew works along
  bool doRegion = false;          ///< limit the effect to a region
  float from = 0;                 ///< start of the region
  float to = 0;                   ///< end of the region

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
  PlicoAxis axis = PlicoAxis::X;  ///< axis the squeeze works along
  float amount = 0;               ///< squeeze amount
  float crv = 0;                  ///< squeeze curve
  float radialamount = 0;         ///< radial amount
  float radialcrv = 0;            ///< radial curve
  bool doRegion = false;          ///< limit the effect to a region
  float from = 0;                 ///< start of the region
  float to = 0;                   ///< end of the region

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
  float radius = 0;   ///< bubble radius
  float falloff = 0;  ///< falloff of the effect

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
  float radius = 0;                ///< radius
  bool linkRadii = false;          ///< link the two radii
  float radius1 = 0;               ///< second radius
  float dir = 0;                   ///< direction in degrees
  PlicoAxis axis = PlicoAxis::X;   ///< first axis
  bool twoaxis = false;            ///< use the second axis
  float dir1 = 0;                  ///< second direction
  PlicoAxis axis1 = PlicoAxis::X;  ///< second axis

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
  float amount = 0;               ///< hump height
  float cycles = 0;               ///< number of humps
  float phase = 0;                ///< phase
  bool animate = false;           ///< animate over time
  float speed = 0;                ///< animation speed
  PlicoAxis axis = PlicoAxis::X;  ///< axis the humps run along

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
  float Amount = 0;                                   ///< melt amount
  float Spread = 0;                                   ///< spread
  float Solidity = 0;                                 ///< material solidity
  float flatness = 0;                                 ///< flatness
  PlicoAxis axis = PlicoAxis::X;                      ///< axis the melt runs along
  bool FlipAxis = false;                              ///< flip the melt axis
  PlicoMeltMat MaterialType = PlicoMeltMat::Plastic;  ///< material type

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
  float Scale = 0;       ///< scale
  float Freq = 0;        ///< frequency
  float Phase = 0;       ///< phase
  bool Fractal = false;  ///< fractal noise
  float Iterations = 0;  ///< fractal iterations
  float Rough = 0;       ///< fractal roughness
  Vector3 Strength{0};   ///< strength per axis
  bool Animate = false;  ///< animate over time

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
  float scale = 0;       ///< scale
  float speed = 0;       ///< animation speed
  float phase = 0;       ///< phase
  bool animate = false;  ///< animate over time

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
