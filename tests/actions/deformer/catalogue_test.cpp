// Every deformer member of the catalogue, driven from one table: what each parameter writes, the
// reset defaults, the error and cache-warning texts, and the declarations the listing shows.

#include <iostream>
#include <sstream>

#include <CLI/CLI.hpp>

#include "actions/deformer/modifiers.hpp"
#include "actions/deformer/path_surface.hpp"
#include "actions/deformer/warps.hpp"
#include "platform/deformer/plico_modifier.hpp"
#include "player/core/player.hpp"
#include "tests/actions/deformer/deformer_test_support.hpp"

namespace swkit::test {
namespace {

/// Which common fields a member has after its own parameters.
enum Shape { Modifier, Warp, NoPlacement, EveryFrameFirst };

/// One member: kind (class name after "PlicoAction"), deformer class, shape, description, the
/// error on a target without the deformer when it is not "Missing <deformer>!", and its rows in
/// declaration order: "param" writes the field of that name, "param:Field" writes Field,
/// "param:" writes nothing.
struct Member {
  // Used by table entries whose fifth item is the braced row list. It leaves error null, so
  // errorText() derives the message from the deformer class.
  Member(const char* k, const char* d, Shape s, const char* desc, std::vector<const char*> r)
      : kind(k), deformer(d), shape(s), description(desc), rows(std::move(r)) {}
  // Used when a string stands before the row list. It is needed where the message names something
  // other than the deformer class: Attractor looks for PlicoAttractorShape but reports "Missing
  // PlicoAttractor!".
  Member(const char* k, const char* d, Shape s, const char* desc, const char* err, std::vector<const char*> r)
      : kind(k), deformer(d), shape(s), description(desc), error(err), rows(std::move(r)) {}
  std::string action() const { return std::string("PlicoAction") + kind; }
  // Without an override the text is built from the class name, so Twist gives "Missing
  // PlicoTwist!".
  std::string errorText() const { return error ? error : "Missing " + std::string(deformer) + "!"; }

  // Serves as more than a label: it is appended to "PlicoAction" for the action type, to "M_" for
  // the scene object, and is the prefix of keys such as "Melt.mattype" in resetValue(). Renaming a
  // kind means updating those keys too.
  const char* kind;
  const char* deformer;
  // Selects the common fields, the position of everyFrame, the preset placement or warp values,
  // and the category expected in the listing.
  Shape shape;
  // Compared verbatim with the listing, so texts such as "Change RadialRadialSkew Modifier
  // Values." must match the registered description letter for letter.
  const char* description;
  const char* error = nullptr;
  // The order matters three times: it is compared with the listed declarations, it numbers the
  // distinct test values, and it decides which write wins when a row and a common parameter share
  // a field.
  std::vector<const char*> rows;
};

const std::vector<Member>& members() {
  // Built on first use and kept for the whole run, so the tests can hold references to entries. A
  // new row is picked up by each test that loops over the table, but the family count in the
  // listing test has to be raised by hand.
  static const std::vector<Member> all = {
      {"Twist",
       "PlicoTwist",
       Modifier,
       "Change Twist Modifier Values.",
       {"angle", "bias:Bias", "axis", "doRegion", "from", "to"}},
      {"Taper",
       "PlicoTaper",
       Modifier,
       "Change Taper Modifier Values.",
       {"amount", "dir", "crv", "sym", "axis", "effectaxis:EAxis", "doRegion", "from", "to"}},
      {"Skew",
       "PlicoSkew",
       Modifier,
       "Change Skew Modifier Values.",
       {"amount", "dir", "axis", "doRegion", "from", "to"}},
      {"Stretch",
       "PlicoStretch",
       Modifier,
       "Change Stretch Modifier Values.",
       {"amount", "amplify", "useheightaxis", "axis", "axis1", "doRegion", "from", "to"}},
      {"Squeeze",
       "PlicoSqueeze",
       Modifier,
       "Change Squeeze Modifier Values.",
       {"axis", "amount", "crv", "radialamount", "radialcrv", "doRegion", "from", "to"}},
      {"RadialSkew",
       "PlicoRadialSkew",
       Modifier,
       "Change RadialRadialSkew Modifier Values.",
       {"angle", "axis", "eaxis", "biaxial"}},
      {"Cylindrify",
       "PlicoCylindrify",
       Modifier,
       "Change Cylindrify Modifier Values.",
       {"percent:Percent", "decay:Decay", "axis"}},
      {"Spherify",
       "PlicoSpherify",
       Modifier,
       "Change Spherify Modifier Values.",
       {"percent", "falloff:FallOff"}},
      {"Bubble", "PlicoBubble", Modifier, "Change Bubble Modifier Values.", {"radius", "falloff"}},
      {"Bulge",
       "PlicoBulge",
       Modifier,
       "Change Bulge Modifier Values.",
       {"amount:Amount", "falloff:FallOff", "linkfalloff:LinkFallOff"}},
      {"Globe",
       "PlicoGlobe",
       Modifier,
       "Change Globe Modifier Values.",
       {"radius", "linkradii:linkRadii", "radius1", "dir", "axis", "twoaxis", "dir1", "axis1"}},
      {"Hump",
       "PlicoHump",
       Modifier,
       "Change Hump Modifier Values.",
       {"amount", "cycles", "phase", "animate", "speed", "axis"}},
      {"Melt",
       "PlicoMelt",
       Modifier,
       "Change Melt Modifier Values.",
       {"amount:Amount", "spread:Spread", "solidity:Solidity", "flatness", "axis", "flipaxis:FlipAxis",
        "mattype:MaterialType"}},
      {"Crumple",
       "PlicoCrumple",
       Modifier,
       "Change Crumple Modifier Values.",
       {"scale", "speed", "phase", "animate"}},
      {"Push", "PlicoPush", Modifier, "Change Push Modifier Values.", {"amount", "method"}},
      {"Noise",
       "PlicoNoise",
       Modifier,
       "Change Noise Modifier Values.",
       {"scale:Scale", "freq:Freq", "phase:Phase", "fractal:Fractal", "iterations:Iterations", "rough:Rough",
        "strength:Strength", "animate:Animate"}},
      {"VertNoise",
       "PlicoVertNoise",
       Modifier,
       "Change VertNoise Modifier Values.",
       {"scale:Scale", "freq:Freq", "phase:Phase", "decay", "strength:Strength", "animate:Animate",
        "fractal:Fractal", "iterations:Iterations", "rough:Rough"}},
      {"SinusCurve",
       "PlicoSinusCurve",
       Modifier,
       "Change SinusCurve Modifier Values.",
       {"scale", "speed", "phase", "animate"}},
      {"Ripple",
       "PlicoRipple",
       Modifier,
       "Change Ripple Modifier Values.",
       {"amp", "amp2", "flex", "wave", "phase", "decay:Decay", "animate", "speed:Speed"}},
      {"Wave",
       "PlicoWave",
       Modifier,
       "Change Wave Modifier Values.",
       {"amp", "amp2", "wave", "phase", "decay:Decay", "dir", "animate", "speed:Speed"}},
      {"Waving",
       "PlicoWaving",
       Modifier,
       "Change Waving Modifier Values.",
       {"amp", "wave", "phase", "decay:Decay", "animate", "speed:Speed", "waveaxis"}},
      {"TreeBend",
       "PlicoTreeBend",
       Modifier,
       "Change TreeBend Modifier Values.",
       {"bendscale:fBendScale", "winddir:WindDir", "windspeed:WindSpeed"}},
      {"PageFlip", "PlicoPageFlip", Modifier, "Change PageFlip Modifier Values.", {"turn"}},
      {"BendWarp",
       "PlicoBendWarp",
       Warp,
       "Change Bend Warp Values.",
       {"angle", "direction:dir", "axis", "doRegion", "from", "to"}},
      {"BubbleWarp", "PlicoBubbleWarp", Warp, "Change Bubble Warp Values.", {"radius", "falloff"}},
      {"CylindrifyWarp",
       "PlicoCylindrifyWarp",
       Warp,
       "Change Cylindrify Warp Values.",
       {"percent:Percent", "decay:Decay", "axis"}},
      {"GlobeWarp",
       "PlicoGlobeWarp",
       Warp,
       "Change Globe Warp Values.",
       {"radius", "linkradii:linkRadii", "radius1", "dir", "axis", "twoaxis", "dir1", "axis1"}},
      {"HumpWarp",
       "PlicoHumpWarp",
       Warp,
       "Change Hump Warp Values.",
       {"amount", "cycles", "phase", "animate", "speed", "axis"}},
      {"MeltWarp",
       "PlicoMeltWarp",
       Warp,
       "Change Melt Warp Values.",
       {"amount:Amount", "spread:Spread", "solidity:Solidity", "flatness", "axis", "flipaxis:FlipAxis",
        "mattype:MaterialType"}},
      {"NoiseWarp",
       "PlicoNoiseWarp",
       Warp,
       "Change Noise Warp Values.",
       {"scale:Scale", "freq:Freq", "phase:Phase", "fractal:Fractal", "iterations:Iterations", "rough:Rough",
        "strength:Strength", "animate:Animate"}},
      {"RippleWarp",
       "PlicoRippleWarp",
       Warp,
       "Change Ripple Warp Values.",
       {"amp", "amp2", "flex", "wave", "phase", "decay:Decay", "animate", "speed:Speed"}},
      {"SinusCurveWarp",
       "PlicoSinusCurveWarp",
       Warp,
       "Change SinusCurve Warp Values.",
       {"scale", "speed", "phase", "animate"}},
      {"SkewWarp",
       "PlicoSkewWarp",
       Warp,
       "Change Skew Warp Values.",
       {"amount", "dir", "axis", "doRegion", "from", "to"}},
      {"SqueezeWarp",
       "PlicoSqueezeWarp",
       Warp,
       "Change Squeeze Warp Values.",
       {"axis", "amount", "crv", "radialamount", "radialcrv", "doRegion", "from", "to"}},
      {"StretchWarp",
       "PlicoStretchWarp",
       Warp,
       "Change Stretch Warp Values.",
       {"amount", "amplify", "axis", "doRegion", "from", "to"}},
      {"TaperWarp",
       "PlicoTaperWarp",
       Warp,
       "Change Taper Warp Values.",
       {"amount", "dir", "crv", "sym", "axis", "effectaxis:EAxis", "doRegion", "from", "to"}},
      {"TwistWarp",
       "PlicoTwistWarp",
       Warp,
       "Change Twist Warp Values.",
       {"angle", "bias:Bias", "axis", "doRegion", "from", "to"}},
      {"WaveWarp",
       "PlicoWaveWarp",
       Warp,
       "Change Wave Warp Values.",
       {"amp", "amp2", "wave", "phase", "decay:Decay", "dir:", "animate", "speed:Speed"}},
      {"WavingWarp",
       "PlicoWavingWarp",
       Warp,
       "Change Waving Warp Values.",
       {"amp", "wave", "phase", "decay:Decay", "animate", "speed:Speed", "waveaxis"}},
      {"ZStretchWarp",
       "PlicoZStretchWarp",
       Warp,
       "Change ZStretch Warp Values.",
       {"amount", "amplify", "axis", "doRegion", "from", "to"}},
      {"WarpBind",
       "PlicoWarpBind",
       Modifier,
       "Change WarpBind Modifier Values.",
       {"target:SourceWarpObj", "decay"}},
      {"Attractor",
       "PlicoAttractorShape",
       Modifier,
       "Change Attractor Modifier Values.",
       "Missing PlicoAttractor!",
       {"shape", "curve", "itercount", "distance", "force", "rotate", "slide"}},
      {"Conform",
       "PlicoConformMod",
       NoPlacement,
       "Change Conform Modifier Values.",
       "Missing PlicoConform!",
       {"target", "amount:conformAmount", "raystart:raystartoff", "raydist", "offset", "axis"}},
      {"CurveDeform",
       "PlicoCurveDeform",
       Modifier,
       "Change CurveDeform Modifier Values.",
       {"axis", "defcurve:defCurve", "maxdeviation:MaxDeviation", "usepos:UsePos", "pos:Pos"}},
      {"Displace",
       "PlicoDisplace",
       Modifier,
       "Change Displace Modifier Values.",
       {"map", "amount", "off:offset", "vertical", "scale", "channel", "centlum:CentLum", "centval:CentVal",
        "decay:Decay"}},
      {"DisplaceLimits",
       "PlicoDisplaceLimits",
       Modifier,
       "Change Displace Modifier Values.",
       {"map", "amount", "off:offset", "vertical", "scale", "channel", "centlum:CentLum", "centval:CentVal",
        "decay:Decay", "origin", "size"}},
      {"PathDeform",
       "PlicoPathDeform",
       Modifier,
       "Change PathDeform Modifier Values.",
       {"percent", "stretch", "twist", "rotate", "axis", "flip", "path", "curve", "animate", "speed"}},
      {"WorldPathDeform",
       "PlicoWorldPathDeform",
       Modifier,
       "Change WorldWorldPathDeform Modifier Values.",
       {"percent", "stretch", "twist", "rotate", "axis", "flip", "path", "curve", "animate", "speed"}},
      {"PointCache",
       "PlicoPointCache",
       EveryFrameFirst,
       "Change PointCache Modifier Values.",
       {"time", "maxtime", "animate:animated", "framedelay", "speed", "loopmode:LoopMode",
        "interpmethod:interpMethod", "blendmode:blendMode", "weight"}},
      {"UVAdjust",
       "PlicoUVAdjust",
       Modifier,
       "Change UVAdjust Modifier Values.",
       {"animate", "rotspeed", "spiralspeed", "speed", "spiral", "spirallim"}},
      {"UVTiles",
       "PlicoUVTiles",
       Modifier,
       "Change UVTiles Modifier Values.",
       {"frame:Frame", "tilewidth:TileWidth", "tileheight:TileHeight", "off", "scale", "animate:Animate",
        "endframe:EndFrame", "fps", "animtime:AnimTime", "flipx", "flipy", "loopmode:loopMode"}},
  };
  return all;
}

// Pairs a parameter with the deformer field it lands in. The two often differ just in case, as
// with "bias" and "Bias", and the field dump is looked up with the exact spelling.
struct Write {
  std::string param;
  std::string field;  // empty: stored, not applied
};

/// Every parameter of a member in declaration order with the field it writes, in write order
/// apart from the target (the common fields are written before the rows).
std::vector<Write> commonWrites(const Member& m) {
  // The shape alone decides this list. NoPlacement and EveryFrameFirst give the same result here
  // and differ in declarationOrder(), where the position of everyFrame changes.
  switch (m.shape) {
    case Modifier:
      // The common "offset" writes "Offset" with a capital. Displace and DisplaceLimits also have
      // a row "off:offset" that writes the lower-case field, so the two are separate writes and
      // must not be merged.
      return {{"modenabled", "ModEnabled"},
              {"offset", "Offset"},
              {"gizmoPos", "gizmoPos"},
              {"gizmoRot", "gizmoRot"},
              {"gizmoScale", "gizmoScale"}};
    case Warp:
      // "warpdecay" writes Decay, and so does the row "decay:Decay" of CylindrifyWarp, RippleWarp,
      // WaveWarp and WavingWarp. For those members the row comes later and its value is the one
      // that stays.
      return {{"modenabled", "Enabled"},
              {"warpwidth", "Width"},
              {"warpheight", "Height"},
              {"warplength", "Length"},
              {"warpdecay", "Decay"}};
    case NoPlacement:
    case EveryFrameFirst:
      // The placement fields are left out on purpose: presetDeformer() still sets them to 9 for
      // these shapes, so an unexpected write to one of them shows up as a difference.
      return {{"modenabled", "ModEnabled"}};
  }
  // Not reached for the four enumerators above; it gives the function a result on the path after
  // the switch.
  return {};
}
// Splits the row notation at the first colon. "angle" becomes {angle, angle}, "bias:Bias" becomes
// {bias, Bias}, and "dir:" becomes {dir, ""}, because substr() at the end of a string is valid and
// returns an empty one.
std::vector<Write> rowWrites(const Member& m) {
  std::vector<Write> out;
  for (std::string r : m.rows) {
    auto colon = r.find(':');
    if (colon == std::string::npos)
      out.push_back({r, r});
    else
      out.push_back({r.substr(0, colon), r.substr(colon + 1)});
  }
  return out;
}
// Gives the order in which the listing must show the parameters, which is not the write order:
// here the rows come before the common fields. BubbleWarp yields targetObject, radius, falloff,
// modenabled, warpwidth, warpheight, warplength, warpdecay, everyFrame.
std::vector<std::string> declarationOrder(const Member& m) {
  std::vector<std::string> names{"targetObject"};
  for (const Write& w : rowWrites(m)) names.push_back(w.param);
  // PointCache has this shape: its everyFrame stands between weight and modenabled instead of at
  // the end. The two conditions are complementary, so the name is added exactly once.
  if (m.shape == EveryFrameFirst) names.push_back("everyFrame");
  for (const Write& w : commonWrites(m)) names.push_back(w.param);
  if (m.shape != EveryFrameFirst) names.push_back("everyFrame");
  return names;
}

// The name must be registered in the built-in catalogue, since the result is a reference and has
// no way to express a missing type.
const TypeInfo& typeOf(const std::string& name) {
  const TypeInfo* t = builtinCatalog().find(name);
  EXPECT_NE(t, nullptr) << name;
  return *t;
}
// Takes the kind from the catalogue rather than from the table, so the test values follow the
// declared type. An unknown parameter records a failure and returns an empty string, which then
// makes the enumeration lookups throw.
std::string kindOf(const Member& m, const std::string& param) {
  const FieldDesc* f = typeOf(m.action()).field(param);
  EXPECT_NE(f, nullptr) << m.action() << "." << param;
  return f ? f->kind : std::string();
}

/// A non-default member of each enumeration.
Json otherEnumValue(const std::string& kind) {
  static const std::map<std::string, Json> v = {
      {"PlicoAxis", "Z"},           {"PlicoEffectAxis", "XY"},         {"PlicoMeltMat", "Glass"},
      {"PlicoNormType", "Average"}, {"PlicoChannel", "Alpha"},         {"PlicoRepeatMode", "PingPong"},
      {"PlicoInterpMethod", "Bez"}, {"PlicoBlendAnimMode", "Additive"}};
  // at() throws std::out_of_range for a kind that is not in the map. A parameter of a new
  // enumeration therefore needs an entry here and in firstEnumValue() before the test can run.
  return v.at(kind);
}
// Supplies the reset default for enumeration parameters. Members that start from another value are
// listed in resetValue() and do not get here, such as Melt.mattype with "Plastic" instead of
// "Ice".
Json firstEnumValue(const std::string& kind) {
  static const std::map<std::string, Json> v = {{"PlicoAxis", "X"},
                                                {"PlicoEffectAxis", "X"},
                                                {"PlicoMeltMat", "Ice"},
                                                {"PlicoNormType", "Normals"},
                                                {"PlicoChannel", "Red"},
                                                {"PlicoRepeatMode", "Loop"},
                                                {"PlicoInterpMethod", "None"},
                                                {"PlicoBlendAnimMode", "Replace"}};
  return v.at(kind);
}

/// A value distinct from every default and from the member's other parameters (k counts them).
/// The deformer dump shows a written field exactly as given here.
Json distinctValue(const std::string& kind, int k) {
  // Halves and quarters are exact in binary floating point, so a value survives storage and
  // dumping without rounding. For k = 3 a FloatVar gets 3.5, an IntVar 4, a Vector2Var [3.5, 3.75]
  // and a Vector3Var [3.5, 3.75, 4.25]. The fractions .5, .75 and .25 keep vector components from
  // coinciding with those of a neighbouring parameter.
  double x = k + 0.5;
  if (kind == "FloatVar") return x;
  // One is added so that the smallest value is 2, because k starts at 1 in the test.
  if (kind == "IntVar") return k + 1;
  if (kind == "BoolVar") return true;
  // The plain bool has to be tested before the fallback at the end, and it needs the opposite
  // value of BoolVar: false is what differs from a deformer that starts enabled.
  if (kind == "bool") return false;  // modenabled: the deformers start enabled
  if (kind == "Vector2Var") return Json::array({x, x + 0.25});
  if (kind == "Vector3Var") return Json::array({x, x + 0.25, x + 0.75});
  // Both kinds are given by object name. "Other" is created by the test with a PlicoShape on it,
  // so the same name resolves as an object and as a shape.
  if (kind == "SceneObjectVar" || kind == "PlicoShape") return "Other";
  if (kind == "Texture2D") return Json{{"name", "map"}, {"width", 2}, {"height", 3}};
  if (kind == "AnimationCurve")
    return Json::array({Json::array({0.0, 1.0, 0.0, 0.0}), Json::array({1.0, 2.0, 0.5, 0.25})});
  return otherEnumValue(kind);
}

/// What a freshly reset member writes for a parameter.
Json resetValue(const Member& m, const std::string& param, const std::string& kind) {
  // Exceptions to the defaults by kind. A key with a member prefix applies to that member, a bare
  // key to any member with such a parameter.
  static const std::map<std::string, Json> constants = {
      {"gizmoScale", Json::array({1, 1, 1})},  {"Melt.mattype", "Plastic"},
      {"MeltWarp.mattype", "Plastic"},         {"PointCache.interpmethod", "Linear"},
      {"Displace.scale", Json::array({1, 1})}, {"DisplaceLimits.scale", Json::array({1, 1})}};
  // The prefixed key is tried first, then the bare one, then the kind. Twist with gizmoScale
  // misses "Twist.gizmoScale" and finds "gizmoScale", giving [1, 1, 1]. The scale of UVTiles
  // matches neither and gets the zero value of its kind, while the scale of Displace is [1, 1].
  if (auto it = constants.find(std::string(m.kind) + "." + param); it != constants.end()) return it->second;
  if (auto it = constants.find(param); it != constants.end()) return it->second;
  if (kind == "FloatVar" || kind == "IntVar") return 0;
  if (kind == "BoolVar") return false;
  if (kind == "bool") return true;  // modenabled
  if (kind == "Vector2Var") return Json::array({0, 0});
  if (kind == "Vector3Var") return Json::array({0, 0, 0});
  // A reset reference is written as null, so the object or texture assigned by the first state
  // must be cleared, not kept.
  if (kind == "SceneObjectVar" || kind == "PlicoShape" || kind == "Texture2D") return nullptr;
  if (kind == "AnimationCurve") return Json::array();
  return firstEnumValue(kind);
}

// One object per member keeps the actions from touching each other's deformers, and the prefix
// keeps the names apart from "Other" and "Brain".
std::string objectFor(const Member& m) { return std::string("M_") + m.kind; }

/// A deformer as the scene first holds it: enabled, placement and warp fields at 9, so a write of
/// zero shows and a field that must stay untouched can be checked.
Json presetDeformer(const Member& m) {
  // The enabled flag is not preset, so the deformer's own initial value is what the first dump
  // shows.
  Json c{{"type", m.deformer}};
  if (m.shape == Warp) {
    for (const char* f : {"Width", "Height", "Length", "Decay"}) c[f] = 9;
  } else {
    // Applies to every shape but Warp, including NoPlacement and EveryFrameFirst, whose actions do
    // not write these fields and must leave them at 9.
    for (const char* f : {"Offset", "gizmoPos", "gizmoRot", "gizmoScale"}) c[f] = Json::array({9, 9, 9});
  }
  return c;
}

// Returns the live component in the scene, so calling it again after a step shows the current
// state. The object must have been created under objectFor().
Component& deformerOf(DeformerScene& s, const Member& m) {
  Component* c = s.object(objectFor(m)).componentOfType(m.deformer);
  EXPECT_NE(c, nullptr) << m.deformer;
  return *c;
}

/// The expected dump: `before` with every write of the member applied in write order.
Json applyWrites(Json before, const Member& m, const std::function<Json(const std::string& param)>& value) {
  // Common writes go first and rows second, so a later write replaces an earlier one on the same
  // field. For CylindrifyWarp decay is parameter 2 and warpdecay parameter 8; as FloatVar they
  // carry 2.5 and 8.5, and Decay must end at 2.5.
  for (const auto& list : {commonWrites(m), rowWrites(m)})
    for (const Write& w : list)
      if (!w.field.empty()) {
        // Checked ahead of the assignment so that a misspelt field in the table is reported by
        // name and not just as a difference between two whole dumps.
        EXPECT_TRUE(before.contains(w.field)) << m.deformer << " has no field " << w.field;
        before[w.field] = value(w.param);
      }
  return before;
}

// ---- writes and reset defaults of every member -------------------------------------------------------

TEST(DeformerCatalogue, EveryParameterLandsInItsFieldAndResetWritesTheDefaults) {
  // Two states share one set of objects: the first writes a distinct value to each parameter, the
  // second writes the defaults over them. Whole dumps are compared, so a value in the wrong field
  // and a write to an unlisted field both fail.
  Json objects = Json::array({object("Other", Json::array({{{"type", "PlicoShape"}}}))});
  Json distinct = Json::array(), fresh = Json::array();
  std::map<std::string, Json> given;  // action -> its parameters
  for (const Member& m : members()) {
    objects.push_back(object(objectFor(m), Json::array({presetDeformer(m)})));
    Json a{{"type", m.action()}, {"targetObject", objectFor(m)}};
    int k = 0;
    // everyFrame is left out so that the actions run once and can be checked as finished. The
    // counter rises before use, so the first parameter gets k = 1.
    for (const std::string& p : declarationOrder(m))
      if (p != "targetObject" && p != "everyFrame") a[p] = distinctValue(kindOf(m, p), ++k);
    given[m.action()] = a;
    distinct.push_back(a);
    // With just the type and target given, every other parameter keeps the value that the action's
    // reset gave it, which is what the second state is meant to show.
    fresh.push_back({{"type", m.action()}, {"targetObject", objectFor(m)}});
  }
  Json states =
      Json::array({{{"name", "Distinct"}, {"actions", distinct}, {"transitions", {{"NEXT", "Reset"}}}},
                   {{"name", "Reset"}, {"actions", fresh}}});
  objects.push_back(object("Brain", Json::array({machine(Json::object(), states)})));
  DeformerScene s(Json{{"objects", objects}});

  std::map<std::string, Json> before;
  // Taken before the first step, so it holds the presets plus the deformer's own initial values.
  // Fields the action does not write are expected to stay equal to this.
  for (const Member& m : members()) before[m.kind] = s.fields(deformerOf(s, m));

  s.step();
  for (const Member& m : members()) {
    SCOPED_TRACE(m.action());
    const Json& a = given[m.action()];
    Json expected = applyWrites(before[m.kind], m, [&](const std::string& p) { return a[p]; });
    EXPECT_EQ(s.fields(deformerOf(s, m)), expected);
  }
  for (StateAction* a : s.machine().activeState()->actions) EXPECT_TRUE(a->finished());

  // The second comparison starts from the state left by the first. A default that is not written
  // leaves the distinct value in place and fails, and fields without a write must still be
  // unchanged.
  Json afterDistinct = Json::object();
  for (const Member& m : members()) afterDistinct[m.kind] = s.fields(deformerOf(s, m));
  s.machine().sendEvent("NEXT");
  s.step();
  for (const Member& m : members()) {
    SCOPED_TRACE(m.action() + " reset");
    Json expected = applyWrites(afterDistinct[m.kind], m,
                                [&](const std::string& p) { return resetValue(m, p, kindOf(m, p)); });
    EXPECT_EQ(s.fields(deformerOf(s, m)), expected);
  }
  // The message is evaluated only if the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(s.lines.empty()) << s.lines.front().text;
}

// ---- errors ---------------------------------------------------------------------------------------------

/// 51 every-frame members in one state, aimed at `target`.
Json everyMemberScene(Json target, Json objects, Json variables = Json::object()) {
  // The target is passed as JSON and can be an object name or a variable reference such as {"var":
  // "target"}; in the second case the variable must be declared in `variables`. everyFrame keeps
  // the actions running, so repeated steps reveal repeated log lines.
  Json actions = Json::array();
  for (const Member& m : members())
    actions.push_back({{"type", m.action()}, {"targetObject", target}, {"everyFrame", true}});
  objects.push_back(object(
      "Brain",
      Json::array({machine(std::move(variables), Json::array({{{"name", "S"}, {"actions", actions}}}))})));
  return Json{{"objects", objects}};
}

// Matches the full action name, so lines of DisplaceLimits are not counted for Displace. The
// pointers lead into the machine's log and should be read before the machine steps again.
std::vector<const MachineLogEntry*> linesOf(const StateMachine& m, const std::string& action) {
  std::vector<const MachineLogEntry*> out;
  for (const MachineLogEntry& e : m.logEntries())
    if (e.action == action) out.push_back(&e);
  return out;
}

// PlicoBend suits every member as the wrong kind because Bend itself is not in the table.
TEST(DeformerCatalogue, TargetWithAnotherDeformerKindLogsTheMembersErrorOnce) {
  DeformerScene s(
      everyMemberScene("Wrong", Json::array({object("Wrong", Json::array({{{"type", "PlicoBend"}}}))})));
  // Three steps with everyFrame set: an error raised again on a later step would give more than
  // the single line expected below.
  s.step(3);
  for (const Member& m : members()) {
    SCOPED_TRACE(m.action());
    auto lines = linesOf(s.machine(), m.action());
    // A fatal assertion, because the lines after it index the first entry.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->level, LogLevel::Error);
    EXPECT_EQ(lines[0]->text, m.errorText());
  }
  // The error does not end an every-frame action; it stays unfinished after three steps.
  for (StateAction* a : s.machine().activeState()->actions) EXPECT_FALSE(a->finished());
  EXPECT_EQ(s.component<PlicoBend>("Wrong").ModEnabled, true);
}

// All deformers sit on one object, and the members find theirs by class. The target is then
// switched to an object with no components, which must give a warning and no further writes to the
// old target.
TEST(DeformerCatalogue, SwitchToObjectWithoutTheDeformerWarnsWithItsClassName) {
  Json all = Json::array();
  for (const Member& m : members()) all.push_back({{"type", m.deformer}});
  DeformerScene s(everyMemberScene({{"var", "target"}},
                                   Json::array({object("Good", all), object("Bad", Json::array())}),
                                   {{"target", {{"sceneObject", nullptr}}}}));
  // The variable is declared with a null object, so it has to be set before the first step for the
  // actions to find their deformers.
  s.set("target", Ref<SceneObject>(&s.object("Good")));
  s.step();
  // Ends the test here if a member failed to resolve on "Good", since the counts below assume an
  // empty log before the switch.
  ASSERT_TRUE(s.lines.empty());

  // Mark every deformer disabled: a write from any member would enable it again.
  for (Component* c : s.object("Good").components()) {
    // The flag is called ModEnabled on modifiers and Enabled on warps, so both base classes are
    // tried. Since modenabled resets to true, a single further write would be visible.
    if (auto* mod = dynamic_cast<PlicoModifier*>(c)) mod->ModEnabled = false;
    if (auto* warp = dynamic_cast<PlicoWarp*>(c)) warp->Enabled = false;
  }
  s.set("target", Ref<SceneObject>(&s.object("Bad")));
  s.step(2);
  for (const Member& m : members()) {
    SCOPED_TRACE(m.action());
    auto lines = linesOf(s.machine(), m.action());
    // One warning per step, so two steps give two lines. This differs from the wrong-kind error
    // above, which is logged once however many steps follow.
    ASSERT_EQ(lines.size(), 2u);
    for (const MachineLogEntry* e : lines) {
      EXPECT_EQ(e->level, LogLevel::Warning);
      // The warning uses the deformer class even where the error has its own wording: Attractor
      // gives "Missing component: PlicoAttractorShape on: Bad".
      EXPECT_EQ(e->text, std::string("Missing component: ") + m.deformer + " on: Bad");
    }
  }
  // Flags that are still false show that no action went on writing to the deformer it had found
  // before the switch.
  for (Component* c : s.object("Good").components()) {
    if (auto* mod = dynamic_cast<PlicoModifier*>(c)) {
      EXPECT_FALSE(mod->ModEnabled) << c->typeName();
    }
    if (auto* warp = dynamic_cast<PlicoWarp*>(c)) {
      EXPECT_FALSE(warp->Enabled) << c->typeName();
    }
  }
}

// ---- declarations and the listing ------------------------------------------------------------------------

Json listActions() {
  CLI::App app;
  // Starts at -1 so that a command that never runs is not mistaken for one that returned 0.
  int exitCode = -1;
  addActionsCommand(app, builtinCatalog(), exitCode);
  std::ostringstream out;
  // The command prints to standard output, so the stream buffer is swapped to capture the text. It
  // is put back before the check below, which lets test messages reach the real output and ends
  // the redirection while `out` still exists.
  std::streambuf* old = std::cout.rdbuf(out.rdbuf());
  // The false tells CLI11 that the string has no program name in front, so "actions" is read as
  // the subcommand.
  app.parse("actions --json", false);
  std::cout.rdbuf(old);
  EXPECT_EQ(exitCode, 0);
  return Json::parse(out.str());
}

// Keeps the array order, so comparing the result with declarationOrder() checks the sequence as
// well as the names.
std::vector<std::string> paramNames(const Json& entry) {
  std::vector<std::string> names;
  for (const Json& p : entry["parameters"]) names.push_back(p["name"]);
  return names;
}

TEST(DeformerCatalogue, ListingShowsEveryMemberWithItsDeclarations) {
  Json listing = listActions();
  std::map<std::string, Json> byName;
  for (const Json& t : listing) byName[t["name"]] = t;

  size_t family = 0;
  for (const Json& t : listing) {
    std::string n = t["name"];
    // Counts by prefix over the whole listing, not by table row, so an action that is registered
    // but missing from the table changes the total and is noticed.
    if (t["role"] == "action" && (n.starts_with("PlicoAction") || n.starts_with("Plicoware"))) ++family;
  }
  EXPECT_EQ(family, 54u) << "bend, the 51 other members and the two morph actions";

  for (const Member& m : members()) {
    SCOPED_TRACE(m.action());
    // Looked up with count() first because operator[] on the map would insert an empty entry for a
    // missing name.
    ASSERT_TRUE(byName.count(m.action()));
    const Json& t = byName[m.action()];
    // The shape decides, not the name: WarpBind has the Modifier shape and is expected under
    // "Plicoware Modifiers".
    EXPECT_EQ(t["category"], m.shape == Warp ? "Plicoware Warps" : "Plicoware Modifiers");
    EXPECT_EQ(t["description"], m.description);
    EXPECT_EQ(paramNames(t), declarationOrder(m));
    const Json& target = t["parameters"][0];
    EXPECT_EQ(target["required"], true);
    // The class the target must carry is the deformer class, so Attractor shows
    // PlicoAttractorShape here and not the name used in its error.
    EXPECT_EQ(target["mustCarry"], m.deformer);
  }

  // Bend has no table row, so its description and parameters are written out here. They follow the
  // order of the Modifier shape: target, own parameters, common fields, everyFrame.
  const Json& bend = byName["PlicoActionBend"];
  EXPECT_EQ(bend["description"], "Change Bend Modifier Values.");
  EXPECT_EQ(paramNames(bend), (std::vector<std::string>{"targetObject", "angle", "direction", "axis",
                                                        "doRegion", "from", "to", "modenabled", "offset",
                                                        "gizmoPos", "gizmoRot", "gizmoScale", "everyFrame"}));

  // The two morph actions differ in the parameter that selects a channel, index or name; the rest
  // of their layout is checked with the same code.
  struct MorphListing {
    const char* name;
    const char* description;
    const char* rowParam;
    const char* rowTitle;
  };
  for (const MorphListing& e :
       {MorphListing{"PlicowareSetMorphPercentByIndex",
                     "Set PlicoMorph percentage for a number of channels by their index.", "index", "Index"},
        MorphListing{"PlicowareSetMorphPercentByName",
                     "Set PlicoMorph percentage for a number of channels using their name reference.", "name",
                     "Name"}}) {
    SCOPED_TRACE(e.name);
    const Json& t = byName[e.name];
    EXPECT_EQ(t["category"], "Plicoware");
    EXPECT_EQ(t["description"], e.description);
    EXPECT_EQ(paramNames(t), (std::vector<std::string>{"targetObject", e.rowParam, "percent", "everyFrame"}));
    EXPECT_EQ(t["parameters"][0]["mustCarry"], "PlicoMorph");
    // The section is checked on the selecting parameter, which is the first one after the target.
    EXPECT_EQ(t["parameters"][1]["section"], "Channels");
    EXPECT_EQ(t["parameters"][1]["title"], e.rowTitle);
    EXPECT_EQ(t["parameters"][2]["title"], "Percent");
    // Shorter than the everyFrame tooltip of the deformer actions checked below, so the two texts
    // cannot share one constant.
    EXPECT_EQ(t["parameters"][3]["tooltip"], "Repeat every frame");
  }

  // The common tooltips.
  for (const auto& [param, tip] :
       std::map<std::string, std::string>{{"modenabled", "Enabled."},
                                          {"offset", "The offset"},
                                          {"gizmoPos", "The gizmo Position"},
                                          {"gizmoRot", "The gizmo Rotation"},
                                          {"gizmoScale", "The gizmo Scale"},
                                          {"everyFrame", "Repeat every frame while the state is active."}}) {
    // Twist stands for the Modifier shape here, and TwistWarp does the same for the Warp shape
    // below.
    EXPECT_EQ(typeOf("PlicoActionTwist").field(param)->tooltip, tip);
  }
  for (const auto& [param, tip] : std::map<std::string, std::string>{{"warpwidth", "Warp Width"},
                                                                     {"warpheight", "Warp Height"},
                                                                     {"warplength", "Warp Length"},
                                                                     {"warpdecay", "Warp Decay"}}) {
    EXPECT_EQ(typeOf("PlicoActionTwistWarp").field(param)->tooltip, tip);
  }
}

// The apply steps carry the member's own name.
template <class A>
concept HasDoUpdate = requires(A& a) {
  // The expression is only checked for validity and never run. A type with no accessible
  // DoUpdate() makes the concept false instead of stopping compilation, which is what allows the
  // negated checks below.
  a.DoUpdate();
};
template <class A>
concept HasDoBend = requires(A& a) {
  a.DoBend();
};
template <class A>
concept HasDoTwist = requires(A& a) {
  a.DoTwist();
};
template <class A>
concept HasDoBendWarp = requires(A& a) {
  a.DoBendWarp();
};
template <class A>
concept HasDoTwistWarp = requires(A& a) {
  a.DoTwistWarp();
};
// Both halves matter: the step must exist under the member's own name, and the general name must
// not be callable beside it.
static_assert(HasDoBend<PlicoActionBend> && !HasDoUpdate<PlicoActionBend>);
static_assert(HasDoTwist<PlicoActionTwist> && !HasDoUpdate<PlicoActionTwist>);
static_assert(HasDoBendWarp<PlicoActionBendWarp> && !HasDoUpdate<PlicoActionBendWarp>);
static_assert(HasDoTwistWarp<PlicoActionTwistWarp> && !HasDoUpdate<PlicoActionTwistWarp>);
// Taper, WarpBind and UVTiles are samples of members whose step is called DoUpdate. Renaming one
// of these methods breaks the build rather than a test run.
static_assert(HasDoUpdate<PlicoActionTaper> && HasDoUpdate<PlicoActionWarpBind> &&
              HasDoUpdate<PlicoActionUVTiles> && !HasDoBend<PlicoActionTaper>);

}  // namespace
}  // namespace swkit::test
