#pragma once
// Space-warp members of the deformer control actions, and the warp binding member. A warp member
// has the warp's common fields (modenabled, warpwidth, warpheight, warplength, warpdecay,
// everyFrame) after its own parameters and writes them first; in the cylindrify, ripple, wave and
// waving warps the member's own `decay` then writes the same Decay field, so it is the value that
// stays. The wave warp's `dir` is stored and reset but not applied. The warp binding is a modifier
// member (modifier common fields) whose `target` re-binds the binding through SetTarget. A warp
// with a modifier twin of the same parameters takes its table from shared_tables.hpp.
//
// Contents
//   BendWarp, BubbleWarp, CylindrifyWarp, GlobeWarp, HumpWarp, MeltWarp
//   NoiseWarp, RippleWarp, SinusCurveWarp, SkewWarp, SqueezeWarp, StretchWarp
//   TaperWarp, TwistWarp, WaveWarp, WavingWarp, ZStretchWarp
//   WarpBind

#include "actions/deformer/deformer_action.hpp"
#include "actions/deformer/shared_tables.hpp"
#include "platform/deformer/plico_modifiers.hpp"
#include "platform/deformer/plico_warps.hpp"

namespace swkit {

// ---- BendWarp -----------------------------------------------------------------------------------

struct BendWarpParams {
  static constexpr MemberInfo kInfo{"PlicoActionBendWarp", "Change Bend Warp Values.",
                                    "Missing PlicoBendWarp!", ApplyStep::DoBendWarp, Family::Warp};
  FloatVar angle;      ///< angle
  FloatVar direction;  ///< direction
  PlicoAxis axis{};    ///< axis the effect works along
  BoolVar doRegion;    ///< limit the effect to the region between from and to
  FloatVar from;       ///< start of the region
  FloatVar to;         ///< end of the region

  static auto rows() {
    using P = BendWarpParams;
    using D = PlicoBendWarp;
    return std::tuple{
        row<&P::angle, &D::angle>("angle", cleared, none, "Angle"),
        row<&P::direction, &D::dir>("direction", cleared, none, "Direction"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                "Axis the effect works along"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none,
                                        "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", constant(0.0f), none, "Start of the region"),
        row<&P::to, &D::to>("to", constant(0.0f), none, "End of the region"),
    };
  }
};
using PlicoActionBendWarp = DeformerAction<BendWarpParams, PlicoBendWarp>;

// ---- BubbleWarp ---------------------------------------------------------------------------------

struct BubbleWarpParams : BubbleTable<PlicoBubbleWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionBubbleWarp", "Change Bubble Warp Values.",
                                    "Missing PlicoBubbleWarp!", ApplyStep::DoUpdate, Family::Warp};
};
using PlicoActionBubbleWarp = DeformerAction<BubbleWarpParams, PlicoBubbleWarp>;

// ---- CylindrifyWarp -----------------------------------------------------------------------------

struct CylindrifyWarpParams : CylindrifyTable<PlicoCylindrifyWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionCylindrifyWarp", "Change Cylindrify Warp Values.",
                                    "Missing PlicoCylindrifyWarp!", ApplyStep::DoUpdate, Family::Warp};
};
using PlicoActionCylindrifyWarp = DeformerAction<CylindrifyWarpParams, PlicoCylindrifyWarp>;

// ---- GlobeWarp ----------------------------------------------------------------------------------

struct GlobeWarpParams : GlobeTable<PlicoGlobeWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionGlobeWarp", "Change Globe Warp Values.",
                                    "Missing PlicoGlobeWarp!", ApplyStep::DoUpdate, Family::Warp};
};
using PlicoActionGlobeWarp = DeformerAction<GlobeWarpParams, PlicoGlobeWarp>;

// ---- HumpWarp -----------------------------------------------------------------------------------

struct HumpWarpParams : HumpTable<PlicoHumpWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionHumpWarp", "Change Hump Warp Values.",
                                    "Missing PlicoHumpWarp!", ApplyStep::DoUpdate, Family::Warp};
};
using PlicoActionHumpWarp = DeformerAction<HumpWarpParams, PlicoHumpWarp>;

// ---- MeltWarp -----------------------------------------------------------------------------------

struct MeltWarpParams : MeltTable<PlicoMeltWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionMeltWarp", "Change Melt Warp Values.",
                                    "Missing PlicoMeltWarp!", ApplyStep::DoUpdate, Family::Warp};
};
using PlicoActionMeltWarp = DeformerAction<MeltWarpParams, PlicoMeltWarp>;

// ---- NoiseWarp ----------------------------------------------------------------------------------

struct NoiseWarpParams : NoiseTable<PlicoNoiseWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionNoiseWarp", "Change Noise Warp Values.",
                                    "Missing PlicoNoiseWarp!", ApplyStep::DoUpdate, Family::Warp};
};
using PlicoActionNoiseWarp = DeformerAction<NoiseWarpParams, PlicoNoiseWarp>;

// ---- RippleWarp ---------------------------------------------------------------------------------

struct RippleWarpParams : RippleTable<PlicoRippleWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionRippleWarp", "Change Ripple Warp Values.",
                                    "Missing PlicoRippleWarp!", ApplyStep::DoUpdate, Family::Warp};
};
using PlicoActionRippleWarp = DeformerAction<RippleWarpParams, PlicoRippleWarp>;

// ---- SinusCurveWarp -----------------------------------------------------------------------------

struct SinusCurveWarpParams : SinusCurveTable<PlicoSinusCurveWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionSinusCurveWarp", "Change SinusCurve Warp Values.",
                                    "Missing PlicoSinusCurveWarp!", ApplyStep::DoUpdate, Family::Warp};
};
using PlicoActionSinusCurveWarp = DeformerAction<SinusCurveWarpParams, PlicoSinusCurveWarp>;

// ---- SkewWarp -----------------------------------------------------------------------------------

struct SkewWarpParams : SkewTable<PlicoSkewWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionSkewWarp", "Change Skew Warp Values.",
                                    "Missing PlicoSkewWarp!", ApplyStep::DoUpdate, Family::Warp};
};
using PlicoActionSkewWarp = DeformerAction<SkewWarpParams, PlicoSkewWarp>;

// ---- SqueezeWarp --------------------------------------------------------------------------------

struct SqueezeWarpParams : SqueezeTable<PlicoSqueezeWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionSqueezeWarp", "Change Squeeze Warp Values.",
                                    "Missing PlicoSqueezeWarp!", ApplyStep::DoUpdate, Family::Warp};
};
using PlicoActionSqueezeWarp = DeformerAction<SqueezeWarpParams, PlicoSqueezeWarp>;

// ---- StretchWarp, ZStretchWarp (one table) ------------------------------------------------------

/// The stretch warp and the volume-keeping z-stretch warp take the same parameters into the same
/// fields.
template <class D>
struct StretchWarpTable {
  FloatVar amount;   ///< amount
  FloatVar amplify;  ///< amplify
  PlicoAxis axis{};  ///< axis the effect works along
  BoolVar doRegion;  ///< limit the effect to the region between from and to
  FloatVar from;     ///< start of the region
  FloatVar to;       ///< end of the region

  static auto rows() {
    using P = StretchWarpTable;
    return std::tuple{
        row<&P::amount, &D::amount>("amount", cleared, none, "Amount"),
        row<&P::amplify, &D::amplify>("amplify", cleared, none, "Amplify"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                "Axis the effect works along"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none,
                                        "Limit the effect to the region between from and to"),
        row<&P::from, &D::from>("from", cleared, none, "Start of the region"),
        row<&P::to, &D::to>("to", cleared, none, "End of the region"),
    };
  }
};

struct StretchWarpParams : StretchWarpTable<PlicoStretchWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionStretchWarp", "Change Stretch Warp Values.",
                                    "Missing PlicoStretchWarp!", ApplyStep::DoUpdate, Family::Warp};
};
using PlicoActionStretchWarp = DeformerAction<StretchWarpParams, PlicoStretchWarp>;

// ---- TaperWarp ----------------------------------------------------------------------------------

struct TaperWarpParams : TaperTable<PlicoTaperWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionTaperWarp", "Change Taper Warp Values.",
                                    "Missing PlicoTaperWarp!", ApplyStep::DoUpdate, Family::Warp};
};
using PlicoActionTaperWarp = DeformerAction<TaperWarpParams, PlicoTaperWarp>;

// ---- TwistWarp ----------------------------------------------------------------------------------

struct TwistWarpParams : TwistTable<PlicoTwistWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionTwistWarp", "Change Twist Warp Values.",
                                    "Missing PlicoTwistWarp!", ApplyStep::DoTwistWarp, Family::Warp};
};
using PlicoActionTwistWarp = DeformerAction<TwistWarpParams, PlicoTwistWarp>;

// ---- WaveWarp -----------------------------------------------------------------------------------

/// The wave warp has no direction: `dir` is stored and reset but not applied.
struct WaveWarpParams : WaveTable<PlicoWaveWarp, nullptr> {
  static constexpr MemberInfo kInfo{"PlicoActionWaveWarp", "Change Wave Warp Values.",
                                    "Missing PlicoWaveWarp!", ApplyStep::DoUpdate, Family::Warp};
};
using PlicoActionWaveWarp = DeformerAction<WaveWarpParams, PlicoWaveWarp>;

// ---- WavingWarp ---------------------------------------------------------------------------------

struct WavingWarpParams : WavingTable<PlicoWavingWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionWavingWarp", "Change Waving Warp Values.",
                                    "Missing PlicoWavingWarp!", ApplyStep::DoUpdate, Family::Warp};
};
using PlicoActionWavingWarp = DeformerAction<WavingWarpParams, PlicoWavingWarp>;

// ---- ZStretchWarp -------------------------------------------------------------------------------

struct ZStretchWarpParams : StretchWarpTable<PlicoZStretchWarp> {
  static constexpr MemberInfo kInfo{"PlicoActionZStretchWarp", "Change ZStretch Warp Values.",
                                    "Missing PlicoZStretchWarp!", ApplyStep::DoUpdate, Family::Warp};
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
        row<&P::target, &P::bindWarpTarget>("target", cleared, noObject,
                                            "Object that carries the warp to bind to"),
        row<&P::decay, &D::decay>("decay", cleared, none, "Decay of the warp effect"),
    };
  }
};
using PlicoActionWarpBind = DeformerAction<WarpBindParams, PlicoWarpBind>;
}  // namespace swkit
