/*
 * Registers the fields of the space warps with the reflection builder; the warping itself is not
 * done here. Each describe sets the category and description, and describeWarp then handles the
 * warp base before any field of the concrete warp. After that the fields come by one of three
 * routes: lines written out here, describeSettings for warps built on a settings template, or
 * describeStretch for the two stretch warps. Which route applies follows from the base class in
 * the header.
 */
#include "platform/deformer/plico_warps.hpp"

namespace swkit {

namespace {
constexpr const char* kCategory = "Deformers";
}  // namespace

void PlicoBendWarp::describe(Describe<PlicoBendWarp>& d) {
  d.category(kCategory).description("Bends the bound meshes about an axis.");
  describeWarp(d);
  d.field("angle", &PlicoBendWarp::angle).tooltip("Bend angle");
  d.field("dir", &PlicoBendWarp::dir).tooltip("Bend direction");
  d.field("axis", &PlicoBendWarp::axis).tooltip("Axis to bend about");
  // The explicit argument names the class that declares doRegion, from and to, which is why these
  // three members have no field line of their own here.
  describeRegion<PlicoBendWarp>(d);
}

void PlicoBubbleWarp::describe(Describe<PlicoBubbleWarp>& d) {
  d.category(kCategory).description("Inflates the bound meshes like a bubble.");
  describeWarp(d);
  // PlicoBubbleWarp declares no settings itself; they come from PlicoBubbleSettings<PlicoWarp>. A
  // new setting belongs in that template, not in a field line here, and the same holds for the
  // other warps that call describeSettings.
  describeSettings(d);
}

void PlicoCylindrifyWarp::describe(Describe<PlicoCylindrifyWarp>& d) {
  d.category(kCategory).description("Pulls the bound meshes towards a cylinder.");
  describeWarp(d);
  // Decay gets no line here because it belongs to the warp base; the same goes for the ripple,
  // wave and waving warps.
  d.field("Percent", &PlicoCylindrifyWarp::Percent).tooltip("Percentage of the effect");
  d.field("axis", &PlicoCylindrifyWarp::axis).tooltip("Axis the effect works along");
}

void PlicoGlobeWarp::describe(Describe<PlicoGlobeWarp>& d) {
  d.category(kCategory).description("Wraps the bound meshes onto a globe.");
  describeWarp(d);
  describeSettings(d);
}

void PlicoHumpWarp::describe(Describe<PlicoHumpWarp>& d) {
  d.category(kCategory).description("Raises humps on the bound meshes.");
  describeWarp(d);
  describeSettings(d);
}

void PlicoMeltWarp::describe(Describe<PlicoMeltWarp>& d) {
  d.category(kCategory).description("Melts the bound meshes down an axis.");
  describeWarp(d);
  describeSettings(d);
}

void PlicoNoiseWarp::describe(Describe<PlicoNoiseWarp>& d) {
  d.category(kCategory).description("Displaces the bound meshes by noise.");
  describeWarp(d);
  describeSettings(d);
}

void PlicoRippleWarp::describe(Describe<PlicoRippleWarp>& d) {
  d.category(kCategory).description("Ripples the bound meshes in rings.");
  describeWarp(d);
  d.field("amp", &PlicoRippleWarp::amp).tooltip("Amplitude");
  d.field("amp2", &PlicoRippleWarp::amp2).tooltip("Second amplitude");
  d.field("flex", &PlicoRippleWarp::flex).tooltip("Flex amount");
  d.field("wave", &PlicoRippleWarp::wave).tooltip("Wave amount");
  d.field("phase", &PlicoRippleWarp::phase).tooltip("Phase");
  d.field("animate", &PlicoRippleWarp::animate).tooltip("Animate over time");
  d.field("Speed", &PlicoRippleWarp::Speed).tooltip("Animation speed");
}

void PlicoSinusCurveWarp::describe(Describe<PlicoSinusCurveWarp>& d) {
  d.category(kCategory).description("Bends the bound meshes along a sine curve.");
  describeWarp(d);
  describeSettings(d);
}

void PlicoSkewWarp::describe(Describe<PlicoSkewWarp>& d) {
  d.category(kCategory).description("Skews the bound meshes along an axis.");
  describeWarp(d);
  describeSettings(d);
}

void PlicoSqueezeWarp::describe(Describe<PlicoSqueezeWarp>& d) {
  d.category(kCategory).description("Squeezes the bound meshes along an axis and radially.");
  describeWarp(d);
  describeSettings(d);
}

// Defined ahead of its two callers and only in this source file, so a stretch warp described in
// another source could not link against it. T is the concrete warp, while the members are named
// through the base that declares them.
template <class T>
void PlicoStretchWarpBase::describeStretch(Describe<T>& d) {
  describeWarp(d);
  d.field("amount", &PlicoStretchWarpBase::amount).tooltip("Amount");
  d.field("amplify", &PlicoStretchWarpBase::amplify).tooltip("Amplify");
  d.field("axis", &PlicoStretchWarpBase::axis).tooltip("Axis the effect works along");
  // The region members are declared in PlicoStretchWarpBase, so the base is named here rather than
  // T.
  describeRegion<PlicoStretchWarpBase>(d);
}

void PlicoStretchWarp::describe(Describe<PlicoStretchWarp>& d) {
  d.category(kCategory).description("Stretches the bound meshes along an axis.");
  describeStretch(d);
}

void PlicoTaperWarp::describe(Describe<PlicoTaperWarp>& d) {
  d.category(kCategory).description("Tapers the bound meshes along an axis.");
  describeWarp(d);
  describeSettings(d);
}

void PlicoTwistWarp::describe(Describe<PlicoTwistWarp>& d) {
  d.category(kCategory).description("Twists the bound meshes about an axis.");
  describeWarp(d);
  describeSettings(d);
}

void PlicoWaveWarp::describe(Describe<PlicoWaveWarp>& d) {
  d.category(kCategory).description("Runs a linear wave across the bound meshes.");
  // Differs from the ripple warp's list only in having no flex.
  describeWarp(d);
  d.field("amp", &PlicoWaveWarp::amp).tooltip("Amplitude");
  d.field("amp2", &PlicoWaveWarp::amp2).tooltip("Second amplitude");
  d.field("wave", &PlicoWaveWarp::wave).tooltip("Wave amount");
  d.field("phase", &PlicoWaveWarp::phase).tooltip("Phase");
  d.field("animate", &PlicoWaveWarp::animate).tooltip("Animate over time");
  d.field("Speed", &PlicoWaveWarp::Speed).tooltip("Animation speed");
}

void PlicoWavingWarp::describe(Describe<PlicoWavingWarp>& d) {
  d.category(kCategory).description("Waves the bound meshes like a flag.");
  describeWarp(d);
  d.field("amp", &PlicoWavingWarp::amp).tooltip("Amplitude");
  d.field("wave", &PlicoWavingWarp::wave).tooltip("Wave amount");
  d.field("phase", &PlicoWavingWarp::phase).tooltip("Phase");
  d.field("animate", &PlicoWavingWarp::animate).tooltip("Animate over time");
  d.field("Speed", &PlicoWavingWarp::Speed).tooltip("Animation speed");
  d.field("waveaxis", &PlicoWavingWarp::waveaxis).tooltip("Waving axis");
}

void PlicoZStretchWarp::describe(Describe<PlicoZStretchWarp>& d) {
  d.category(kCategory).description("Stretches the bound meshes along an axis, keeping their volume.");
  // Registers the same fields as PlicoStretchWarp, so keeping the volume is a matter of the
  // component type and not of a setting.
  describeStretch(d);
}

}  // namespace swkit
