#pragma once
// Shape modifier members of the deformer control actions: one table per member on the shared
// template (deformer_action.hpp). Every member here has the modifier's common fields (modenabled,
// offset, gizmoPos, gizmoRot, gizmoScale, everyFrame) after its own parameters. A member with a
// space-warp twin of the same parameters takes its table from shared_tables.hpp.
//
// Contents
//   Bend
//   Twist, Taper, Skew, Stretch, Squeeze, RadialSkew
//   Cylindrify, Spherify, Bubble, Bulge, Globe, Hump, Melt, Crumple, Push
//   Noise, VertNoise, SinusCurve, Ripple, Wave, Waving, TreeBend, PageFlip

#include "actions/deformer/deformer_action.hpp"
#include "actions/deformer/shared_tables.hpp"
#include "platform/deformer/plico_bend.hpp"
#include "platform/deformer/plico_modifiers.hpp"

namespace swkit {

// ---- Bend ----------------------------------------------------------------------------------------

struct BendParams {
  static constexpr MemberInfo kInfo{"PlicoActionBend", "Change Bend Modifier Values.", "Missing PlicoBend!",
                                    ApplyStep::DoBend};
  FloatVar angle;      ///< bend angle
  FloatVar direction;  ///< bend direction
  PlicoAxis axis{};    ///< axis to bend about
  BoolVar doRegion;    ///< limit the bend to a region
  FloatVar from;       ///< lower limit of the region
  FloatVar to;         ///< upper limit of the region

  // The return type matters as much as the value: DeformerAction takes decltype of this call as
  // its RowTuple and reads the parameter and field pointers out of the row types. A field without
  // a row here would get no starting state from the table, no description and no write.
  static auto rows() {
    using P = BendParams;
    using D = PlicoBend;
    // In each row the first state is for the constructor and the second for reset(). Take from: a
    // new action holds a constant 0, while after reset() its slot is none. The quoted name belongs
    // to the parameter and may differ from the deformer's field, as with direction, which is
    // written to dir.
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

struct TwistParams : TwistTable<PlicoTwist> {
  // The rows come from the TwistTable base, so only the texts and the step are given here. It must
  // stay a constant expression, since DeformerAction uses its family as a template argument when
  // choosing the CommonFields base.
  static constexpr MemberInfo kInfo{"PlicoActionTwist", "Change Twist Modifier Values.",
                                    "Missing PlicoTwist!", ApplyStep::DoTwist};
};
using PlicoActionTwist = DeformerAction<TwistParams, PlicoTwist>;

// ---- Taper --------------------------------------------------------------------------------------

struct TaperParams : TaperTable<PlicoTaper> {
  // Step and family are left out and fall back to the MemberInfo defaults, DoUpdate and Modifier.
  // The Modifier family also means that reset() turns modenabled on and sets gizmoScale to (1, 1,
  // 1), whereas a newly constructed action still has modenabled false.
  static constexpr MemberInfo kInfo{"PlicoActionTaper", "Change Taper Modifier Values.",
                                    "Missing PlicoTaper!"};
};
using PlicoActionTaper = DeformerAction<TaperParams, PlicoTaper>;

// ---- Skew ---------------------------------------------------------------------------------------

struct SkewParams : SkewTable<PlicoSkew> {
  // The last text is logged by enter() when the target is live but carries no PlicoSkew. In that
  // case mod is empty, so later updates stop at the guard in checkedStep() and write nothing. A
  // target that does not resolve is passed over without this message.
  static constexpr MemberInfo kInfo{"PlicoActionSkew", "Change Skew Modifier Values.", "Missing PlicoSkew!"};
};
using PlicoActionSkew = DeformerAction<SkewParams, PlicoSkew>;

// ---- Stretch ------------------------------------------------------------------------------------

struct StretchParams {
  static constexpr MemberInfo kInfo{"PlicoActionStretch", "Change Stretch Modifier Values.",
                                    "Missing PlicoStretch!"};
  FloatVar amount;        ///< amount
  FloatVar amplify;       ///< amplify
  BoolVar useheightaxis;  ///< use the height axis
  PlicoAxis axis{};       ///< axis the effect works along
  PlicoAxis axis1{};      ///< second axis
  BoolVar doRegion;       ///< limit the effect to the region between from and to
  FloatVar from;          ///< start of the region
  FloatVar to;            ///< end of the region

  static auto rows() {
    using P = StretchParams;
    using D = PlicoStretch;
    return std::tuple{
        row<&P::amount, &D::amount>("amount", cleared, none, "Amount"),
        row<&P::amplify, &D::amplify>("amplify", cleared, none, "Amplify"),
        row<&P::useheightaxis, &D::useheightaxis>("useheightaxis", cleared, none, "Use the height axis"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                "Axis the effect works along"),
        row<&P::axis1, &D::axis1>("axis1", constant(PlicoAxis::X), constant(PlicoAxis::X), "Second axis"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none,
                                        "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", cleared, none, "Start of the region"),
        row<&P::to, &D::to>("to", cleared, none, "End of the region"),
    };
  }
};
using PlicoActionStretch = DeformerAction<StretchParams, PlicoStretch>;

// ---- Squeeze ------------------------------------------------------------------------------------

struct SqueezeParams : SqueezeTable<PlicoSqueeze> {
  // The deformer type given to the table and the one given to DeformerAction below must agree. If
  // the table pointed at fields of an unrelated component, writeRow() would stop the build with
  // its static_assert on the field's class.
  static constexpr MemberInfo kInfo{"PlicoActionSqueeze", "Change Squeeze Modifier Values.",
                                    "Missing PlicoSqueeze!"};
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
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                "Axis the effect works along"),
        row<&P::eaxis, &D::eaxis>("eaxis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Effective axis"),
        row<&P::biaxial, &D::biaxial>("biaxial", constant(false), none, "Skew on two axes"),
    };
  }
};
using PlicoActionRadialSkew = DeformerAction<RadialSkewParams, PlicoRadialSkew>;

// ---- Cylindrify ---------------------------------------------------------------------------------

struct CylindrifyParams : CylindrifyTable<PlicoCylindrify> {
  static constexpr MemberInfo kInfo{"PlicoActionCylindrify", "Change Cylindrify Modifier Values.",
                                    "Missing PlicoCylindrify!"};
};
using PlicoActionCylindrify = DeformerAction<CylindrifyParams, PlicoCylindrify>;

// ---- Spherify -----------------------------------------------------------------------------------

struct SpherifyParams {
  static constexpr MemberInfo kInfo{"PlicoActionSpherify", "Change Spherify Modifier Values.",
                                    "Missing PlicoSpherify!"};
  FloatVar percent;  ///< percentage of the effect
  FloatVar falloff;  ///< falloff of the effect

  static auto rows() {
    using P = SpherifyParams;
    using D = PlicoSpherify;
    // The field pointer is what links a row to the deformer, so the differing case of falloff and
    // FallOff is harmless; the quoted string is used for the description alone.
    return std::tuple{
        row<&P::percent, &D::percent>("percent", cleared, none, "Percentage of the effect"),
        row<&P::falloff, &D::FallOff>("falloff", cleared, none, "Falloff of the effect"),
    };
  }
};
using PlicoActionSpherify = DeformerAction<SpherifyParams, PlicoSpherify>;

// ---- Bubble -------------------------------------------------------------------------------------

struct BubbleParams : BubbleTable<PlicoBubble> {
  static constexpr MemberInfo kInfo{"PlicoActionBubble", "Change Bubble Modifier Values.",
                                    "Missing PlicoBubble!"};
};
using PlicoActionBubble = DeformerAction<BubbleParams, PlicoBubble>;

// ---- Bulge --------------------------------------------------------------------------------------

struct BulgeParams {
  static constexpr MemberInfo kInfo{"PlicoActionBulge", "Change Bulge Modifier Values.",
                                    "Missing PlicoBulge!"};
  Vector3Var amount;    ///< bulge amount per axis
  Vector3Var falloff;   ///< falloff per axis
  BoolVar linkfalloff;  ///< link the falloff values

  static auto rows() {
    using P = BulgeParams;
    using D = PlicoBulge;
    // Both vectors start cleared but reset to a constant (0, 0, 0) instead of none, unlike the
    // flag below them. After reset() the apply step thus writes zero vectors to Amount and FallOff
    // until the parameters are changed.
    return std::tuple{
        row<&P::amount, &D::Amount>("amount", cleared, constant(Vector3(0, 0, 0)), "Bulge amount per axis"),
        row<&P::falloff, &D::FallOff>("falloff", cleared, constant(Vector3(0, 0, 0)), "Falloff per axis"),
        row<&P::linkfalloff, &D::LinkFallOff>("linkfalloff", cleared, none, "Link the falloff values"),
    };
  }
};
using PlicoActionBulge = DeformerAction<BulgeParams, PlicoBulge>;

// ---- Globe --------------------------------------------------------------------------------------

struct GlobeParams : GlobeTable<PlicoGlobe> {
  static constexpr MemberInfo kInfo{"PlicoActionGlobe", "Change Globe Modifier Values.",
                                    "Missing PlicoGlobe!"};
};
using PlicoActionGlobe = DeformerAction<GlobeParams, PlicoGlobe>;

// ---- Hump ---------------------------------------------------------------------------------------

struct HumpParams : HumpTable<PlicoHump> {
  static constexpr MemberInfo kInfo{"PlicoActionHump", "Change Hump Modifier Values.", "Missing PlicoHump!"};
};
using PlicoActionHump = DeformerAction<HumpParams, PlicoHump>;

// ---- Melt ---------------------------------------------------------------------------------------

struct MeltParams : MeltTable<PlicoMelt> {
  static constexpr MemberInfo kInfo{"PlicoActionMelt", "Change Melt Modifier Values.", "Missing PlicoMelt!"};
};
using PlicoActionMelt = DeformerAction<MeltParams, PlicoMelt>;

// ---- Crumple ------------------------------------------------------------------------------------

struct CrumpleParams {
  static constexpr MemberInfo kInfo{"PlicoActionCrumple", "Change Crumple Modifier Values.",
                                    "Missing PlicoCrumple!"};
  FloatVar scale;   ///< scale
  FloatVar speed;   ///< animation speed
  FloatVar phase;   ///< phase
  BoolVar animate;  ///< animate over time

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
  // A plain enum copied directly by the apply step; it is read anew each time, so a change made
  // while the action runs arrives with the next write.
  PlicoNormType method{};  ///< what the push follows

  static auto rows() {
    using P = PushParams;
    using D = PlicoPush;
    return std::tuple{
        row<&P::amount, &D::amount>("amount", cleared, none, "Push distance"),
        row<&P::method, &D::method>("method", constant(PlicoNormType::Normals),
                                    constant(PlicoNormType::Normals), "What the push follows"),
    };
  }
};
using PlicoActionPush = DeformerAction<PushParams, PlicoPush>;

// ---- Noise --------------------------------------------------------------------------------------

struct NoiseParams : NoiseTable<PlicoNoise> {
  static constexpr MemberInfo kInfo{"PlicoActionNoise", "Change Noise Modifier Values.",
                                    "Missing PlicoNoise!"};
};
using PlicoActionNoise = DeformerAction<NoiseParams, PlicoNoise>;

// ---- VertNoise ----------------------------------------------------------------------------------

struct VertNoiseParams {
  static constexpr MemberInfo kInfo{"PlicoActionVertNoise", "Change VertNoise Modifier Values.",
                                    "Missing PlicoVertNoise!"};
  FloatVar scale;       ///< scale
  FloatVar freq;        ///< frequency
  FloatVar phase;       ///< phase
  FloatVar decay;       ///< decay of the effect
  FloatVar strength;    ///< strength
  BoolVar animate;      ///< animate over time
  BoolVar fractal;      ///< fractal noise
  FloatVar iterations;  ///< fractal iterations
  FloatVar rough;       ///< fractal roughness

  static auto rows() {
    using P = VertNoiseParams;
    using D = PlicoVertNoise;
    // Rows are written top to bottom, after the common modifier fields. The iterations and rough
    // rows do not depend on fractal, so their values reach the deformer even while fractal is
    // false.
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

struct SinusCurveParams : SinusCurveTable<PlicoSinusCurve> {
  static constexpr MemberInfo kInfo{"PlicoActionSinusCurve", "Change SinusCurve Modifier Values.",
                                    "Missing PlicoSinusCurve!"};
};
using PlicoActionSinusCurve = DeformerAction<SinusCurveParams, PlicoSinusCurve>;

// ---- Ripple -------------------------------------------------------------------------------------

struct RippleParams : RippleTable<PlicoRipple> {
  static constexpr MemberInfo kInfo{"PlicoActionRipple", "Change Ripple Modifier Values.",
                                    "Missing PlicoRipple!"};
};
using PlicoActionRipple = DeformerAction<RippleParams, PlicoRipple>;

// ---- Wave ---------------------------------------------------------------------------------------

struct WaveParams : WaveTable<PlicoWave, &PlicoWave::dir> {
  // Unlike the other shared tables used here, WaveTable is also handed a pointer to a deformer
  // field, dir, as a template argument. Both arguments have to name PlicoWave, the same type that
  // DeformerAction receives below.
  static constexpr MemberInfo kInfo{"PlicoActionWave", "Change Wave Modifier Values.", "Missing PlicoWave!"};
};
using PlicoActionWave = DeformerAction<WaveParams, PlicoWave>;

// ---- Waving -------------------------------------------------------------------------------------

struct WavingParams : WavingTable<PlicoWaving> {
  static constexpr MemberInfo kInfo{"PlicoActionWaving", "Change Waving Modifier Values.",
                                    "Missing PlicoWaving!"};
};
using PlicoActionWaving = DeformerAction<WavingParams, PlicoWaving>;

// ---- TreeBend -----------------------------------------------------------------------------------

struct TreeBendParams {
  static constexpr MemberInfo kInfo{"PlicoActionTreeBend", "Change TreeBend Modifier Values.",
                                    "Missing PlicoTreeBend!"};
  FloatVar bendscale;  ///< bend scale
  FloatVar winddir;    ///< wind direction
  FloatVar windspeed;  ///< wind speed

  static auto rows() {
    using P = TreeBendParams;
    using D = PlicoTreeBend;
    // Slots are read through value() at each apply, not once on entry, so a variable bound to
    // winddir is followed for as long as everyFrame keeps the action running.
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
  FloatVar turn;  ///< page turn amount

  static auto rows() {
    using P = PageFlipParams;
    using D = PlicoPageFlip;
    // A single row still yields a tuple of one element, because row() returns a Row and not a
    // tuple that deduction would copy. The index sequence then holds just 0, and turn is the one
    // write after the common fields.
    return std::tuple{
        row<&P::turn, &D::turn>("turn", cleared, none, "Page turn amount"),
    };
  }
};
using PlicoActionPageFlip = DeformerAction<PageFlipParams, PlicoPageFlip>;
}  // namespace swkit
