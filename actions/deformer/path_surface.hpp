#pragma once
// Path, surface, texture and playback modifier members of the deformer control actions. Object
// references (shape, path, map) are plain parameters copied as the reference itself; the curve
// holder hands its curve object over, so the action and the deformer share one curve.
//
// Departures from the modifier pattern, in the tables below:
//   Attractor    the error names PlicoAttractor; `curve` resets to the constant 0.
//   Conform      no placement fields; its own `offset` is the conform offset; axis Y at
//                construction, X on reset; `amount` is left alone by the reset hook; the error
//                names PlicoConform.
//   Displace*    `off` feeds the map offset (`offset`), the common `offset` the modifier's Offset.
//   PointCache   no placement fields; everyFrame is declared before modenabled; the three
//                enumerations keep their constructor values on reset.
//   UVAdjust     `animate` keeps its constructor value on reset; UVTiles: `loopmode` likewise.
//
// Contents
//   Attractor, Conform, CurveDeform
//   Displace, DisplaceLimits
//   PathDeform, WorldPathDeform
//   PointCache, UVAdjust, UVTiles

#include "actions/deformer/curve_holder.hpp"
#include "actions/deformer/deformer_action.hpp"
#include "platform/deformer/plico_surface.hpp"

namespace swkit {

// ---- Attractor ----------------------------------------------------------------------------------

struct AttractorParams {
  static constexpr MemberInfo kInfo{"PlicoActionAttractor", "Change Attractor Modifier Values.",
                                    "Missing PlicoAttractor!"};
  Ref<PlicoShape> shape{};  ///< spline shape that attracts
  IntVar curve;             ///< index of the curve within the shape
  IntVar itercount;         ///< iteration count
  FloatVar distance;        ///< attraction distance
  FloatVar force;           ///< attraction force
  FloatVar rotate;          ///< attraction rotation
  FloatVar slide;           ///< attraction slide

  static auto rows() {
    using P = AttractorParams;
    using D = PlicoAttractorShape;
    return std::tuple{
        row<&P::shape, &D::shape>("shape", cleared, cleared, "Spline shape that attracts"),
        row<&P::curve, &D::curve>("curve", cleared, constant(0), "Index of the curve within the shape"),
        row<&P::itercount, &D::itercount>("itercount", cleared, none, "Iteration count"),
        row<&P::distance, &D::distance>("distance", cleared, none, "Attraction distance"),
        row<&P::force, &D::force>("force", cleared, none, "Attraction force"),
        row<&P::rotate, &D::rotate>("rotate", cleared, none, "Attraction rotation"),
        row<&P::slide, &D::slide>("slide", cleared, none, "Attraction slide"),
    };
  }
};
using PlicoActionAttractor = DeformerAction<AttractorParams, PlicoAttractorShape>;

// ---- Conform ------------------------------------------------------------------------------------

struct ConformParams {
  static constexpr MemberInfo kInfo{"PlicoActionConform", "Change Conform Modifier Values.",
                                    "Missing PlicoConform!", ApplyStep::DoUpdate,
                                    Family::ModifierNoPlacement};
  SceneObjectVar target;  ///< object to conform to
  FloatVar amount;        ///< conform amount
  FloatVar raystart;      ///< ray start offset
  FloatVar raydist;       ///< ray distance
  FloatVar offset;        ///< offset from the conformed surface
  PlicoAxis axis{};       ///< axis to conform along

  static auto rows() {
    using P = ConformParams;
    using D = PlicoConformMod;
    return std::tuple{
        row<&P::target, &D::target>("target", cleared, noObject, "Object to conform to"),
        row<&P::amount, &D::conformAmount>("amount", cleared, untouched, "Conform amount"),
        row<&P::raystart, &D::raystartoff>("raystart", cleared, none, "Ray start offset"),
        row<&P::raydist, &D::raydist>("raydist", cleared, none, "Ray distance"),
        row<&P::offset, &D::offset>("offset", cleared, none, "Offset from the conformed surface"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::Y), constant(PlicoAxis::X),
                                "Axis to conform along"),
    };
  }
};
using PlicoActionConform = DeformerAction<ConformParams, PlicoConformMod>;

// ---- CurveDeform --------------------------------------------------------------------------------

struct CurveDeformParams {
  static constexpr MemberInfo kInfo{"PlicoActionCurveDeform", "Change CurveDeform Modifier Values.",
                                    "Missing PlicoCurveDeform!"};
  PlicoAxis axis{};               ///< axis the curve acts along
  AnimationCurveHolder defcurve;  ///< deformation curve
  FloatVar maxdeviation;          ///< maximum deviation
  BoolVar usepos;                 ///< use pos
  FloatVar pos;                   ///< position

  static auto rows() {
    using P = CurveDeformParams;
    using D = PlicoCurveDeform;
    return std::tuple{
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                "Axis the curve acts along"),
        row<&P::defcurve, &D::defCurve>("defcurve", cleared, fresh, "Deformation curve"),
        row<&P::maxdeviation, &D::MaxDeviation>("maxdeviation", cleared, none, "Maximum deviation"),
        row<&P::usepos, &D::UsePos>("usepos", constant(false), none, "Use pos"),
        row<&P::pos, &D::Pos>("pos", cleared, none, "Position"),
    };
  }
};
using PlicoActionCurveDeform = DeformerAction<CurveDeformParams, PlicoCurveDeform>;

// ---- Displace, DisplaceLimits -------------------------------------------------------------------

/// The two map-driven displacements take the same map parameters into the same fields; the
/// limited one adds its box.
template <class D>
struct DisplaceTable {
  Ref<Texture2D> map{};    ///< texture that drives the displacement
  FloatVar amount;         ///< displacement amount
  Vector2Var off;          ///< offset of the map
  FloatVar vertical;       ///< vertical value
  Vector2Var scale;        ///< scale of the map
  PlicoChannel channel{};  ///< colour channel of the map that is read
  BoolVar centlum;         ///< use the centre value
  FloatVar centval;        ///< centre value
  FloatVar decay;          ///< decay of the effect

  static auto rows() {
    using P = DisplaceTable;
    return std::tuple{
        row<&P::map, &D::map>("map", cleared, cleared, "Texture that drives the displacement"),
        row<&P::amount, &D::amount>("amount", cleared, none, "Displacement amount"),
        row<&P::off, &D::offset>("off", cleared, constant(Vector2(0, 0)), "Offset of the map"),
        row<&P::vertical, &D::vertical>("vertical", cleared, none, "Vertical value"),
        row<&P::scale, &D::scale>("scale", cleared, constant(Vector2(1, 1)), "Scale of the map"),
        row<&P::channel, &D::channel>("channel", constant(PlicoChannel::Red), constant(PlicoChannel::Red),
                                      "Colour channel of the map that is read"),
        row<&P::centlum, &D::CentLum>("centlum", constant(false), none, "Use the centre value"),
        row<&P::centval, &D::CentVal>("centval", cleared, none, "Centre value"),
        row<&P::decay, &D::Decay>("decay", cleared, none, "Decay of the effect"),
    };
  }
};

struct DisplaceParams : DisplaceTable<PlicoDisplace> {
  static constexpr MemberInfo kInfo{"PlicoActionDisplace", "Change Displace Modifier Values.",
                                    "Missing PlicoDisplace!"};
};
using PlicoActionDisplace = DeformerAction<DisplaceParams, PlicoDisplace>;

struct DisplaceLimitsParams : DisplaceTable<PlicoDisplaceLimits> {
  static constexpr MemberInfo kInfo{"PlicoActionDisplaceLimits", "Change Displace Modifier Values.",
                                    "Missing PlicoDisplaceLimits!"};
  Vector3Var origin;  ///< origin of the limits box
  Vector3Var size;    ///< size of the limits box

  static auto rows() {
    using P = DisplaceLimitsParams;
    using D = PlicoDisplaceLimits;
    auto box = std::tuple{
        row<&P::origin, &D::origin>("origin", cleared, none, "Origin of the limits box"),
        row<&P::size, &D::size>("size", cleared, none, "Size of the limits box"),
    };
    return std::tuple_cat(DisplaceTable<D>::rows(), box);
  }
};
using PlicoActionDisplaceLimits = DeformerAction<DisplaceLimitsParams, PlicoDisplaceLimits>;

// ---- PathDeform, WorldPathDeform ----------------------------------------------------------------

/// Path deform and world path deform take the same parameters into the same fields.
template <class D>
struct PathParams {
  FloatVar percent;        ///< position along the path, in percent
  FloatVar stretch;        ///< stretch along the path
  FloatVar twist;          ///< twist along the path
  FloatVar rotate;         ///< rotation about the path
  PlicoAxis axis{};        ///< mesh axis laid along the path
  BoolVar flip;            ///< flip
  Ref<PlicoShape> path{};  ///< spline shape to deform along
  IntVar curve;            ///< index of the curve within the path shape
  BoolVar animate;         ///< animate along the path
  FloatVar speed;          ///< speed along the path

  static auto rows() {
    using P = PathParams;
    return std::tuple{
        row<&P::percent, &D::percent>("percent", cleared, none, "Position along the path, in percent"),
        row<&P::stretch, &D::stretch>("stretch", cleared, none, "Stretch along the path"),
        row<&P::twist, &D::twist>("twist", cleared, none, "Twist along the path"),
        row<&P::rotate, &D::rotate>("rotate", cleared, none, "Rotation about the path"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X),
                                "Mesh axis laid along the path"),
        row<&P::flip, &D::flip>("flip", constant(false), none, "Flip"),
        row<&P::path, &D::path>("path", cleared, cleared, "Spline shape to deform along"),
        row<&P::curve, &D::curve>("curve", cleared, constant(0), "Index of the curve within the path shape"),
        row<&P::animate, &D::animate>("animate", constant(false), none, "Animate along the path"),
        row<&P::speed, &D::speed>("speed", cleared, none, "Speed along the path"),
    };
  }
};

struct PathDeformParams : PathParams<PlicoPathDeform> {
  static constexpr MemberInfo kInfo{"PlicoActionPathDeform", "Change PathDeform Modifier Values.",
                                    "Missing PlicoPathDeform!"};
};
using PlicoActionPathDeform = DeformerAction<PathDeformParams, PlicoPathDeform>;

struct WorldPathDeformParams : PathParams<PlicoWorldPathDeform> {
  static constexpr MemberInfo kInfo{"PlicoActionWorldPathDeform",
                                    "Change WorldWorldPathDeform Modifier Values.",
                                    "Missing PlicoWorldPathDeform!"};
};
using PlicoActionWorldPathDeform = DeformerAction<WorldPathDeformParams, PlicoWorldPathDeform>;

// ---- PointCache ---------------------------------------------------------------------------------

struct PointCacheParams {
  static constexpr MemberInfo kInfo{"PlicoActionPointCache", "Change PointCache Modifier Values.",
                                    "Missing PlicoPointCache!", ApplyStep::DoUpdate, Family::EveryFrameFirst};
  FloatVar time;                     ///< playback time
  FloatVar maxtime;                  ///< length of the animation
  BoolVar animate;                   ///< play the animation
  BoolVar framedelay;                ///< frame delay
  FloatVar speed;                    ///< playback speed
  PlicoRepeatMode loopmode{};        ///< loop mode
  PlicoInterpMethod interpmethod{};  ///< interpolation method
  PlicoBlendAnimMode blendmode{};    ///< blend mode
  FloatVar weight;                   ///< weight of this point cache

  static auto rows() {
    using P = PointCacheParams;
    using D = PlicoPointCache;
    return std::tuple{
        row<&P::time, &D::time>("time", cleared, none, "Playback time"),
        row<&P::maxtime, &D::maxtime>("maxtime", cleared, none, "Length of the animation"),
        row<&P::animate, &D::animated>("animate", constant(false), none, "Play the animation"),
        row<&P::framedelay, &D::framedelay>("framedelay", constant(false), none, "Frame delay"),
        row<&P::speed, &D::speed>("speed", cleared, none, "Playback speed"),
        row<&P::loopmode, &D::LoopMode>("loopmode", constant(PlicoRepeatMode::Loop), untouched, "Loop mode"),
        row<&P::interpmethod, &D::interpMethod>("interpmethod", constant(PlicoInterpMethod::Linear),
                                                untouched, "Interpolation method"),
        row<&P::blendmode, &D::blendMode>("blendmode", constant(PlicoBlendAnimMode::Replace), untouched,
                                          "Blend mode"),
        row<&P::weight, &D::weight>("weight", cleared, none, "Weight of this point cache"),
    };
  }
};
using PlicoActionPointCache = DeformerAction<PointCacheParams, PlicoPointCache>;

// ---- UVAdjust -----------------------------------------------------------------------------------

struct UVAdjustParams {
  static constexpr MemberInfo kInfo{"PlicoActionUVAdjust", "Change UVAdjust Modifier Values.",
                                    "Missing PlicoUVAdjust!"};
  BoolVar animate;       ///< animate
  FloatVar rotspeed;     ///< rotation speed
  FloatVar spiralspeed;  ///< spiral speed
  Vector3Var speed;      ///< scroll speed per axis
  FloatVar spiral;       ///< spiral amount
  FloatVar spirallim;    ///< spiral limit

  static auto rows() {
    using P = UVAdjustParams;
    using D = PlicoUVAdjust;
    return std::tuple{
        row<&P::animate, &D::animate>("animate", constant(false), untouched, "Animate"),
        row<&P::rotspeed, &D::rotspeed>("rotspeed", cleared, none, "Rotation speed"),
        row<&P::spiralspeed, &D::spiralspeed>("spiralspeed", cleared, none, "Spiral speed"),
        row<&P::speed, &D::speed>("speed", cleared, none, "Scroll speed per axis"),
        row<&P::spiral, &D::spiral>("spiral", cleared, none, "Spiral amount"),
        row<&P::spirallim, &D::spirallim>("spirallim", cleared, none, "Spiral limit"),
    };
  }
};
using PlicoActionUVAdjust = DeformerAction<UVAdjustParams, PlicoUVAdjust>;

// ---- UVTiles ------------------------------------------------------------------------------------

struct UVTilesParams {
  static constexpr MemberInfo kInfo{"PlicoActionUVTiles", "Change UVTiles Modifier Values.",
                                    "Missing PlicoUVTiles!"};
  IntVar frame;                ///< frame of the tile animation
  IntVar tilewidth;            ///< tile width
  IntVar tileheight;           ///< tile height
  Vector2Var off;              ///< offset of the tiles
  Vector2Var scale;            ///< scale of the tiles
  BoolVar animate;             ///< animate the tiles
  IntVar endframe;             ///< end frame
  FloatVar fps;                ///< frames per second
  FloatVar animtime;           ///< animation time
  BoolVar flipx;               ///< flip horizontally
  BoolVar flipy;               ///< flip vertically
  PlicoRepeatMode loopmode{};  ///< loop mode of the tile animation

  static auto rows() {
    using P = UVTilesParams;
    using D = PlicoUVTiles;
    return std::tuple{
        row<&P::frame, &D::Frame>("frame", cleared, none, "Frame of the tile animation"),
        row<&P::tilewidth, &D::TileWidth>("tilewidth", cleared, none, "Tile width"),
        row<&P::tileheight, &D::TileHeight>("tileheight", cleared, none, "Tile height"),
        row<&P::off, &D::off>("off", cleared, none, "Offset of the tiles"),
        row<&P::scale, &D::scale>("scale", cleared, none, "Scale of the tiles"),
        row<&P::animate, &D::Animate>("animate", constant(false), none, "Animate the tiles"),
        row<&P::endframe, &D::EndFrame>("endframe", cleared, none, "End frame"),
        row<&P::fps, &D::fps>("fps", cleared, none, "Frames per second"),
        row<&P::animtime, &D::AnimTime>("animtime", cleared, none, "Animation time"),
        row<&P::flipx, &D::flipx>("flipx", constant(false), none, "Flip horizontally"),
        row<&P::flipy, &D::flipy>("flipy", constant(false), none, "Flip vertically"),
        row<&P::loopmode, &D::loopMode>("loopmode", constant(PlicoRepeatMode::Loop), untouched,
                                        "Loop mode of the tile animation"),
    };
  }
};
using PlicoActionUVTiles = DeformerAction<UVTilesParams, PlicoUVTiles>;
}  // namespace swkit
