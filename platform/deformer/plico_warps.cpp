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
  d.field("doRegion", &PlicoBendWarp::doRegion).tooltip("Limit the effect to a region");
  d.field("from", &PlicoBendWarp::from).tooltip("Start of the region");
  d.field("to", &PlicoBendWarp::to).tooltip("End of the region");
}

void PlicoBubbleWarp::describe(Describe<PlicoBubbleWarp>& d) {
  d.category(kCategory).description("Inflates the bound meshes like a bubble.");
  describeWarp(d);
  d.field("radius", &PlicoBubbleWarp::radius).tooltip("Radius");
  d.field("falloff", &PlicoBubbleWarp::falloff).tooltip("Falloff of the effect");
}

void PlicoCylindrifyWarp::describe(Describe<PlicoCylindrifyWarp>& d) {
  d.category(kCategory).description("Pulls the bound meshes towards a cylinder.");
  describeWarp(d);
  d.field("Percent", &PlicoCylindrifyWarp::Percent).tooltip("Percentage of the effect");
  d.field("axis", &PlicoCylindrifyWarp::axis).tooltip("Axis the effect works along");
}

void PlicoGlobeWarp::describe(Describe<PlicoGlobeWarp>& d) {
  d.category(kCategory).description("Wraps the bound meshes onto a globe.");
  describeWarp(d);
  d.field("radius", &PlicoGlobeWarp::radius).tooltip("Radius");
  d.field("linkRadii", &PlicoGlobeWarp::linkRadii).tooltip("Link the two radii");
  d.field("radius1", &PlicoGlobeWarp::radius1).tooltip("Second radius");
  d.field("dir", &PlicoGlobeWarp::dir).tooltip("Direction");
  d.field("axis", &PlicoGlobeWarp::axis).tooltip("Axis the effect works along");
  d.field("twoaxis", &PlicoGlobeWarp::twoaxis).tooltip("Use the second axis");
  d.field("dir1", &PlicoGlobeWarp::dir1).tooltip("Second direction");
  d.field("axis1", &PlicoGlobeWarp::axis1).tooltip("Second axis");
}

void PlicoHumpWarp::describe(Describe<PlicoHumpWarp>& d) {
  d.category(kCategory).description("Raises humps on the bound meshes.");
  describeWarp(d);
  d.field("amount", &PlicoHumpWarp::amount).tooltip("Hump height");
  d.field("cycles", &PlicoHumpWarp::cycles).tooltip("Number of humps");
  d.field("phase", &PlicoHumpWarp::phase).tooltip("Phase");
  d.field("animate", &PlicoHumpWarp::animate).tooltip("Animate over time");
  d.field("speed", &PlicoHumpWarp::speed).tooltip("Animation speed");
  d.field("axis", &PlicoHumpWarp::axis).tooltip("Axis the effect works along");
}

void PlicoMeltWarp::describe(Describe<PlicoMeltWarp>& d) {
  d.category(kCategory).description("Melts the bound meshes down an axis.");
  describeWarp(d);
  d.field("Amount", &PlicoMeltWarp::Amount).tooltip("Melt amount");
  d.field("Spread", &PlicoMeltWarp::Spread).tooltip("Spread");
  d.field("Solidity", &PlicoMeltWarp::Solidity).tooltip("Material solidity");
  d.field("flatness", &PlicoMeltWarp::flatness).tooltip("Flatness");
  d.field("axis", &PlicoMeltWarp::axis).tooltip("Axis the effect works along");
  d.field("FlipAxis", &PlicoMeltWarp::FlipAxis).tooltip("Flip the melt axis");
  d.field("MaterialType", &PlicoMeltWarp::MaterialType).tooltip("Material type");
}

void PlicoNoiseWarp::describe(Describe<PlicoNoiseWarp>& d) {
  d.category(kCategory).description("Displaces the bound meshes by noise.");
  describeWarp(d);
  d.field("Scale", &PlicoNoiseWarp::Scale).tooltip("Scale");
  d.field("Freq", &PlicoNoiseWarp::Freq).tooltip("Frequency");
  d.field("Phase", &PlicoNoiseWarp::Phase).tooltip("Phase");
  d.field("Fractal", &PlicoNoiseWarp::Fractal).tooltip("Fractal noise");
  d.field("Iterations", &PlicoNoiseWarp::Iterations).tooltip("Fractal iterations");
  d.field("Rough", &PlicoNoiseWarp::Rough).tooltip("Fractal roughness");
  d.field("Strength", &PlicoNoiseWarp::Strength).tooltip("Strength per axis");
  d.field("Animate", &PlicoNoiseWarp::Animate).tooltip("Animate over time");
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
  d.field("scale", &PlicoSinusCurveWarp::scale).tooltip("Scale");
  d.field("speed", &PlicoSinusCurveWarp::speed).tooltip("Animation speed");
  d.field("phase", &PlicoSinusCurveWarp::phase).tooltip("Phase");
  d.field("animate", &PlicoSinusCurveWarp::animate).tooltip("Animate over time");
}

void PlicoSkewWarp::describe(Describe<PlicoSkewWarp>& d) {
  d.category(kCategory).description("Skews the bound meshes along an axis.");
  describeWarp(d);
  d.field("amount", &PlicoSkewWarp::amount).tooltip("Amount");
  d.field("dir", &PlicoSkewWarp::dir).tooltip("Direction");
  d.field("axis", &PlicoSkewWarp::axis).tooltip("Axis the effect works along");
  d.field("doRegion", &PlicoSkewWarp::doRegion).tooltip("Limit the effect to a region");
  d.field("from", &PlicoSkewWarp::from).tooltip("Start of the region");
  d.field("to", &PlicoSkewWarp::to).tooltip("End of the region");
}

void PlicoSqueezeWarp::describe(Describe<PlicoSqueezeWarp>& d) {
  d.category(kCategory).description("Squeezes the bound meshes along an axis and radially.");
  describeWarp(d);
  d.field("axis", &PlicoSqueezeWarp::axis).tooltip("Axis the effect works along");
  d.field("amount", &PlicoSqueezeWarp::amount).tooltip("Amount");
  d.field("crv", &PlicoSqueezeWarp::crv).tooltip("Squeeze curve");
  d.field("radialamount", &PlicoSqueezeWarp::radialamount).tooltip("Radial amount");
  d.field("radialcrv", &PlicoSqueezeWarp::radialcrv).tooltip("Radial curve");
  d.field("doRegion", &PlicoSqueezeWarp::doRegion).tooltip("Limit the effect to a region");
  d.field("from", &PlicoSqueezeWarp::from).tooltip("Start of the region");
  d.field("to", &PlicoSqueezeWarp::to).tooltip("End of the region");
}

void PlicoStretchWarp::describe(Describe<PlicoStretchWarp>& d) {
  d.category(kCategory).description("Stretches the bound meshes along an axis.");
  describeWarp(d);
  d.field("amount", &PlicoStretchWarp::amount).tooltip("Amount");
  d.field("amplify", &PlicoStretchWarp::amplify).tooltip("Amplify");
  d.field("axis", &PlicoStretchWarp::axis).tooltip("Axis the effect works along");
  d.field("doRegion", &PlicoStretchWarp::doRegion).tooltip("Limit the effect to a region");
  d.field("from", &PlicoStretchWarp::from).tooltip("Start of the region");
  d.field("to", &PlicoStretchWarp::to).tooltip("End of the region");
}

void PlicoTaperWarp::describe(Describe<PlicoTaperWarp>& d) {
  d.category(kCategory).description("Tapers the bound meshes along an axis.");
  describeWarp(d);
  d.field("amount", &PlicoTaperWarp::amount).tooltip("Amount");
  d.field("dir", &PlicoTaperWarp::dir).tooltip("Direction");
  d.field("crv", &PlicoTaperWarp::crv).tooltip("Taper curve");
  d.field("sym", &PlicoTaperWarp::sym).tooltip("Symmetrical taper");
  d.field("axis", &PlicoTaperWarp::axis).tooltip("Axis the effect works along");
  d.field("EAxis", &PlicoTaperWarp::EAxis).tooltip("Axes the taper acts on");
  d.field("doRegion", &PlicoTaperWarp::doRegion).tooltip("Limit the effect to a region");
  d.field("from", &PlicoTaperWarp::from).tooltip("Start of the region");
  d.field("to", &PlicoTaperWarp::to).tooltip("End of the region");
}

void PlicoTwistWarp::describe(Describe<PlicoTwistWarp>& d) {
  d.category(kCategory).description("Twists the bound meshes about an axis.");
  describeWarp(d);
  d.field("angle", &PlicoTwistWarp::angle).tooltip("Twist angle");
  d.field("Bias", &PlicoTwistWarp::Bias).tooltip("Bias of the twist");
  d.field("axis", &PlicoTwistWarp::axis).tooltip("Axis the effect works along");
  d.field("doRegion", &PlicoTwistWarp::doRegion).tooltip("Limit the effect to a region");
  d.field("from", &PlicoTwistWarp::from).tooltip("Start of the region");
  d.field("to", &PlicoTwistWarp::to).tooltip("End of the region");
}

void PlicoWaveWarp::describe(Describe<PlicoWaveWarp>& d) {
  d.category(kCategory).description("Runs a linear wave across the bound meshes.");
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
  describeWarp(d);
  d.field("amount", &PlicoZStretchWarp::amount).tooltip("Amount");
  d.field("amplify", &PlicoZStretchWarp::amplify).tooltip("Amplify");
  d.field("axis", &PlicoZStretchWarp::axis).tooltip("Axis the effect works along");
  d.field("doRegion", &PlicoZStretchWarp::doRegion).tooltip("Limit the effect to a region");
  d.field("from", &PlicoZStretchWarp::from).tooltip("Start of the region");
  d.field("to", &PlicoZStretchWarp::to).tooltip("End of the region");
}

}  // namespace swkit
