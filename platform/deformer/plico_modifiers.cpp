/*
 * Declares the settings of the modifier components for reflection and finds the warp that a
 * PlicoWarpBind follows. Each describe sets the category and description, adds the common fields
 * through describeModifier, then the type's own, either one by one or through describeSettings. No
 * mesh is deformed here. PlicoWarpBind alone has run-time logic: SetTarget changes the source and
 * raises a version, which warp() compares with the version it last prepared for to decide whether
 * its cached component still holds.
 */
#include "platform/deformer/plico_modifiers.hpp"

#include "platform/engine/scene_object.hpp"

namespace swkit {

namespace {
constexpr const char* kCategory = "Deformers";
}  // namespace

// ---- Twist, Taper, Skew, Stretch, Squeeze, RadialSkew -------------------------------------------

void PlicoTwist::describe(Describe<PlicoTwist>& d) {
  d.category(kCategory).description("Twists the mesh about an axis.");
  // The common fields come before the type's own, as describeModifier asks; every describe below
  // keeps this order.
  describeModifier(d);
  describeSettings(d);
}

void PlicoTaper::describe(Describe<PlicoTaper>& d) {
  d.category(kCategory).description("Tapers the mesh along an axis.");
  describeModifier(d);
  describeSettings(d);
}

void PlicoSkew::describe(Describe<PlicoSkew>& d) {
  d.category(kCategory).description("Skews the mesh along an axis.");
  describeModifier(d);
  describeSettings(d);
}

void PlicoStretch::describe(Describe<PlicoStretch>& d) {
  d.category(kCategory).description("Stretches the mesh along an axis, squashing the others.");
  describeModifier(d);
  d.field("amount", &PlicoStretch::amount).tooltip("Amount");
  d.field("amplify", &PlicoStretch::amplify).tooltip("Amplify");
  d.field("useheightaxis", &PlicoStretch::useheightaxis).tooltip("Use the height axis");
  d.field("axis", &PlicoStretch::axis).tooltip("Axis the effect works along");
  d.field("axis1", &PlicoStretch::axis1).tooltip("Second axis");
  // The type is named explicitly because it cannot be deduced from d. The call adds doRegion, from
  // and to, in that order, after the stretch's own fields.
  describeRegion<PlicoStretch>(d);
}

void PlicoSqueeze::describe(Describe<PlicoSqueeze>& d) {
  d.category(kCategory).description("Squeezes the mesh along an axis and radially.");
  describeModifier(d);
  describeSettings(d);
}

void PlicoRadialSkew::describe(Describe<PlicoRadialSkew>& d) {
  d.category(kCategory).description("Skews the mesh radially about an axis.");
  describeModifier(d);
  // No region is declared for this type, in contrast to PlicoStretch.
  d.field("angle", &PlicoRadialSkew::angle).tooltip("Angle");
  d.field("axis", &PlicoRadialSkew::axis).tooltip("Axis the effect works along");
  d.field("eaxis", &PlicoRadialSkew::eaxis).tooltip("Effective axis");
  d.field("biaxial", &PlicoRadialSkew::biaxial).tooltip("Skew on two axes");
}

// ---- Cylindrify, Spherify, Bubble, Bulge, Globe, Hump, Melt, Crumple, Push ----------------------

void PlicoCylindrify::describe(Describe<PlicoCylindrify>& d) {
  d.category(kCategory).description("Pulls the mesh towards a cylinder.");
  describeModifier(d);
  // Field names match the members letter for letter, and the types differ: Percent and Decay here,
  // percent and FallOff in PlicoSpherify. Changing the case of a string makes it a different field
  // name.
  d.field("Percent", &PlicoCylindrify::Percent).tooltip("Percentage of the effect");
  d.field("Decay", &PlicoCylindrify::Decay).tooltip("Decay of the effect");
  d.field("axis", &PlicoCylindrify::axis).tooltip("Axis the effect works along");
}

void PlicoSpherify::describe(Describe<PlicoSpherify>& d) {
  d.category(kCategory).description("Pulls the mesh towards a sphere.");
  describeModifier(d);
  d.field("percent", &PlicoSpherify::percent).tooltip("Percentage of the effect");
  d.field("FallOff", &PlicoSpherify::FallOff).tooltip("Falloff of the effect");
}

void PlicoBubble::describe(Describe<PlicoBubble>& d) {
  d.category(kCategory).description("Inflates the mesh like a bubble.");
  describeModifier(d);
  describeSettings(d);
}

void PlicoBulge::describe(Describe<PlicoBulge>& d) {
  d.category(kCategory).description("Bulges the mesh per axis.");
  describeModifier(d);
  d.field("Amount", &PlicoBulge::Amount).tooltip("Bulge amount per axis");
  d.field("FallOff", &PlicoBulge::FallOff).tooltip("Falloff per axis");
  // Declared as a plain flag; nothing here copies one falloff value to the others.
  d.field("LinkFallOff", &PlicoBulge::LinkFallOff).tooltip("Link the falloff values");
}

void PlicoGlobe::describe(Describe<PlicoGlobe>& d) {
  d.category(kCategory).description("Wraps the mesh onto a globe.");
  describeModifier(d);
  describeSettings(d);
}

void PlicoHump::describe(Describe<PlicoHump>& d) {
  d.category(kCategory).description("Raises humps along an axis.");
  describeModifier(d);
  describeSettings(d);
}

void PlicoMelt::describe(Describe<PlicoMelt>& d) {
  d.category(kCategory).description("Melts the mesh down an axis.");
  describeModifier(d);
  describeSettings(d);
}

void PlicoCrumple::describe(Describe<PlicoCrumple>& d) {
  d.category(kCategory).description("Crumples the mesh.");
  describeModifier(d);
  d.field("scale", &PlicoCrumple::scale).tooltip("Scale");
  d.field("speed", &PlicoCrumple::speed).tooltip("Animation speed");
  d.field("phase", &PlicoCrumple::phase).tooltip("Phase");
  d.field("animate", &PlicoCrumple::animate).tooltip("Animate over time");
}

void PlicoPush::describe(Describe<PlicoPush>& d) {
  d.category(kCategory).description("Pushes the vertices outwards.");
  describeModifier(d);
  d.field("amount", &PlicoPush::amount).tooltip("Push distance");
  d.field("method", &PlicoPush::method).tooltip("What the push follows");
}

// ---- Noise, VertNoise, SinusCurve, Ripple, Wave, Waving, TreeBend, PageFlip ---------------------

void PlicoNoise::describe(Describe<PlicoNoise>& d) {
  d.category(kCategory).description("Displaces the mesh by noise.");
  describeModifier(d);
  describeSettings(d);
}

void PlicoVertNoise::describe(Describe<PlicoVertNoise>& d) {
  d.category(kCategory).description("Displaces the vertices along their normals by noise.");
  describeModifier(d);
  // Most names here are capitalised but decay is not, the reverse of Decay, phase and animate in
  // PlicoRipple, so lines copied between the two need care.
  d.field("Scale", &PlicoVertNoise::Scale).tooltip("Scale");
  d.field("Freq", &PlicoVertNoise::Freq).tooltip("Frequency");
  d.field("Phase", &PlicoVertNoise::Phase).tooltip("Phase");
  d.field("decay", &PlicoVertNoise::decay).tooltip("Decay of the effect");
  d.field("Strength", &PlicoVertNoise::Strength).tooltip("Strength");
  d.field("Animate", &PlicoVertNoise::Animate).tooltip("Animate over time");
  d.field("Fractal", &PlicoVertNoise::Fractal).tooltip("Fractal noise");
  // Declared even for objects with Fractal off, since describe is static and sees no object's
  // values.
  d.field("Iterations", &PlicoVertNoise::Iterations).tooltip("Fractal iterations");
  d.field("Rough", &PlicoVertNoise::Rough).tooltip("Fractal roughness");
}

void PlicoSinusCurve::describe(Describe<PlicoSinusCurve>& d) {
  d.category(kCategory).description("Bends the mesh along a sine curve.");
  describeModifier(d);
  describeSettings(d);
}

void PlicoRipple::describe(Describe<PlicoRipple>& d) {
  d.category(kCategory).description("Ripples the mesh in rings from its centre.");
  describeModifier(d);
  d.field("amp", &PlicoRipple::amp).tooltip("Amplitude");
  d.field("amp2", &PlicoRipple::amp2).tooltip("Second amplitude");
  d.field("flex", &PlicoRipple::flex).tooltip("Flex amount");
  d.field("wave", &PlicoRipple::wave).tooltip("Wave amount");
  d.field("phase", &PlicoRipple::phase).tooltip("Phase");
  d.field("Decay", &PlicoRipple::Decay).tooltip("Decay of the effect");
  d.field("animate", &PlicoRipple::animate).tooltip("Animate over time");
  d.field("Speed", &PlicoRipple::Speed).tooltip("Animation speed");
}

void PlicoWave::describe(Describe<PlicoWave>& d) {
  d.category(kCategory).description("Runs a linear wave across the mesh.");
  describeModifier(d);
  // The same fields as PlicoRipple, except that dir replaces flex.
  d.field("amp", &PlicoWave::amp).tooltip("Amplitude");
  d.field("amp2", &PlicoWave::amp2).tooltip("Second amplitude");
  d.field("wave", &PlicoWave::wave).tooltip("Wave amount");
  d.field("phase", &PlicoWave::phase).tooltip("Phase");
  d.field("Decay", &PlicoWave::Decay).tooltip("Decay of the effect");
  d.field("dir", &PlicoWave::dir).tooltip("Direction");
  d.field("animate", &PlicoWave::animate).tooltip("Animate over time");
  d.field("Speed", &PlicoWave::Speed).tooltip("Animation speed");
}

void PlicoWaving::describe(Describe<PlicoWaving>& d) {
  d.category(kCategory).description("Waves the mesh like a flag.");
  describeModifier(d);
  // One amplitude instead of PlicoWave's two, and waveaxis instead of dir.
  d.field("amp", &PlicoWaving::amp).tooltip("Amplitude");
  d.field("wave", &PlicoWaving::wave).tooltip("Wave amount");
  d.field("phase", &PlicoWaving::phase).tooltip("Phase");
  d.field("Decay", &PlicoWaving::Decay).tooltip("Decay of the effect");
  d.field("animate", &PlicoWaving::animate).tooltip("Animate over time");
  d.field("Speed", &PlicoWaving::Speed).tooltip("Animation speed");
  d.field("waveaxis", &PlicoWaving::waveaxis).tooltip("Waving axis");
}

void PlicoTreeBend::describe(Describe<PlicoTreeBend>& d) {
  d.category(kCategory).description("Bends a tree in the wind.");
  describeModifier(d);
  d.field("fBendScale", &PlicoTreeBend::fBendScale).tooltip("Bend scale");
  // The wind is a setting of each component, so two trees can bend in different winds.
  d.field("WindDir", &PlicoTreeBend::WindDir).tooltip("Wind direction");
  d.field("WindSpeed", &PlicoTreeBend::WindSpeed).tooltip("Wind speed");
}

void PlicoPageFlip::describe(Describe<PlicoPageFlip>& d) {
  d.category(kCategory).description("Turns the mesh like a page.");
  describeModifier(d);
  d.field("turn", &PlicoPageFlip::turn).tooltip("Page turn amount");
}

// ---- WarpBind -------------------------------------------------------------------------------------

void PlicoWarpBind::SetTarget(SceneObject* obj) {
  SourceWarpObj = Ref<SceneObject>(obj);
  // Forces a new search even if obj is the object already set, for example after its warp
  // component was replaced. The search itself waits for the next warp() call, so several changes
  // in a row cost one search.
  ++bindVersion_;
}

// Returns the warp on the source object, or null when there is no source or it carries no warp.
// The last one found is reused while the version is unchanged, the warp still exists and its owner
// is still the source. The owner check catches a SourceWarpObj assigned directly, without
// SetTarget. A failed search is not cached: w stays null, so the next call searches again and can
// find a warp added later.
PlicoWarp* PlicoWarpBind::warp() {
  SceneObject* src = SourceWarpObj.get();
  PlicoWarp* w = warp_.get();
  // Prepare again after SetTarget, or when the source was changed or lost some other way.
  if (preparedVersion_ != bindVersion_ || !w || w->owner() != src) {
    // With bindVersion_ at 4 and preparedVersion_ at 3, this call searches and records 4; the next
    // finds them equal and skips the search if the warp still stands.
    preparedVersion_ = bindVersion_;
    w = src ? src->component<PlicoWarp>() : nullptr;
    warp_ = Ref<PlicoWarp>(w);
  }
  return w;
}

void PlicoWarpBind::describe(Describe<PlicoWarpBind>& d) {
  d.category(kCategory).description("Binds the mesh to the space warp on another object.");
  describeModifier(d);
  // Only the reference is declared, not the cached warp or the versions, because warp() can work
  // the cache out again from it.
  d.field("SourceWarpObj", &PlicoWarpBind::SourceWarpObj).tooltip("Object that carries the warp");
  d.field("decay", &PlicoWarpBind::decay).tooltip("Decay of the warp effect");
}

}  // namespace swkit
