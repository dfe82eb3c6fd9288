#pragma once
// Parameter tables that a shape modifier member and its space-warp member share: the same
// parameters, starting states, tooltips and deformer field names, on the deformer class D. The
// members themselves (modifiers.hpp, warps.hpp) add only their texts and family:
//
//   struct TwistParams : TwistTable<PlicoTwist> { static constexpr MemberInfo kInfo{...}; };
//   struct TwistWarpParams : TwistTable<PlicoTwistWarp> { static constexpr MemberInfo kInfo{...}; };
//
// On a warp a row's field may be the warp base's (the cylindrify, ripple, wave and waving warps
// take `decay` into the base's Decay).
//
// Contents
//   Twist, Taper, Skew, Squeeze
//   Cylindrify, Bubble, Globe, Hump, Melt
//   Noise, SinusCurve, Ripple, Wave, Waving

#include "actions/deformer/deformer_action.hpp"
#include "platform/deformer/plico_enums.hpp"

namespace swkit {

// ---- Twist, Taper, Skew, Squeeze ----------------------------------------------------------------

template <class D>
struct TwistTable {
  FloatVar angle;    ///< angle
  FloatVar bias;     ///< bias
  PlicoAxis axis{};  ///< axis the effect works along
  BoolVar doRegion;  ///< limit the effect to the region between from and to
  FloatVar from;     ///< start of the region
  FloatVar to;       ///< end of the region

  static auto rows() {
    using P = TwistTable;
    return std::tuple{
        row<&P::angle, &D::angle>("angle", cleared, none, "Angle"),
        row<&P::bias, &D::Bias>("bias", cleared, none, "Bias"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                "Axis the effect works along"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none,
                                        "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", constant(0.0f), none, "Start of the region"),
        row<&P::to, &D::to>("to", constant(0.0f), none, "End of the region"),
    };
  }
};

template <class D>
struct TaperTable {
  FloatVar amount;               ///< amount
  FloatVar dir;                  ///< direction
  FloatVar crv;                  ///< taper curve
  BoolVar sym;                   ///< symmetrical taper
  PlicoAxis axis{};              ///< axis the effect works along
  PlicoEffectAxis effectaxis{};  ///< axes the taper acts on
  BoolVar doRegion;              ///< limit the effect to the region between from and to
  FloatVar from;                 ///< start of the region
  FloatVar to;                   ///< end of the region

  static auto rows() {
    using P = TaperTable;
    return std::tuple{
        row<&P::amount, &D::amount>("amount", cleared, none, "Amount"),
        row<&P::dir, &D::dir>("dir", cleared, none, "Direction"),
        row<&P::crv, &D::crv>("crv", cleared, none, "Taper curve"),
        row<&P::sym, &D::sym>("sym", cleared, none, "Symmetrical taper"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                "Axis the effect works along"),
        row<&P::effectaxis, &D::EAxis>("effectaxis", constant(PlicoEffectAxis::X),
                                       constant(PlicoEffectAxis::X), "Axes the taper acts on"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none,
                                        "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", cleared, none, "Start of the region"),
        row<&P::to, &D::to>("to", cleared, none, "End of the region"),
    };
  }
};

template <class D>
struct SkewTable {
  FloatVar amount;   ///< amount
  FloatVar dir;      ///< direction
  PlicoAxis axis{};  ///< axis the effect works along
  BoolVar doRegion;  ///< limit the effect to the region between from and to
  FloatVar from;     ///< start of the region
  FloatVar to;       ///< end of the region

  static auto rows() {
    using P = SkewTable;
    return std::tuple{
        row<&P::amount, &D::amount>("amount", cleared, none, "Amount"),
        row<&P::dir, &D::dir>("dir", cleared, none, "Direction"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                "Axis the effect works along"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none,
                                        "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", cleared, none, "Start of the region"),
        row<&P::to, &D::to>("to", cleared, none, "End of the region"),
    };
  }
};

template <class D>
struct SqueezeTable {
  PlicoAxis axis{};       ///< axis the effect works along
  FloatVar amount;        ///< amount
  FloatVar crv;           ///< squeeze curve
  FloatVar radialamount;  ///< radial amount
  FloatVar radialcrv;     ///< radial curve
  BoolVar doRegion;       ///< limit the effect to the region between from and to
  FloatVar from;          ///< start of the region
  FloatVar to;            ///< end of the region

  static auto rows() {
    using P = SqueezeTable;
    return std::tuple{
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                "Axis the effect works along"),
        row<&P::amount, &D::amount>("amount", cleared, none, "Amount"),
        row<&P::crv, &D::crv>("crv", cleared, none, "Squeeze curve"),
        row<&P::radialamount, &D::radialamount>("radialamount", cleared, none, "Radial amount"),
        row<&P::radialcrv, &D::radialcrv>("radialcrv", cleared, none, "Radial curve"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none,
                                        "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", cleared, none, "Start of the region"),
        row<&P::to, &D::to>("to", cleared, none, "End of the region"),
    };
  }
};

// ---- Cylindrify, Bubble, Globe, Hump, Melt ------------------------------------------------------

template <class D>
struct CylindrifyTable {
  FloatVar percent;  ///< percentage of the effect
  FloatVar decay;    ///< decay of the effect
  PlicoAxis axis{};  ///< axis the effect works along

  static auto rows() {
    using P = CylindrifyTable;
    return std::tuple{
        row<&P::percent, &D::Percent>("percent", cleared, none, "Percentage of the effect"),
        row<&P::decay, &D::Decay>("decay", cleared, none, "Decay of the effect"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                "Axis the effect works along"),
    };
  }
};

template <class D>
struct BubbleTable {
  FloatVar radius;   ///< radius
  FloatVar falloff;  ///< falloff of the effect

  static auto rows() {
    using P = BubbleTable;
    return std::tuple{
        row<&P::radius, &D::radius>("radius", cleared, none, "Radius"),
        row<&P::falloff, &D::falloff>("falloff", cleared, none, "Falloff of the effect"),
    };
  }
};

template <class D>
struct GlobeTable {
  FloatVar radius;    ///< radius
  BoolVar linkradii;  ///< link the two radii
  FloatVar radius1;   ///< second radius
  FloatVar dir;       ///< direction
  PlicoAxis axis{};   ///< axis the effect works along
  BoolVar twoaxis;    ///< use the second axis
  FloatVar dir1;      ///< second direction
  PlicoAxis axis1{};  ///< second axis

  static auto rows() {
    using P = GlobeTable;
    return std::tuple{
        row<&P::radius, &D::radius>("radius", cleared, none, "Radius"),
        row<&P::linkradii, &D::linkRadii>("linkradii", constant(false), none, "Link the two radii"),
        row<&P::radius1, &D::radius1>("radius1", cleared, none, "Second radius"),
        row<&P::dir, &D::dir>("dir", cleared, none, "Direction"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                "Axis the effect works along"),
        row<&P::twoaxis, &D::twoaxis>("twoaxis", constant(false), none, "Use the second axis"),
        row<&P::dir1, &D::dir1>("dir1", cleared, none, "Second direction"),
        row<&P::axis1, &D::axis1>("axis1", constant(PlicoAxis::X), constant(PlicoAxis::X), "Second axis"),
    };
  }
};

template <class D>
struct HumpTable {
  FloatVar amount;   ///< hump height
  FloatVar cycles;   ///< number of humps
  FloatVar phase;    ///< phase
  BoolVar animate;   ///< animate over time
  FloatVar speed;    ///< animation speed
  PlicoAxis axis{};  ///< axis the effect works along

  static auto rows() {
    using P = HumpTable;
    return std::tuple{
        row<&P::amount, &D::amount>("amount", cleared, none, "Hump height"),
        row<&P::cycles, &D::cycles>("cycles", cleared, none, "Number of humps"),
        row<&P::phase, &D::phase>("phase", cleared, none, "Phase"),
        row<&P::animate, &D::animate>("animate", constant(false), none, "Animate over time"),
        row<&P::speed, &D::speed>("speed", cleared, none, "Animation speed"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                "Axis the effect works along"),
    };
  }
};

template <class D>
struct MeltTable {
  FloatVar amount;         ///< melt amount
  FloatVar spread;         ///< spread
  FloatVar solidity;       ///< material solidity
  FloatVar flatness;       ///< flatness
  PlicoAxis axis{};        ///< axis the effect works along
  BoolVar flipaxis;        ///< flip the melt axis
  PlicoMeltMat mattype{};  ///< material type

  static auto rows() {
    using P = MeltTable;
    return std::tuple{
        row<&P::amount, &D::Amount>("amount", cleared, none, "Melt amount"),
        row<&P::spread, &D::Spread>("spread", cleared, none, "Spread"),
        row<&P::solidity, &D::Solidity>("solidity", cleared, none, "Material solidity"),
        row<&P::flatness, &D::flatness>("flatness", cleared, none, "Flatness"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                "Axis the effect works along"),
        row<&P::flipaxis, &D::FlipAxis>("flipaxis", constant(false), none, "Flip the melt axis"),
        row<&P::mattype, &D::MaterialType>("mattype", constant(PlicoMeltMat::Plastic),
                                           constant(PlicoMeltMat::Plastic), "Material type"),
    };
  }
};

// ---- Noise, SinusCurve, Ripple, Wave, Waving ----------------------------------------------------

template <class D>
struct NoiseTable {
  FloatVar scale;       ///< scale
  FloatVar freq;        ///< frequency
  FloatVar phase;       ///< phase
  BoolVar fractal;      ///< fractal noise
  FloatVar iterations;  ///< fractal iterations
  FloatVar rough;       ///< fractal roughness
  Vector3Var strength;  ///< strength per axis
  BoolVar animate;      ///< animate over time

  static auto rows() {
    using P = NoiseTable;
    return std::tuple{
        row<&P::scale, &D::Scale>("scale", cleared, none, "Scale"),
        row<&P::freq, &D::Freq>("freq", cleared, none, "Frequency"),
        row<&P::phase, &D::Phase>("phase", cleared, none, "Phase"),
        row<&P::fractal, &D::Fractal>("fractal", constant(false), none, "Fractal noise"),
        row<&P::iterations, &D::Iterations>("iterations", cleared, none, "Fractal iterations"),
        row<&P::rough, &D::Rough>("rough", cleared, none, "Fractal roughness"),
        row<&P::strength, &D::Strength>("strength", cleared, none, "Strength per axis"),
        row<&P::animate, &D::Animate>("animate", constant(false), none, "Animate over time"),
    };
  }
};

template <class D>
struct SinusCurveTable {
  FloatVar scale;   ///< scale
  FloatVar speed;   ///< animation speed
  FloatVar phase;   ///< phase
  BoolVar animate;  ///< animate over time

  static auto rows() {
    using P = SinusCurveTable;
    return std::tuple{
        row<&P::scale, &D::scale>("scale", cleared, none, "Scale"),
        row<&P::speed, &D::speed>("speed", cleared, none, "Animation speed"),
        row<&P::phase, &D::phase>("phase", cleared, none, "Phase"),
        row<&P::animate, &D::animate>("animate", constant(false), none, "Animate over time"),
    };
  }
};

template <class D>
struct RippleTable {
  FloatVar amp;     ///< amplitude
  FloatVar amp2;    ///< second amplitude
  FloatVar flex;    ///< flex amount
  FloatVar wave;    ///< wave amount
  FloatVar phase;   ///< phase
  FloatVar decay;   ///< decay of the effect
  BoolVar animate;  ///< animate over time
  FloatVar speed;   ///< animation speed

  static auto rows() {
    using P = RippleTable;
    return std::tuple{
        row<&P::amp, &D::amp>("amp", cleared, none, "Amplitude"),
        row<&P::amp2, &D::amp2>("amp2", cleared, none, "Second amplitude"),
        row<&P::flex, &D::flex>("flex", cleared, none, "Flex amount"),
        row<&P::wave, &D::wave>("wave", cleared, none, "Wave amount"),
        row<&P::phase, &D::phase>("phase", cleared, none, "Phase"),
        row<&P::decay, &D::Decay>("decay", cleared, none, "Decay of the effect"),
        row<&P::animate, &D::animate>("animate", cleared, none, "Animate over time"),
        row<&P::speed, &D::Speed>("speed", cleared, none, "Animation speed"),
    };
  }
};

/// `dir` goes into the deformer field DirField; nullptr stores and resets it without applying it.
template <class D, auto DirField>
struct WaveTable {
  FloatVar amp;     ///< amplitude
  FloatVar amp2;    ///< second amplitude
  FloatVar wave;    ///< wave amount
  FloatVar phase;   ///< phase
  FloatVar decay;   ///< decay of the effect
  FloatVar dir;     ///< direction
  BoolVar animate;  ///< animate over time
  FloatVar speed;   ///< animation speed

  static auto rows() {
    using P = WaveTable;
    return std::tuple{
        row<&P::amp, &D::amp>("amp", cleared, none, "Amplitude"),
        row<&P::amp2, &D::amp2>("amp2", cleared, none, "Second amplitude"),
        row<&P::wave, &D::wave>("wave", cleared, none, "Wave amount"),
        row<&P::phase, &D::phase>("phase", cleared, none, "Phase"),
        row<&P::decay, &D::Decay>("decay", cleared, none, "Decay of the effect"),
        row<&P::dir, DirField>("dir", cleared, none, "Direction"),
        row<&P::animate, &D::animate>("animate", cleared, none, "Animate over time"),
        row<&P::speed, &D::Speed>("speed", cleared, none, "Animation speed"),
    };
  }
};

template <class D>
struct WavingTable {
  FloatVar amp;          ///< amplitude
  FloatVar wave;         ///< wave amount
  FloatVar phase;        ///< phase
  FloatVar decay;        ///< decay of the effect
  BoolVar animate;       ///< animate over time
  FloatVar speed;        ///< animation speed
  PlicoAxis waveaxis{};  ///< waving axis

  static auto rows() {
    using P = WavingTable;
    return std::tuple{
        row<&P::amp, &D::amp>("amp", cleared, none, "Amplitude"),
        row<&P::wave, &D::wave>("wave", cleared, none, "Wave amount"),
        row<&P::phase, &D::phase>("phase", cleared, none, "Phase"),
        row<&P::decay, &D::Decay>("decay", cleared, none, "Decay of the effect"),
        row<&P::animate, &D::animate>("animate", constant(false), none, "Animate over time"),
        row<&P::speed, &D::Speed>("speed", cleared, none, "Animation speed"),
        row<&P::waveaxis, &D::waveaxis>("waveaxis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                        "Waving axis"),
    };
  }
};

}  // namespace swkit
