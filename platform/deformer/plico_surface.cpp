/*
 * Describes the settings of the path, surface, texture and playback modifiers to the reflection
 * system as named fields with tooltips. Each describe function sets the category and text first,
 * then the settings common to modifiers through describeModifier, then its own fields. The
 * displacement pair and the path pair each share a template helper that covers their base class.
 * No mesh is touched here; a member without a field line stays outside the description. The curve
 * of PlicoCurveDeform is the one field with copying code of its own.
 */
#include "platform/deformer/plico_surface.hpp"

namespace swkit {

namespace {
// One constant keeps these types in a single category; PlicoShape spells the same text itself, so
// a rename has to change both.
constexpr const char* kCategory = "Deformers";
}  // namespace

// ---- AttractorShape, ConformMod, CurveDeform ------------------------------------------------------

void PlicoAttractorShape::describe(Describe<PlicoAttractorShape>& d) {
  d.category(kCategory).description("Pulls the mesh towards a curve of a spline shape.");
  describeModifier(d);
  d.field("shape", &PlicoAttractorShape::shape).tooltip("Spline shape that attracts");
  // This is a position in the shape's splines, so inserting or removing a spline before it changes
  // which curve is meant. PlicoShape answers an index outside the list with length 0 and the
  // origin.
  d.field("curve", &PlicoAttractorShape::curve).tooltip("Index of the curve within the shape");
  d.field("itercount", &PlicoAttractorShape::itercount).tooltip("Iteration count");
  d.field("distance", &PlicoAttractorShape::distance).tooltip("Attraction distance");
  d.field("force", &PlicoAttractorShape::force).tooltip("Attraction force");
  d.field("rotate", &PlicoAttractorShape::rotate).tooltip("Attraction rotation");
  d.field("slide", &PlicoAttractorShape::slide).tooltip("Attraction slide");
}

void PlicoConformMod::describe(Describe<PlicoConformMod>& d) {
  d.category(kCategory).description("Drapes the mesh onto the surface of another object.");
  describeModifier(d);
  d.field("target", &PlicoConformMod::target).tooltip("Object to conform to");
  d.field("conformAmount", &PlicoConformMod::conformAmount).tooltip("Conform amount");
  d.field("raystartoff", &PlicoConformMod::raystartoff).tooltip("Ray start offset");
  d.field("raydist", &PlicoConformMod::raydist).tooltip("Ray distance");
  d.field("offset", &PlicoConformMod::offset).tooltip("Offset from the conformed surface");
  d.field("axis", &PlicoConformMod::axis).tooltip("Axis to conform along");
}

void PlicoCurveDeform::describe(Describe<PlicoCurveDeform>& d) {
  d.category(kCategory).description("Deforms the mesh by an animation curve along an axis.");
  describeModifier(d);
  d.field("axis", &PlicoCurveDeform::axis).tooltip("Axis the curve acts along");
  FieldBuilder curve = d.field("defCurve", &PlicoCurveDeform::defCurve).tooltip("Deformation curve");
  // A copied deformer gets a curve of its own, as a copied object would.
  curve.desc().copy = [](void* dst, const void* src) {
    // The hook receives the whole deformers, not the field, as untyped pointers, so both must
    // point to a PlicoCurveDeform.
    const auto& from = static_cast<const PlicoCurveDeform*>(src)->defCurve;
    // Copying the shared_ptr itself would leave both deformers editing one curve. A null source
    // clears the destination's curve, and other holders of the curve it replaces keep theirs.
    static_cast<PlicoCurveDeform*>(dst)->defCurve = from ? std::make_shared<AnimationCurve>(*from) : nullptr;
  };
  d.field("MaxDeviation", &PlicoCurveDeform::MaxDeviation).tooltip("Maximum deviation");
  d.field("UsePos", &PlicoCurveDeform::UsePos).tooltip("Use Pos");
  d.field("Pos", &PlicoCurveDeform::Pos).tooltip("Position");
}

// ---- Displace, DisplaceLimits -----------------------------------------------------------------------

template <class T>
void PlicoDisplaceBase::describeDisplace(Describe<T>& d) {
  // T is the concrete modifier, while the member pointers below name the base, which C++ converts
  // to pointers into the derived class. The template body lives in this source file, so a subclass
  // described in another one would not link until the body moves to the header.
  describeModifier(d);
  d.field("map", &PlicoDisplaceBase::map).tooltip("Texture that drives the displacement");
  d.field("amount", &PlicoDisplaceBase::amount).tooltip("Displacement amount");
  d.field("offset", &PlicoDisplaceBase::offset).tooltip("Offset of the map");
  d.field("vertical", &PlicoDisplaceBase::vertical).tooltip("Vertical value");
  d.field("scale", &PlicoDisplaceBase::scale).tooltip("Scale of the map");
  d.field("channel", &PlicoDisplaceBase::channel).tooltip("Colour channel of the map that is read");
  d.field("CentLum", &PlicoDisplaceBase::CentLum).tooltip("Use the centre value");
  d.field("CentVal", &PlicoDisplaceBase::CentVal).tooltip("Centre value");
  d.field("Decay", &PlicoDisplaceBase::Decay).tooltip("Decay of the effect");
}

void PlicoDisplace::describe(Describe<PlicoDisplace>& d) {
  d.category(kCategory).description("Displaces the mesh by a channel of a texture.");
  describeDisplace(d);
}

void PlicoDisplaceLimits::describe(Describe<PlicoDisplaceLimits>& d) {
  d.category(kCategory).description("Displaces the mesh by a channel of a texture, inside a box.");
  describeDisplace(d);
  // The origin is the middle of the box, not a corner: origin 0 and size 2 cover -1 to 1 on each
  // axis.
  d.field("origin", &PlicoDisplaceLimits::origin).tooltip("Origin of the limits box");
  d.field("size", &PlicoDisplaceLimits::size).tooltip("Size of the limits box");
}

// ---- PathDeform, WorldPathDeform --------------------------------------------------------------------

template <class T>
void PlicoPathDeformBase::describePath(Describe<T>& d) {
  // Both path deformers take their own settings from this list, so a field added here appears on
  // each; what sets them apart is their deform.
  describeModifier(d);
  d.field("percent", &PlicoPathDeformBase::percent).tooltip("Position along the path, in percent");
  d.field("stretch", &PlicoPathDeformBase::stretch).tooltip("Stretch along the path");
  d.field("twist", &PlicoPathDeformBase::twist).tooltip("Twist along the path");
  d.field("rotate", &PlicoPathDeformBase::rotate).tooltip("Rotation about the path");
  d.field("axis", &PlicoPathDeformBase::axis).tooltip("Mesh axis laid along the path");
  d.field("flip", &PlicoPathDeformBase::flip).tooltip("Flip");
  d.field("path", &PlicoPathDeformBase::path).tooltip("Spline shape to deform along");
  d.field("curve", &PlicoPathDeformBase::curve).tooltip("Index of the curve within the path shape");
  d.field("animate", &PlicoPathDeformBase::animate).tooltip("Animate along the path");
  // Shares the unit of percent, so the pace depends on the path's length: 10 covers a whole path
  // in ten seconds, which is 0.8 m per second on 8 m.
  d.field("speed", &PlicoPathDeformBase::speed).tooltip("Speed along the path");
}

void PlicoPathDeform::describe(Describe<PlicoPathDeform>& d) {
  d.category(kCategory).description("Lays the mesh along a curve of a spline shape.");
  describePath(d);
}

void PlicoWorldPathDeform::describe(Describe<PlicoWorldPathDeform>& d) {
  d.category(kCategory).description("Lays the mesh along a curve of a spline shape, in world space.");
  describePath(d);
}

// ---- PointCache, UVAdjust, UVTiles ------------------------------------------------------------------

void PlicoPointCache::describe(Describe<PlicoPointCache>& d) {
  d.category(kCategory).description("Plays back cached vertex animation.");
  describeModifier(d);
  d.field("time", &PlicoPointCache::time).tooltip("Playback time");
  d.field("maxtime", &PlicoPointCache::maxtime).tooltip("Length of the animation");
  d.field("animated", &PlicoPointCache::animated).tooltip("Play the animation");
  d.field("framedelay", &PlicoPointCache::framedelay).tooltip("Frame delay");
  d.field("speed", &PlicoPointCache::speed).tooltip("Playback speed");
  d.field("LoopMode", &PlicoPointCache::LoopMode).tooltip("Loop mode");
  d.field("interpMethod", &PlicoPointCache::interpMethod).tooltip("Interpolation method");
  d.field("blendMode", &PlicoPointCache::blendMode).tooltip("Blend mode");
  d.field("weight", &PlicoPointCache::weight).tooltip("Weight of this point cache");
  // The outer index is the frame and the inner one the vertex, so frames[2][5] is the sixth vertex
  // of the third frame.
  d.field("frames", &PlicoPointCache::frames).tooltip("Cached vertex positions, one array per frame");
}

void PlicoUVAdjust::describe(Describe<PlicoUVAdjust>& d) {
  d.category(kCategory).description("Scrolls, rotates and spirals the texture coordinates.");
  describeModifier(d);
  d.field("animate", &PlicoUVAdjust::animate).tooltip("Animate");
  d.field("rotspeed", &PlicoUVAdjust::rotspeed).tooltip("Rotation speed");
  d.field("spiralspeed", &PlicoUVAdjust::spiralspeed).tooltip("Spiral speed");
  d.field("speed", &PlicoUVAdjust::speed).tooltip("Scroll speed per axis");
  d.field("spiral", &PlicoUVAdjust::spiral).tooltip("Spiral amount");
  // Caps the turn that spiral gives: with spiral 90 and a limit of 30, a point 0.5 from the centre
  // would turn 45 degrees and is held at 30.
  d.field("spirallim", &PlicoUVAdjust::spirallim).tooltip("Spiral limit");
}

void PlicoUVTiles::describe(Describe<PlicoUVTiles>& d) {
  d.category(kCategory).description(
      "Shows one tile of a texture sheet, optionally animated through the tiles.");
  describeModifier(d);
  d.field("Frame", &PlicoUVTiles::Frame).tooltip("Frame of the tile animation");
  // Despite the names, this and TileHeight are counts of tiles, not sizes: a sheet of 4 columns
  // and 2 rows takes 4 and 2.
  d.field("TileWidth", &PlicoUVTiles::TileWidth).tooltip("Tile width");
  d.field("TileHeight", &PlicoUVTiles::TileHeight).tooltip("Tile height");
  d.field("off", &PlicoUVTiles::off).tooltip("Offset of the tiles");
  d.field("scale", &PlicoUVTiles::scale).tooltip("Scale of the tiles");
  d.field("Animate", &PlicoUVTiles::Animate).tooltip("Animate the tiles");
  d.field("EndFrame", &PlicoUVTiles::EndFrame).tooltip("End frame");
  d.field("fps", &PlicoUVTiles::fps).tooltip("Frames per second");
  d.field("AnimTime", &PlicoUVTiles::AnimTime).tooltip("Animation time");
  d.field("flipx", &PlicoUVTiles::flipx).tooltip("Flip horizontally");
  d.field("flipy", &PlicoUVTiles::flipy).tooltip("Flip vertically");
  // Spelled with a small l here but LoopMode in PlicoPointCache, though both hold a
  // PlicoRepeatMode; the registered names differ in the same way.
  d.field("loopMode", &PlicoUVTiles::loopMode).tooltip("Loop mode of the tile animation");
}

}  // namespace swkit
