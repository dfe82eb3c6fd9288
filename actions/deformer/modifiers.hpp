#pragma once
// Shape modifier members of the deformer control actions: one table per member on the shared
// template (deformer_action.hpp). Every member here has the modifier's common fields (modenabled,
// offset, gizmoPos, gizmoRot, gizmoScale, everyFrame) after its own parameters.
//
// Contents
//   Bend
//   Twist, Taper, Skew, Stretch, Squeeze, RadialSkew
//   Cylindrify, Spherify, Bubble, Bulge, Globe, Hump, Melt, Crumple, Push
//   Noise, VertNoise, SinusCurve, Ripple, Wave, Waving, TreeBend, PageFlip

#include "actions/deformer/deformer_action.hpp"
#include "platform/deformer/plico_bend.hpp"
#include "platform/deformer/plico_modifiers.hpp"

namespace swkit {

class Catalog;
/// Registers the shape modifier members and their deformer components.
void registerModifierActions(Catalog& c);

// ---- Bend ----------------------------------------------------------------------------------------

struct BendParams {
  static constexpr MemberInfo kInfo{"PlicoActionBend", "Change Bend Modifier Values.", "Missing PlicoBend!",
                                    ApplyStep::DoBend};
  FloatVar angle;     ///< bend angle
  FloatVar direction; ///< bend direction
  PlicoAxis axis{};   ///< axis to bend about
  BoolVar doRegion;   ///< limit the bend to a region
  FloatVar from;      ///< lower limit of the region
  FloatVar to;        ///< upper limit of the region

  static auto rows() {
    using P = BendParams;
    using D = PlicoBend;
    return std::tuple{
        row<&P::angle, &D::angle>("angle", cleared, none, "Bend angle"),
        row<&P::direction, &D::dir>("direction", cleared, none, "Bend direction"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis to bend about"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none, "Limit the bend to a region"),
        row<&P::from, &D::from>("from", constant(0.0f), none, "Lower limit of the region"),
        row<&P::to, &D::to>("to", constant(0.0f), none, "Upper limit of the region"),
    };
  }
};
using PlicoActionBend = DeformerAction<BendParams, PlicoBend>;

// ---- Twist --------------------------------------------------------------------------------------

struct TwistParams {
  static constexpr MemberInfo kInfo{"PlicoActionTwist", "Change Twist Modifier Values.",
                                    "Missing PlicoTwist!", ApplyStep::DoTwist};
  FloatVar angle;      ///< angle
  FloatVar bias;       ///< bias
  PlicoAxis axis{};    ///< axis the effect works along
  BoolVar doRegion;    ///< limit the effect to the region between from and to
  FloatVar from;       ///< start of the region
  FloatVar to;         ///< end of the region

  static auto rows() {
    using P = TwistParams;
    using D = PlicoTwist;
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
using PlicoActionTwist = DeformerAction<TwistParams, PlicoTwist>;

// ---- Taper --------------------------------------------------------------------------------------

struct TaperParams {
  static constexpr MemberInfo kInfo{"PlicoActionTaper", "Change Taper Modifier Values.",
                                    "Missing PlicoTaper!"};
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
    using P = TaperParams;
    using D = PlicoTaper;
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
using PlicoActionTaper = DeformerAction<TaperParams, PlicoTaper>;

// ---- Skew ---------------------------------------------------------------------------------------

struct SkewParams {
  static constexpr MemberInfo kInfo{"PlicoActionSkew", "Change Skew Modifier Values.", "Missing PlicoSkew!"};
  FloatVar amount;     ///< amount
  FloatVar dir;        ///< direction
  PlicoAxis axis{};    ///< axis the effect works along
  BoolVar doRegion;    ///< limit the effect to the region between from and to
  FloatVar from;       ///< start of the region
  FloatVar to;         ///< end of the region

  static auto rows() {
    using P = SkewParams;
    using D = PlicoSkew;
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
using PlicoActionSkew = DeformerAction<SkewParams, PlicoSkew>;

// ---- Stretch ------------------------------------------------------------------------------------

struct StretchParams {
  static constexpr MemberInfo kInfo{"PlicoActionStretch", "Change Stretch Modifier Values.",
                                    "Missing PlicoStretch!"};
  FloatVar amount;          ///< amount
  FloatVar amplify;         ///< amplify
  BoolVar useheightaxis;    ///< use the height axis
  PlicoAxis axis{};         ///< axis the effect works along
  PlicoAxis axis1{};        ///< second axis
  BoolVar doRegion;         ///< limit the effect to the region between from and to
  FloatVar from;            ///< start of the region
  FloatVar to;              ///< end of the region

  static auto rows() {
    using P = StretchParams;
    using D = PlicoStretch;
    return std::tuple{
        row<&P::amount, &D::amount>("amount", cleared, none, "Amount"),
        row<&P::amplify, &D::amplify>("amplify", cleared, none, "Amplify"),
        row<&P::useheightaxis, &D::useheightaxis>("useheightaxis", cleared, none, "Use the height axis"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis the effect works along"),
        row<&P::axis1, &D::axis1>("axis1", constant(PlicoAxis::X), constant(PlicoAxis::X), "Second axis"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none, "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", cleared, none, "Start of the region"),
        row<&P::to, &D::to>("to", cleared, none, "End of the region"),
    };
  }
};
using PlicoActionStretch = DeformerAction<StretchParams, PlicoStretch>;

// ---- Squeeze ------------------------------------------------------------------------------------

struct SqueezeParams {
  static constexpr MemberInfo kInfo{"PlicoActionSqueeze", "Change Squeeze Modifier Values.",
                                    "Missing PlicoSqueeze!"};
  PlicoAxis axis{};         ///< axis the effect works along
  FloatVar amount;          ///< amount
  FloatVar crv;             ///< squeeze curve
  FloatVar radialamount;    ///< radial amount
  FloatVar radialcrv;       ///< radial curve
  BoolVar doRegion;         ///< limit the effect to the region between from and to
  FloatVar from;            ///< start of the region
  FloatVar to;              ///< end of the region

  static auto rows() {
    using P = SqueezeParams;
    using D = PlicoSqueeze;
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
using PlicoActionSqueeze = DeformerAction<SqueezeParams, PlicoSqueeze>;

// ---- RadialSkew ---------------------------------------------------------------------------------

struct RadialSkewParams {
  static constexpr MemberInfo kInfo{"PlicoActionRadialSkew", "Change RadialRadialSkew Modifier Values.",
                                    "Missing PlicoRadialSkew!"};
  FloatVar angle;     ///< angle
  PlicoAxis axis{};   ///< axis the effect works along
  PlicoAxis eaxis{};  ///< effective axis
  BoolVar biaxial;    ///< skew on two axes

  static auto rows() {
    using P = RadialSkewParams;
    using D = PlicoRadialSkew;
    return std::tuple{
        row<&P::angle, &D::angle>("angle", cleared, none, "Angle"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis the effect works along"),
        row<&P::eaxis, &D::eaxis>("eaxis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Effective axis"),
        row<&P::biaxial, &D::biaxial>("biaxial", constant(false), none, "Skew on two axes"),
    };
  }
};
using PlicoActionRadialSkew = DeformerAction<RadialSkewParams, PlicoRadialSkew>;

// ---- Cylindrify ---------------------------------------------------------------------------------

struct CylindrifyParams {
  static constexpr MemberInfo kInfo{"PlicoActionCylindrify", "Change Cylindrify Modifier Values.",
                                    "Missing PlicoCylindrify!"};
  FloatVar percent;    ///< percentage of the effect
  FloatVar decay;      ///< decay of the effect
  PlicoAxis axis{};    ///< axis the effect works along

  static auto rows() {
    using P = CylindrifyParams;
    using D = PlicoCylindrify;
    return std::tuple{
        row<&P::percent, &D::Percent>("percent", cleared, none, "Percentage of the effect"),
        row<&P::decay, &D::Decay>("decay", cleared, none, "Decay of the effect"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis the effect works along"),
    };
  }
};
using PlicoActionCylindrify = DeformerAction<CylindrifyParams, PlicoCylindrify>;

// ---- Spherify -----------------------------------------------------------------------------------

struct SpherifyParams {
  static constexpr MemberInfo kInfo{"PlicoActionSpherify", "Change Spherify Modifier Values.",
                                    "Missing PlicoSpherify!"};
  FloatVar percent;    ///< percentage of the effect
  FloatVar falloff;    ///< falloff of the effect

  static auto rows() {
    using P = SpherifyParams;
    using D = PlicoSpherify;
    return std::tuple{
        row<&P::percent, &D::percent>("percent", cleared, none, "Percentage of the effect"),
        row<&P::falloff, &D::FallOff>("falloff", cleared, none, "Falloff of the effect"),
    };
  }
};
using PlicoActionSpherify = DeformerAction<SpherifyParams, PlicoSpherify>;

// ---- Bubble -------------------------------------------------------------------------------------

struct BubbleParams {
  static constexpr MemberInfo kInfo{"PlicoActionBubble", "Change Bubble Modifier Values.",
                                    "Missing PlicoBubble!"};
  FloatVar radius;     ///< radius
  FloatVar falloff;    ///< falloff of the effect

  static auto rows() {
    using P = BubbleParams;
    using D = PlicoBubble;
    return std::tuple{
        row<&P::radius, &D::radius>("radius", cleared, none, "Radius"),
        row<&P::falloff, &D::falloff>("falloff", cleared, none, "Falloff of the effect"),
    };
  }
};
using PlicoActionBubble = DeformerAction<BubbleParams, PlicoBubble>;

// ---- Bulge --------------------------------------------------------------------------------------

struct BulgeParams {
  static constexpr MemberInfo kInfo{"PlicoActionBulge", "Change Bulge Modifier Values.",
                                    "Missing PlicoBulge!"};
  Vector3Var amount;      ///< bulge amount per axis
  Vector3Var falloff;     ///< falloff per axis
  BoolVar linkfalloff;    ///< link the falloff values

  static auto rows() {
    using P = BulgeParams;
    using D = PlicoBulge;
    return std::tuple{
        row<&P::amount, &D::Amount>("amount", cleared, constant(Vector3(0, 0, 0)), "Bulge amount per axis"),
        row<&P::falloff, &D::FallOff>("falloff", cleared, constant(Vector3(0, 0, 0)), "Falloff per axis"),
        row<&P::linkfalloff, &D::LinkFallOff>("linkfalloff", cleared, none, "Link the falloff values"),
    };
  }
};
using PlicoActionBulge = DeformerAction<BulgeParams, PlicoBulge>;

// ---- Globe --------------------------------------------------------------------------------------

struct GlobeParams {
  static constexpr MemberInfo kInfo{"PlicoActionGlobe", "Change Globe Modifier Values.",
                                    "Missing PlicoGlobe!"};
  FloatVar radius;      ///< radius
  BoolVar linkradii;    ///< link the two radii
  FloatVar radius1;     ///< second radius
  FloatVar dir;         ///< direction
  PlicoAxis axis{};     ///< axis the effect works along
  BoolVar twoaxis;      ///< use the second axis
  FloatVar dir1;        ///< second direction
  PlicoAxis axis1{};    ///< second axis

  static auto rows() {
    using P = GlobeParams;
    using D = PlicoGlobe;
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
using PlicoActionGlobe = DeformerAction<GlobeParams, PlicoGlobe>;

// ---- Hump ---------------------------------------------------------------------------------------

struct HumpParams {
  static constexpr MemberInfo kInfo{"PlicoActionHump", "Change Hump Modifier Values.", "Missing PlicoHump!"};
  FloatVar amount;    ///< hump height
  FloatVar cycles;    ///< number of humps
  FloatVar phase;     ///< phase
  BoolVar animate;    ///< animate over time
  FloatVar speed;     ///< animation speed
  PlicoAxis axis{};   ///< axis the effect works along

  static auto rows() {
    using P = HumpParams;
    using D = PlicoHump;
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
using PlicoActionHump = DeformerAction<HumpParams, PlicoHump>;

// ---- Melt ---------------------------------------------------------------------------------------

struct MeltParams {
  static constexpr MemberInfo kInfo{"PlicoActionMelt", "Change Melt Modifier Values.", "Missing PlicoMelt!"};
  FloatVar amount;         ///< melt amount
  FloatVar spread;         ///< spread
  FloatVar solidity;       ///< material solidity
  FloatVar flatness;       ///< flatness
  PlicoAxis axis{};        ///< axis the effect works along
  BoolVar flipaxis;        ///< flip the melt axis
  PlicoMeltMat mattype{};  ///< material type

  static auto rows() {
    using P = MeltParams;
    using D = PlicoMelt;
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
using PlicoActionMelt = DeformerAction<MeltParams, PlicoMelt>;

// ---- Crumple ------------------------------------------------------------------------------------

struct CrumpleParams {
  static constexpr MemberInfo kInfo{"PlicoActionCrumple", "Change Crumple Modifier Values.",
                                    "Missing PlicoCrumple!"};
  FloatVar scale;     ///< scale
  FloatVar speed;     ///< animation speed
  FloatVar phase;     ///< phase
  BoolVar animate;    ///< animate over time

  static auto rows() {
    using P = CrumpleParams;
    using D = PlicoCrumple;
    return std::tuple{
        row<&P::scale, &D::scale>("scale", cleared, none, "Scale"),
        row<&P::speed, &D::speed>("speed", cleared, none, "Animation speed"),
        row<&P::phase, &D::phase>("phase", cleared, none, "Phase"),
        row<&P::animate, &D::animate>("animate", constant(false), none, "Animate over time"),
    };
  }
};
using PlicoActionCrumple = DeformerAction<CrumpleParams, PlicoCrumple>;

// ---- Push ---------------------------------------------------------------------------------------

struct PushParams {
  static constexpr MemberInfo kInfo{"PlicoActionPush", "Change Push Modifier Values.", "Missing PlicoPush!"};
  FloatVar amount;         ///< push distance
  PlicoNormType method{};  ///< what the push follows

  static auto rows() {
    using P = PushParams;
    using D = PlicoPush;
    return std::tuple{
        row<&P::amount, &D::amount>("amount", cleared, none, "Push distance"),
        row<&P::method, &D::method>("method", constant(PlicoNormType::Normals), constant(PlicoNormType::Normals), "What the push follows"),
    };
  }
};
using PlicoActionPush = DeformerAction<PushParams, PlicoPush>;

// ---- Noise --------------------------------------------------------------------------------------

struct NoiseParams {
  static constexpr MemberInfo kInfo{"PlicoActionNoise", "Change Noise Modifier Values.",
                                    "Missing PlicoNoise!"};
  FloatVar scale;         ///< scale
  FloatVar freq;          ///< frequency
  FloatVar phase;         ///< phase
  BoolVar fractal;        ///< fractal noise
  FloatVar iterations;    ///< fractal iterations
  FloatVar rough;         ///< fractal roughness
  Vector3Var strength;    ///< strength per axis
  BoolVar animate;        ///< animate over time

  static auto rows() {
    using P = NoiseParams;
    using D = PlicoNoise;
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
using PlicoActionNoise = DeformerAction<NoiseParams, PlicoNoise>;

// ---- VertNoise ----------------------------------------------------------------------------------

struct VertNoiseParams {
  static constexpr MemberInfo kInfo{"PlicoActionVertNoise", "Change VertNoise Modifier Values.",
                                    "Missing PlicoVertNoise!"};
  FloatVar scale;         ///< scale
  FloatVar freq;          ///< frequency
  FloatVar phase;         ///< phase
  FloatVar decay;         ///< decay of the effect
  FloatVar strength;      ///< strength
  BoolVar animate;        ///< animate over time
  BoolVar fractal;        ///< fractal noise
  FloatVar iterations;    ///< fractal iterations
  FloatVar rough;         ///< fractal roughness

  static auto rows() {
    using P = VertNoiseParams;
    using D = PlicoVertNoise;
    return std::tuple{
        row<&P::scale, &D::Scale>("scale", cleared, none, "Scale"),
        row<&P::freq, &D::Freq>("freq", cleared, none, "Frequency"),
        row<&P::phase, &D::Phase>("phase", cleared, none, "Phase"),
        row<&P::decay, &D::decay>("decay", cleared, none, "Decay of the effect"),
        row<&P::strength, &D::Strength>("strength", cleared, none, "Strength"),
        row<&P::animate, &D::Animate>("animate", constant(false), none, "Animate over time"),
        row<&P::fractal, &D::Fractal>("fractal", constant(false), none, "Fractal noise"),
        row<&P::iterations, &D::Iterations>("iterations", cleared, none, "Fractal iterations"),
        row<&P::rough, &D::Rough>("rough", cleared, none, "Fractal roughness"),
    };
  }
};
using PlicoActionVertNoise = DeformerAction<VertNoiseParams, PlicoVertNoise>;

// ---- SinusCurve ---------------------------------------------------------------------------------

struct SinusCurveParams {
  static constexpr MemberInfo kInfo{"PlicoActionSinusCurve", "Change SinusCurve Modifier Values.",
                                    "Missing PlicoSinusCurve!"};
  FloatVar scale;     ///< scale
  FloatVar speed;     ///< animation speed
  FloatVar phase;     ///< phase
  BoolVar animate;    ///< animate over time

  static auto rows() {
    using P = SinusCurveParams;
    using D = PlicoSinusCurve;
    return std::tuple{
        row<&P::scale, &D::scale>("scale", cleared, none, "Scale"),
        row<&P::speed, &D::speed>("speed", cleared, none, "Animation speed"),
        row<&P::phase, &D::phase>("phase", cleared, none, "Phase"),
        row<&P::animate, &D::animate>("animate", constant(false), none, "Animate over time"),
    };
  }
};
using PlicoActionSinusCurve = DeformerAction<SinusCurveParams, PlicoSinusCurve>;

// ---- Ripple -------------------------------------------------------------------------------------

struct RippleParams {
  static constexpr MemberInfo kInfo{"PlicoActionRipple", "Change Ripple Modifier Values.",
                                    "Missing PlicoRipple!"};
  FloatVar amp;       ///< amplitude
  FloatVar amp2;      ///< second amplitude
  FloatVar flex;      ///< flex amount
  FloatVar wave;      ///< wave amount
  FloatVar phase;     ///< phase
  FloatVar decay;     ///< decay of the effect
  BoolVar animate;    ///< animate over time
  FloatVar speed;     ///< animation speed

  static auto rows() {
    using P = RippleParams;
    using D = PlicoRipple;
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
using PlicoActionRipple = DeformerAction<RippleParams, PlicoRipple>;

// ---- Wave ---------------------------------------------------------------------------------------

struct WaveParams {
  static constexpr MemberInfo kInfo{"PlicoActionWave", "Change Wave Modifier Values.", "Missing PlicoWave!"};
  FloatVar amp;       ///< amplitude
  FloatVar amp2;      ///< second amplitude
  FloatVar wave;      ///< wave amount
  FloatVar phase;     ///< phase
  FloatVar decay;     ///< decay of the effect
  FloatVar dir;       ///< direction
  BoolVar animate;    ///< animate over time
  FloatVar speed;     ///< animation speed

  static auto rows() {
    using P = WaveParams;
    using D = PlicoWave;
    return std::tuple{
        row<&P::amp, &D::amp>("amp", cleared, none, "Amplitude"),
        row<&P::amp2, &D::amp2>("amp2", cleared, none, "Second amplitude"),
        row<&P::wave, &D::wave>("wave", cleared, none, "Wave amount"),
        row<&P::phase, &D::phase>("phase", cleared, none, "Phase"),
        row<&P::decay, &D::Decay>("decay", cleared, none, "Decay of the effect"),
        row<&P::dir, &D::dir>("dir", cleared, none, "Direction"),
        row<&P::animate, &D::animate>("animate", cleared, none, "Animate over time"),
        row<&P::speed, &D::Speed>("speed", cleared, none, "Animation speed"),
    };
  }
};
using PlicoActionWave = DeformerAction<WaveParams, PlicoWave>;

// ---- Waving -------------------------------------------------------------------------------------

struct WavingParams {
  static constexpr MemberInfo kInfo{"PlicoActionWaving", "Change Waving Modifier Values.",
                                    "Missing PlicoWaving!"};
  FloatVar amp;          ///< amplitude
  FloatVar wave;         ///< wave amount
  FloatVar phase;        ///< phase
  FloatVar decay;        ///< decay of the effect
  BoolVar animate;       ///< animate over time
  FloatVar speed;        ///< animation speed
  PlicoAxis waveaxis{};  ///< waving axis

  static auto rows() {
    using P = WavingParams;
    using D = PlicoWaving;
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
using PlicoActionWaving = DeformerAction<WavingParams, PlicoWaving>;

// ---- TreeBend -----------------------------------------------------------------------------------

struct TreeBendParams {
  static constexpr MemberInfo kInfo{"PlicoActionTreeBend", "Change TreeBend Modifier Values.",
                                    "Missing PlicoTreeBend!"};
  FloatVar bendscale;    ///< bend scale
  FloatVar winddir;      ///< wind direction
  FloatVar windspeed;    ///< wind speed

  static auto rows() {
    using P = TreeBendParams;
    using D = PlicoTreeBend;
    return std::tuple{
        row<&P::bendscale, &D::fBendScale>("bendscale", cleared, none, "Bend scale"),
        row<&P::winddir, &D::WindDir>("winddir", cleared, none, "Wind direction"),
        row<&P::windspeed, &D::WindSpeed>("windspeed", cleared, none, "Wind speed"),
    };
  }
};
using PlicoActionTreeBend = DeformerAction<TreeBendParams, PlicoTreeBend>;

// ---- PageFlip -----------------------------------------------------------------------------------

struct PageFlipParams {
  static constexpr MemberInfo kInfo{"PlicoActionPageFlip", "Change PageFlip Modifier Values.",
                                    "Missing PlicoPageFlip!"};
  FloatVar turn;    ///< page turn amount

  static auto rows() {
    using P = PageFlipParams;
    using D = PlicoPageFlip;
    return std::tuple{
        row<&P::turn, &D::turn>("turn", cleared, none, "Page turn amount"),
    };
  }
};
using PlicoActionPageFlip = DeformerAction<PageFlipParams, PlicoPageFlip>;
}  // namespace swkit
