#pragma once
// Space-warp members of the deformer control actions, and the warp binding member. A warp member
// has the warp's common fields (modenabled, warpwidth, warpheight, warplength, warpdecay,
// everyFrame) after its own parameters and writes them first; in the cylindrify, ripple, wave and
// waving warps the member's own `decay` then writes the same Decay field, so it is the value that
// stays. The wave warp's `dir` is stored and reset but not applied. The warp binding is a modifier
// member (modifier common fields) whose `target` re-binds the binding through SetTarget.
//
// Contents
//   BendWarp, BubbleWarp, CylindrifyWarp, GlobeWarp, HumpWarp, MeltWarp
//   NoiseWarp, RippleWarp, SinusCurveWarp, SkewWarp, SqueezeWarp, StretchWarp
//   TaperWarp, TwistWarp, WaveWarp, WavingWarp, ZStretchWarp
//   WarpBind

#include "actions/deformer/deformer_action.hpp"
#include "platform/deformer/plico_modifiers.hpp"
#include "platform/deformer/plico_warps.hpp"

namespace swkit {

class Catalog;
/// Registers the warp members, the warp binding member and their deformer components.
void registerWarpActions(Catalog& c);

// ---- BendWarp -----------------------------------------------------------------------------------

struct BendWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionBendWarp", "Change Bend Warp Values.",
                                    "Missing PlicoBendWarp!", ApplyStep::DoBendWarp, Family::Warp};
  FloatVar angle;        ///< angle
  FloatVar direction;    ///< direction
  PlicoAxis axis{};      ///< axis the effect works along
  BoolVar doRegion;      ///< limit the effect to the region between from and to
  FloatVar from;         ///< start of the region
  FloatVar to;           ///< end of the region

  static auto rows() {
    using P = BendWarpParams;
    using D = PlicoBendWarp;
    return std::tuple{
        row<&P::angle, &D::angle>("angle", cleared, none, "Angle"),
        row<&P::direction, &D::dir>("direction", cleared, none, "Direction"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis the effect works along"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none, "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", constant(0.0f), none, "Start of the region"),
        row<&P::to, &D::to>("to", constant(0.0f), none, "End of the region"),
    };
  }
};
using PlicoActionBendWarp = DeformerAction<BendWarpParams, PlicoBendWarp>;

// ---- BubbleWarp ---------------------------------------------------------------------------------

struct BubbleWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionBubbleWarp", "Change Bubble Warp Values.",
                                    "Missing PlicoBubbleWarp!", ApplyStep::DoUpdate, Family::Warp};
  FloatVar radius;     ///< radius
  FloatVar falloff;    ///< falloff of the effect

  static auto rows() {
    using P = BubbleWarpParams;
    using D = PlicoBubbleWarp;
    return std::tuple{
        row<&P::radius, &D::radius>("radius", cleared, none, "Radius"),
        row<&P::falloff, &D::falloff>("falloff", cleared, none, "Falloff of the effect"),
    };
  }
};
using PlicoActionBubbleWarp = DeformerAction<BubbleWarpParams, PlicoBubbleWarp>;

// ---- CylindrifyWarp -----------------------------------------------------------------------------

struct CylindrifyWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionCylindrifyWarp", "Change Cylindrify Warp Values.",
                                    "Missing PlicoCylindrifyWarp!", ApplyStep::DoUpdate, Family::Warp};
  FloatVar percent;    ///< percentage of the effect
  FloatVar decay;      ///< decay of the effect
  PlicoAxis axis{};    ///< axis the effect works along

  static auto rows() {
    using P = CylindrifyWarpParams;
    using D = PlicoCylindrifyWarp;
    return std::tuple{
        row<&P::percent, &D::Percent>("percent", cleared, none, "Percentage of the effect"),
        row<&P::decay, &D::Decay>("decay", cleared, none, "Decay of the effect"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis the effect works along"),
    };
  }
};
using PlicoActionCylindrifyWarp = DeformerAction<CylindrifyWarpParams, PlicoCylindrifyWarp>;

// ---- GlobeWarp ----------------------------------------------------------------------------------

struct GlobeWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionGlobeWarp", "Change Globe Warp Values.",
                                    "Missing PlicoGlobeWarp!", ApplyStep::DoUpdate, Family::Warp};
  FloatVar radius;      ///< radius
  BoolVar linkradii;    ///< link the two radii
  FloatVar radius1;     ///< second radius
  FloatVar dir;         ///< direction
  PlicoAxis axis{};     ///< axis the effect works along
  BoolVar twoaxis;      ///< use the second axis
  FloatVar dir1;        ///< second direction
  PlicoAxis axis1{};    ///< second axis

  static auto rows() {
    using P = GlobeWarpParams;
    using D = PlicoGlobeWarp;
    return std::tuple{
        row<&P::radius, &D::radius>("radius", cleared, none, "Radius"),
        row<&P::linkradii, &D::linkRadii>("linkradii", constant(false), none, "Link the two radii"),
        row<&P::radius1, &D::radius1>("radius1", cleared, none, "Second radius"),
        row<&P::dir, &D::dir>("dir", cleared, none, "Direction"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis the effect works along"),
        row<&P::twoaxis, &D::twoaxis>("twoaxis", constant(false), none, "Use the second axis"),
        row<&P::dir1, &D::dir1>("dir1", cleared, none, "Second direction"),
        row<&P::axis1, &D::axis1>("axis1", constant(PlicoAxis::X), constant(PlicoAxis::X), "Second axis"),
    };
  }
};
using PlicoActionGlobeWarp = DeformerAction<GlobeWarpParams, PlicoGlobeWarp>;

// ---- HumpWarp -----------------------------------------------------------------------------------

struct HumpWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionHumpWarp", "Change Hump Warp Values.",
                                    "Missing PlicoHumpWarp!", ApplyStep::DoUpdate, Family::Warp};
  FloatVar amount;    ///< hump height
  FloatVar cycles;    ///< number of humps
  FloatVar phase;     ///< phase
  BoolVar animate;    ///< animate over time
  FloatVar speed;     ///< animation speed
  PlicoAxis axis{};   ///< axis the effect works along

  static auto rows() {
    using P = HumpWarpParams;
    using D = PlicoHumpWarp;
    return std::tuple{
        row<&P::amount, &D::amount>("amount", cleared, none, "Hump height"),
        row<&P::cycles, &D::cycles>("cycles", cleared, none, "Number of humps"),
        row<&P::phase, &D::phase>("phase", cleared, none, "Phase"),
        row<&P::animate, &D::animate>("animate", constant(false), none, "Animate over time"),
        row<&P::speed, &D::speed>("speed", cleared, none, "Animation speed"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis the effect works along"),
    };
  }
};
using PlicoActionHumpWarp = DeformerAction<HumpWarpParams, PlicoHumpWarp>;

// ---- MeltWarp -----------------------------------------------------------------------------------

struct MeltWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionMeltWarp", "Change Melt Warp Values.",
                                    "Missing PlicoMeltWarp!", ApplyStep::DoUpdate, Family::Warp};
  FloatVar amount;         ///< melt amount
  FloatVar spread;         ///< spread
  FloatVar solidity;       ///< material solidity
  FloatVar flatness;       ///< flatness
  PlicoAxis axis{};        ///< axis the effect works along
  BoolVar flipaxis;        ///< flip the melt axis
  PlicoMeltMat mattype{};  ///< material type

  static auto rows() {
    using P = MeltWarpParams;
    using D = PlicoMeltWarp;
    return std::tuple{
        row<&P::amount, &D::Amount>("amount", cleared, none, "Melt amount"),
        row<&P::spread, &D::Spread>("spread", cleared, none, "Spread"),
        row<&P::solidity, &D::Solidity>("solidity", cleared, none, "Material solidity"),
        row<&P::flatness, &D::flatness>("flatness", cleared, none, "Flatness"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis the effect works along"),
        row<&P::flipaxis, &D::FlipAxis>("flipaxis", constant(false), none, "Flip the melt axis"),
        row<&P::mattype, &D::MaterialType>("mattype", constant(PlicoMeltMat::Plastic), constant(PlicoMeltMat::Plastic), "Material type"),
    };
  }
};
using PlicoActionMeltWarp = DeformerAction<MeltWarpParams, PlicoMeltWarp>;

// ---- NoiseWarp ----------------------------------------------------------------------------------

struct NoiseWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionNoiseWarp", "Change Noise Warp Values.",
                                    "Missing PlicoNoiseWarp!", ApplyStep::DoUpdate, Family::Warp};
  FloatVar scale;         ///< scale
  FloatVar freq;          ///< frequency
  FloatVar phase;         ///< phase
  BoolVar fractal;        ///< fractal noise
  FloatVar iterations;    ///< fractal iterations
  FloatVar rough;         ///< fractal roughness
  Vector3Var strength;    ///< strength per axis
  BoolVar animate;        ///< animate over time

  static auto rows() {
    using P = NoiseWarpParams;
    using D = PlicoNoiseWarp;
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
using PlicoActionNoiseWarp = DeformerAction<NoiseWarpParams, PlicoNoiseWarp>;

// ---- RippleWarp ---------------------------------------------------------------------------------

struct RippleWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionRippleWarp", "Change Ripple Warp Values.",
                                    "Missing PlicoRippleWarp!", ApplyStep::DoUpdate, Family::Warp};
  FloatVar amp;       ///< amplitude
  FloatVar amp2;      ///< second amplitude
  FloatVar flex;      ///< flex amount
  FloatVar wave;      ///< wave amount
  FloatVar phase;     ///< phase
  FloatVar decay;     ///< decay of the effect
  BoolVar animate;    ///< animate over time
  FloatVar speed;     ///< animation speed

  static auto rows() {
    using P = RippleWarpParams;
    using D = PlicoRippleWarp;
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
using PlicoActionRippleWarp = DeformerAction<RippleWarpParams, PlicoRippleWarp>;

// ---- SinusCurveWarp -----------------------------------------------------------------------------

struct SinusCurveWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionSinusCurveWarp", "Change SinusCurve Warp Values.",
                                    "Missing PlicoSinusCurveWarp!", ApplyStep::DoUpdate, Family::Warp};
  FloatVar scale;     ///< scale
  FloatVar speed;     ///< animation speed
  FloatVar phase;     ///< phase
  BoolVar animate;    ///< animate over time

  static auto rows() {
    using P = SinusCurveWarpParams;
    using D = PlicoSinusCurveWarp;
    return std::tuple{
        row<&P::scale, &D::scale>("scale", cleared, none, "Scale"),
        row<&P::speed, &D::speed>("speed", cleared, none, "Animation speed"),
        row<&P::phase, &D::phase>("phase", cleared, none, "Phase"),
        row<&P::animate, &D::animate>("animate", constant(false), none, "Animate over time"),
    };
  }
};
using PlicoActionSinusCurveWarp = DeformerAction<SinusCurveWarpParams, PlicoSinusCurveWarp>;

// ---- SkewWarp -----------------------------------------------------------------------------------

struct SkewWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionSkewWarp", "Change Skew Warp Values.",
                                    "Missing PlicoSkewWarp!", ApplyStep::DoUpdate, Family::Warp};
  FloatVar amount;     ///< amount
  FloatVar dir;        ///< direction
  PlicoAxis axis{};    ///< axis the effect works along
  BoolVar doRegion;    ///< limit the effect to the region between from and to
  FloatVar from;       ///< start of the region
  FloatVar to;         ///< end of the region

  static auto rows() {
    using P = SkewWarpParams;
    using D = PlicoSkewWarp;
    return std::tuple{
        row<&P::amount, &D::amount>("amount", cleared, none, "Amount"),
        row<&P::dir, &D::dir>("dir", cleared, none, "Direction"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis the effect works along"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none, "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", cleared, none, "Start of the region"),
        row<&P::to, &D::to>("to", cleared, none, "End of the region"),
    };
  }
};
using PlicoActionSkewWarp = DeformerAction<SkewWarpParams, PlicoSkewWarp>;

// ---- SqueezeWarp --------------------------------------------------------------------------------

struct SqueezeWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionSqueezeWarp", "Change Squeeze Warp Values.",
                                    "Missing PlicoSqueezeWarp!", ApplyStep::DoUpdate, Family::Warp};
  PlicoAxis axis{};         ///< axis the effect works along
  FloatVar amount;          ///< amount
  FloatVar crv;             ///< squeeze curve
  FloatVar radialamount;    ///< radial amount
  FloatVar radialcrv;       ///< radial curve
  BoolVar doRegion;         ///< limit the effect to the region between from and to
  FloatVar from;            ///< start of the region
  FloatVar to;              ///< end of the region

  static auto rows() {
    using P = SqueezeWarpParams;
    using D = PlicoSqueezeWarp;
    return std::tuple{
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis the effect works along"),
        row<&P::amount, &D::amount>("amount", cleared, none, "Amount"),
        row<&P::crv, &D::crv>("crv", cleared, none, "Squeeze curve"),
        row<&P::radialamount, &D::radialamount>("radialamount", cleared, none, "Radial amount"),
        row<&P::radialcrv, &D::radialcrv>("radialcrv", cleared, none, "Radial curve"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none, "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", cleared, none, "Start of the region"),
        row<&P::to, &D::to>("to", cleared, none, "End of the region"),
    };
  }
};
using PlicoActionSqueezeWarp = DeformerAction<SqueezeWarpParams, PlicoSqueezeWarp>;

// ---- StretchWarp --------------------------------------------------------------------------------

struct StretchWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionStretchWarp", "Change Stretch Warp Values.",
                                    "Missing PlicoStretchWarp!", ApplyStep::DoUpdate, Family::Warp};
  FloatVar amount;     ///< amount
  FloatVar amplify;    ///< amplify
  PlicoAxis axis{};    ///< axis the effect works along
  BoolVar doRegion;    ///< limit the effect to the region between from and to
  FloatVar from;       ///< start of the region
  FloatVar to;         ///< end of the region

  static auto rows() {
    using P = StretchWarpParams;
    using D = PlicoStretchWarp;
    return std::tuple{
        row<&P::amount, &D::amount>("amount", cleared, none, "Amount"),
        row<&P::amplify, &D::amplify>("amplify", cleared, none, "Amplify"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis the effect works along"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none, "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", cleared, none, "Start of the region"),
        row<&P::to, &D::to>("to", cleared, none, "End of the region"),
    };
  }
};
using PlicoActionStretchWarp = DeformerAction<StretchWarpParams, PlicoStretchWarp>;

// ---- TaperWarp ----------------------------------------------------------------------------------

struct TaperWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionTaperWarp", "Change Taper Warp Values.",
                                    "Missing PlicoTaperWarp!", ApplyStep::DoUpdate, Family::Warp};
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
    using P = TaperWarpParams;
    using D = PlicoTaperWarp;
    return std::tuple{
        row<&P::amount, &D::amount>("amount", cleared, none, "Amount"),
        row<&P::dir, &D::dir>("dir", cleared, none, "Direction"),
        row<&P::crv, &D::crv>("crv", cleared, none, "Taper curve"),
        row<&P::sym, &D::sym>("sym", cleared, none, "Symmetrical taper"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis the effect works along"),
        row<&P::effectaxis, &D::EAxis>("effectaxis", constant(PlicoEffectAxis::X), constant(PlicoEffectAxis::X), "Axes the taper acts on"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none, "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", cleared, none, "Start of the region"),
        row<&P::to, &D::to>("to", cleared, none, "End of the region"),
    };
  }
};
using PlicoActionTaperWarp = DeformerAction<TaperWarpParams, PlicoTaperWarp>;

// ---- TwistWarp ----------------------------------------------------------------------------------

struct TwistWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionTwistWarp", "Change Twist Warp Values.",
                                    "Missing PlicoTwistWarp!", ApplyStep::DoTwistWarp, Family::Warp};
  FloatVar angle;      ///< angle
  FloatVar bias;       ///< bias
  PlicoAxis axis{};    ///< axis the effect works along
  BoolVar doRegion;    ///< limit the effect to the region between from and to
  FloatVar from;       ///< start of the region
  FloatVar to;         ///< end of the region

  static auto rows() {
    using P = TwistWarpParams;
    using D = PlicoTwistWarp;
    return std::tuple{
        row<&P::angle, &D::angle>("angle", cleared, none, "Angle"),
        row<&P::bias, &D::Bias>("bias", cleared, none, "Bias"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis the effect works along"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none, "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", constant(0.0f), none, "Start of the region"),
        row<&P::to, &D::to>("to", constant(0.0f), none, "End of the region"),
    };
  }
};
using PlicoActionTwistWarp = DeformerAction<TwistWarpParams, PlicoTwistWarp>;

// ---- WaveWarp -----------------------------------------------------------------------------------

struct WaveWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionWaveWarp", "Change Wave Warp Values.",
                                    "Missing PlicoWaveWarp!", ApplyStep::DoUpdate, Family::Warp};
  FloatVar amp;       ///< amplitude
  FloatVar amp2;      ///< second amplitude
  FloatVar wave;      ///< wave amount
  FloatVar phase;     ///< phase
  FloatVar decay;     ///< decay of the effect
  FloatVar dir;       ///< direction
  BoolVar animate;    ///< animate over time
  FloatVar speed;     ///< animation speed

  static auto rows() {
    using P = WaveWarpParams;
    using D = PlicoWaveWarp;
    return std::tuple{
        row<&P::amp, &D::amp>("amp", cleared, none, "Amplitude"),
        row<&P::amp2, &D::amp2>("amp2", cleared, none, "Second amplitude"),
        row<&P::wave, &D::wave>("wave", cleared, none, "Wave amount"),
        row<&P::phase, &D::phase>("phase", cleared, none, "Phase"),
        row<&P::decay, &D::Decay>("decay", cleared, none, "Decay of the effect"),
        row<&P::dir, nullptr>("dir", cleared, none, "Direction"),  // the wave warp has no direction
        row<&P::animate, &D::animate>("animate", cleared, none, "Animate over time"),
        row<&P::speed, &D::Speed>("speed", cleared, none, "Animation speed"),
    };
  }
};
using PlicoActionWaveWarp = DeformerAction<WaveWarpParams, PlicoWaveWarp>;

// ---- WavingWarp ---------------------------------------------------------------------------------

struct WavingWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionWavingWarp", "Change Waving Warp Values.",
                                    "Missing PlicoWavingWarp!", ApplyStep::DoUpdate, Family::Warp};
  FloatVar amp;          ///< amplitude
  FloatVar wave;         ///< wave amount
  FloatVar phase;        ///< phase
  FloatVar decay;        ///< decay of the effect
  BoolVar animate;       ///< animate over time
  FloatVar speed;        ///< animation speed
  PlicoAxis waveaxis{};  ///< waving axis

  static auto rows() {
    using P = WavingWarpParams;
    using D = PlicoWavingWarp;
    return std::tuple{
        row<&P::amp, &D::amp>("amp", cleared, none, "Amplitude"),
        row<&P::wave, &D::wave>("wave", cleared, none, "Wave amount"),
        row<&P::phase, &D::phase>("phase", cleared, none, "Phase"),
        row<&P::decay, &D::Decay>("decay", cleared, none, "Decay of the effect"),
        row<&P::animate, &D::animate>("animate", constant(false), none, "Animate over time"),
        row<&P::speed, &D::Speed>("speed", cleared, none, "Animation speed"),
        row<&P::waveaxis, &D::waveaxis>("waveaxis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Waving axis"),
    };
  }
};
using PlicoActionWavingWarp = DeformerAction<WavingWarpParams, PlicoWavingWarp>;

// ---- ZStretchWarp -------------------------------------------------------------------------------

struct ZStretchWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionZStretchWarp", "Change ZStretch Warp Values.",
                                    "Missing PlicoZStretchWarp!", ApplyStep::DoUpdate, Family::Warp};
  FloatVar amount;     ///< amount
  FloatVar amplify;    ///< amplify
  PlicoAxis axis{};    ///< axis the effect works along
  BoolVar doRegion;    ///< limit the effect to the region between from and to
  FloatVar from;       ///< start of the region
  FloatVar to;         ///< end of the region

  static auto rows() {
    using P = ZStretchWarpParams;
    using D = PlicoZStretchWarp;
    return std::tuple{
        row<&P::amount, &D::amount>("amount", cleared, none, "Amount"),
        row<&P::amplify, &D::amplify>("amplify", cleared, none, "Amplify"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis the effect works along"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none, "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", cleared, none, "Start of the region"),
        row<&P::to, &D::to>("to", cleared, none, "End of the region"),
    };
  }
};
using PlicoActionZStretchWarp = DeformerAction<ZStretchWarpParams, PlicoZStretchWarp>;

// ---- WarpBind -----------------------------------------------------------------------------------

struct WarpBindParams {
  static constexpr MemberInfo kInfo{"PlicoActionWarpBind", "Change WarpBind Modifier Values.",
                                    "Missing PlicoWarpBind!"};
  SceneObjectVar target;  ///< object that carries the warp to bind to
  FloatVar decay;         ///< decay of the warp effect

  /// Re-binds only when the object differs from the binding's source (engine equality: a
  /// destroyed object equals no object), so an unchanged target costs no re-binding per frame.
  static void bindWarpTarget(PlicoWarpBind& b, const Ref<SceneObject>& t) {
    if (!(t == b.SourceWarpObj)) b.SetTarget(t.get());
  }

  static auto rows() {
    using P = WarpBindParams;
    using D = PlicoWarpBind;
    return std::tuple{
        row<&P::target, &P::bindWarpTarget>("target", cleared, noObject, "Object that carries the warp to bind to"),
        row<&P::decay, &D::decay>("decay", cleared, none, "Decay of the warp effect"),
    };
  }
};
using PlicoActionWarpBind = DeformerAction<WarpBindParams, PlicoWarpBind>;
}  // namespace swkit
