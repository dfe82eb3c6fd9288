// Where members depart from the modifier pattern: warp decay, the wave warp's direction, the warp
// binding's re-binding, the conform and point cache defaults, shared curves, object references.

#include "actions/deformer/modifiers.hpp"
#include "actions/deformer/path_surface.hpp"
#include "actions/deformer/warps.hpp"
#include "tests/actions/deformer/deformer_test_support.hpp"

namespace swkit::test {
namespace {

/// One state of every-frame actions on Brain, with the given variables, beside `objects`.
Json sceneOf(Json objects, Json actions, Json variables = Json::object()) {
  // Brain goes in behind the caller's objects, and its machine names no start state. The tests
  // rely on S, the one state there is, becoming the active one.
  objects.push_back(object(
      "Brain", Json::array({machine(std::move(variables),
                                    Json::array({{{"name", "S"}, {"actions", std::move(actions)}}}))})));
  return Json{{"objects", std::move(objects)}};
}

// ---- warps ------------------------------------------------------------------------------------------

TEST(WarpDepartures, OwnDecayOverwritesWarpDecayEveryStep) {
  // Each entry is a suffix that gives two type names: RippleWarp becomes the component
  // PlicoRippleWarp and the action PlicoActionRippleWarp. Adding a warp here is enough to test it,
  // as long as both types exist in the catalog.
  const char* kinds[] = {"CylindrifyWarp", "RippleWarp", "WaveWarp", "WavingWarp"};
  Json warps = Json::array(), actions = Json::array();
  for (const char* k : kinds) {
    warps.push_back({{"type", std::string("Plico") + k}});
    // Both parameters compete for the warp's one Decay field. The constant 5 differs from the
    // values the variable takes, so a result of 5 would mean that warpdecay was written last or
    // that decay was not applied.
    actions.push_back({{"type", std::string("PlicoAction") + k},
                       {"targetObject", "W"},
                       {"warpdecay", 5},
                       {"decay", {{"var", "decay"}}},
                       {"everyFrame", true}});
  }
  DeformerScene s(sceneOf(Json::array({object("W", warps)}), actions, {{"decay", {{"float", 2}}}}));
  // The first pass checks the value the variable was declared with. The second changes it to 3
  // while the state stays active, which an action that writes on entry alone would miss.
  for (float d : {2.0f, 3.0f}) {
    s.set("decay", d);
    s.step();
    // The cast to PlicoWarp is unchecked, so W may hold nothing but warps. Another component on W
    // would be read as the wrong type.
    for (Component* c : s.object("W").components())
      EXPECT_EQ(static_cast<PlicoWarp*>(c)->Decay, d) << c->typeName();
  }
}

// Compares the dumped fields of the warp before and after the variable goes from 10 to 80. A field
// that took up the direction would make the two dumps differ.
TEST(WarpDepartures, WaveWarpDirectionIsStoredButNotApplied) {
  DeformerScene s(sceneOf(Json::array({object("W", Json::array({{{"type", "PlicoWaveWarp"}}}))}),
                          Json::array({{{"type", "PlicoActionWaveWarp"},
                                        {"targetObject", "W"},
                                        {"dir", {{"var", "dir"}}},
                                        {"everyFrame", true}}}),
                          {{"dir", {{"float", 10}}}}));
  s.step();
  // The snapshot is taken after a first step, so whatever the action writes with its unchanged
  // parameters is already in it. The direction is the one input that changes afterwards.
  Json before = s.fields(s.component<PlicoWaveWarp>("W"));
  s.set("dir", 80.0f);
  s.step();
  EXPECT_EQ(s.fields(s.component<PlicoWaveWarp>("W")), before);
  // Shows that 80 did reach the action's parameter. Without this check, a broken variable link
  // would also leave the warp unchanged and the test would pass for the wrong reason.
  EXPECT_EQ(s.action<PlicoActionWaveWarp>().dir.value(), 80.0f);
}

// ---- warp binding -------------------------------------------------------------------------------------

class WarpBindTarget : public ::testing::Test {
protected:
  // The warp variable starts out null, so a test picks its target through target() before it
  // steps. A carries a bend warp and B a twist warp, which lets the tests tell from warp() which
  // object is bound.
  WarpBindTarget()
      : s(sceneOf(Json::array({object("Mesh", Json::array({{{"type", "PlicoWarpBind"}}})),
                               object("A", Json::array({{{"type", "PlicoBendWarp"}}})),
                               object("B", Json::array({{{"type", "PlicoTwistWarp"}}}))}),
                  Json::array({{{"type", "PlicoActionWarpBind"},
                                {"targetObject", "Mesh"},
                                {"target", {{"var", "warp"}}},
                                {"decay", 0.5},
                                {"everyFrame", true}}}),
                  {{"warp", {{"sceneObject", nullptr}}}})) {}
  // The path is resolved here, at the time of the call, and the variable then refers to the object
  // itself. A null path stores an empty reference, which stands for "no object".
  void target(const char* path) { s.set("warp", Ref<SceneObject>(path ? &s.object(path) : nullptr)); }
  PlicoWarpBind& bind() { return s.component<PlicoWarpBind>("Mesh"); }

  DeformerScene s;
};

// bindVersion() serves as a counter of bindings: it goes to 1 for A, 2 for B and 3 for no object,
// and stays put on steps where the target is the same. Binding again on each step would give 3
// after the first three steps.
TEST_F(WarpBindTarget, SetTargetOnlyWhenTheObjectChanges) {
  target("A");
  s.step(3);
  EXPECT_EQ(bind().bindVersion(), 1u) << "same target on every step: bound once";
  EXPECT_TRUE(bind().SourceWarpObj.is(&s.object("A")));
  EXPECT_EQ(bind().decay, 0.5f);
  EXPECT_EQ(bind().warp(), s.object("A").component<PlicoWarp>());

  target("B");
  s.step();
  EXPECT_EQ(bind().bindVersion(), 2u);
  EXPECT_TRUE(bind().SourceWarpObj.is(&s.object("B")));
  s.step(2);
  EXPECT_EQ(bind().bindVersion(), 2u);
  EXPECT_EQ(bind().warp(), s.object("B").component<PlicoWarp>());

  // Clearing the target counts as a change from B, so it raises the version like a switch to
  // another object would.
  target(nullptr);  // not checked: the binding is told to bind to no object
  s.step();
  EXPECT_EQ(bind().bindVersion(), 3u);
  EXPECT_FALSE(bind().SourceWarpObj);
}

TEST_F(WarpBindTarget, SourceAlreadyEqualToTheTargetIsLeftAlone) {
  // Writing the field directly sets the source without going through a binding, so the version
  // stays 0. The action then finds source and target equal and has nothing to do, even on its
  // first run.
  bind().SourceWarpObj = Ref<SceneObject>(&s.object("A"));
  target("A");
  s.step(2);
  EXPECT_EQ(bind().bindVersion(), 0u);
}

TEST_F(WarpBindTarget, DestroyedSourceEqualsNoObject) {
  target("A");
  s.step();
  // The variable is cleared before A is destroyed, so the next step compares an empty target with
  // a source whose object is gone. If these counted as different, the version would rise to 2.
  target(nullptr);
  s.engine.destroyImmediate(&s.object("A"));  // the source now names a destroyed object
  s.step(2);
  EXPECT_EQ(bind().bindVersion(), 1u) << "no object and a destroyed object are equal";
  // The binding must not hand out a pointer to the destroyed object's warp, although its source
  // was never cleared by a new binding.
  EXPECT_EQ(bind().warp(), nullptr);
}

// ---- constructor values and reset departures ----------------------------------------------------------

TEST(ResetDepartures, ConformKeepsAmountAndTurnsAxisFromYToX) {
  PlicoActionConform a;
  EXPECT_EQ(a.axis, PlicoAxis::Y);
  EXPECT_TRUE(a.amount.isCleared());
  // Amount gets a value that differs from its cleared start, and everyFrame is switched on, so a
  // reset that touched either of them would show in the checks below.
  a.amount.makeConstant(3);
  a.everyFrame = true;
  a.reset();
  EXPECT_EQ(a.axis, PlicoAxis::X);
  EXPECT_EQ(a.amount.state(), SlotState::Constant);
  EXPECT_EQ(a.amount.value(), 3);
  // The target ends up as a constant that holds no reference. That is a different slot state from
  // None, which is what offset gets, so state and value are checked separately.
  EXPECT_EQ(a.target.state(), SlotState::Constant);
  EXPECT_FALSE(a.target.value());
  EXPECT_TRUE(a.offset.isNone()) << "the conform offset is a kind parameter";
  EXPECT_TRUE(a.everyFrame) << "never touched by reset";
  EXPECT_TRUE(a.modenabled);
}

TEST(ResetDepartures, UntouchedParametersKeepWhatTheyHold) {
  PlicoActionPointCache pc;
  EXPECT_EQ(pc.loopmode, PlicoRepeatMode::Loop);
  EXPECT_EQ(pc.interpmethod, PlicoInterpMethod::Linear);
  EXPECT_EQ(pc.blendmode, PlicoBlendAnimMode::Replace);
  // The three modes are moved away from their constructed values first. Otherwise a reset that
  // wrote those same values back could not be told from one that leaves them alone.
  pc.loopmode = PlicoRepeatMode::PingPong;
  pc.interpmethod = PlicoInterpMethod::Bez;
  pc.blendmode = PlicoBlendAnimMode::Additive;
  pc.reset();
  EXPECT_EQ(pc.loopmode, PlicoRepeatMode::PingPong);
  EXPECT_EQ(pc.interpmethod, PlicoInterpMethod::Bez);
  EXPECT_EQ(pc.blendmode, PlicoBlendAnimMode::Additive);
  // Reset does turn this animate slot to None, while the slot of the same name in the UV adjust
  // action below keeps its constant. The rule differs by action, so the two can't share one reset
  // list unchanged.
  EXPECT_TRUE(pc.animate.isNone());

  PlicoActionUVAdjust uv;
  EXPECT_EQ(uv.animate.state(), SlotState::Constant);
  EXPECT_FALSE(uv.animate.value());
  uv.animate.makeConstant(true);
  uv.reset();
  EXPECT_TRUE(uv.animate.value());

  PlicoActionUVTiles tiles;
  tiles.loopmode = PlicoRepeatMode::Clamp;
  tiles.reset();
  EXPECT_EQ(tiles.loopmode, PlicoRepeatMode::Clamp);
}

// Slot states matter here beyond the values: a Constant slot and a None slot can both yield a zero
// value, so comparing values alone would not show which one reset has chosen.
TEST(ResetDepartures, ResetConstantsInsteadOfNone) {
  PlicoActionAttractor at;
  at.reset();
  EXPECT_EQ(at.curve.state(), SlotState::Constant);
  EXPECT_TRUE(at.itercount.isNone());

  PlicoActionDisplace d;
  d.reset();
  EXPECT_EQ(d.scale.state(), SlotState::Constant);
  EXPECT_EQ(d.scale.value(), Vector2(1, 1));
  EXPECT_EQ(d.off.state(), SlotState::Constant);
  EXPECT_EQ(d.off.value(), Vector2(0, 0));

  PlicoActionBulge b;
  b.reset();
  EXPECT_EQ(b.amount.state(), SlotState::Constant);
  EXPECT_EQ(b.falloff.state(), SlotState::Constant);
  EXPECT_TRUE(b.linkfalloff.isNone());

  PlicoActionNoiseWarp n;
  n.reset();
  EXPECT_TRUE(n.strength.isNone());
  // A slot that is None can still be read and gives the zero vector here.
  EXPECT_EQ(n.strength.value(), Vector3(0));

  PlicoActionWaveWarp w;
  w.reset();
  EXPECT_TRUE(w.dir.isNone()) << "stored and reset although not applied";
}

TEST(ResetDepartures, CurveDeformResetGivesANewEmptyCurve) {
  PlicoActionCurveDeform a;
  EXPECT_EQ(a.defcurve.curve, nullptr);
  a.reset();
  ASSERT_NE(a.defcurve.curve, nullptr);
  EXPECT_EQ(a.defcurve.curve->length(), 0u);
  // This copy keeps the first curve alive through the second reset. If it were freed, the new
  // curve could be placed at the same address and the comparison would fail by chance.
  auto first = a.defcurve.curve;
  a.reset();
  EXPECT_NE(a.defcurve.curve, first);
}

// ---- references ----------------------------------------------------------------------------------------

TEST(ReferenceParameters, CurveDeformSharesItsCurveWithTheDeformer) {
  // Each inner array of defcurve is one key, time first and then value, so this curve starts with
  // the two keys (0, 0) and (1, 2).
  DeformerScene s(
      sceneOf(Json::array({object("M", Json::array({{{"type", "PlicoCurveDeform"}}}))}),
              Json::array({{{"type", "PlicoActionCurveDeform"},
                            {"targetObject", "M"},
                            {"defcurve", Json::array({Json::array({0, 0}), Json::array({1, 2})})}}})));
  s.step();
  auto& deform = s.component<PlicoCurveDeform>("M");
  auto& action = s.action<PlicoActionCurveDeform>();
  ASSERT_NE(deform.defCurve, nullptr);
  EXPECT_EQ(deform.defCurve.get(), action.defcurve.curve.get());
  // No step runs after this edit, so the deformer can see the third key only through a shared
  // curve. With a copy, its length would still be 2.
  action.defcurve.curve->addKey(0.5f, 4.0f);
  EXPECT_EQ(deform.defCurve->length(), 3u);
  EXPECT_EQ(deform.defCurve->evaluate(0.5f), 4.0f);
}

TEST(ReferenceParameters, PathCurveIndexFollowsAnIntVariable) {
  // The path parameter names the object Track, but what the deformer receives is the PlicoShape
  // component on it. The scene gives that shape no curves, yet the indices 2 and 3 arrive
  // unchanged, so the action doesn't limit them to the curves present.
  DeformerScene s(sceneOf(Json::array({object("Track", Json::array({{{"type", "PlicoShape"}}})),
                                       object("M", Json::array({{{"type", "PlicoPathDeform"}}}))}),
                          Json::array({{{"type", "PlicoActionPathDeform"},
                                        {"targetObject", "M"},
                                        {"path", "Track"},
                                        {"curve", {{"var", "i"}}},
                                        {"everyFrame", true}}}),
                          {{"i", {{"int", 2}}}}));
  auto& deform = s.component<PlicoPathDeform>("M");
  s.step();
  EXPECT_EQ(deform.curve, 2);
  EXPECT_EQ(deform.path.get(), s.object("Track").component<PlicoShape>());
  s.set("i", 3);
  s.step();
  EXPECT_EQ(deform.curve, 3);
}

TEST(ReferenceParameters, BadReferenceValuesAreLoadErrors) {
  struct Case {
    const char* param;
    Json value;
    const char* message;
  };
  // Each row breaks a single rule: a width of 5000 exceeds 4096, one has no height, one is a plain
  // number, and one has valid sizes but an extra key. The message is matched as a fragment, so the
  // surrounding wording may change.
  const Case cases[] = {
      {"map", Json{{"width", 5000}, {"height", 1}}, "a size from 1 to 4096 pixels"},
      {"map", Json{{"width", 4}}, "a texture with both width and height"},
      {"map", 3, "null or a texture"},
      {"map", Json{{"width", 4}, {"height", 4}, {"file", "x.png"}}, "unknown key \"file\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Json doc =
        sceneOf(Json::array({object("M", Json::array({{{"type", "PlicoDisplace"}}}))}),
                Json::array({{{"type", "PlicoActionDisplace"}, {"targetObject", "M"}, {c.param, c.value}}}));
    // A new engine for each case keeps anything a failed load leaves behind out of the next one.
    Engine e(&builtinCatalog());
    // The exception is caught by hand because its text and its JSON path are both checked; the
    // path has to lead the scene's writer to the bad parameter.
    try {
      loadScene(e, builtinCatalog(), doc, "bad.json");
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& err) {
      EXPECT_NE(err.message.find(c.message), std::string::npos) << err.message;
      EXPECT_NE(err.jsonPath.find(c.param), std::string::npos) << err.jsonPath;
    }
  }
  // The three bad curves are a key without a value, a number in place of the key list, and a key
  // whose value is text. Here the error type alone is checked.
  const Json badCurves[] = {Json::array({Json::array({1})}), Json(5), Json::array({Json::array({0, "x"})})};
  for (const Json& curve : badCurves) {
    Json doc = sceneOf(
        Json::array({object("M", Json::array({{{"type", "PlicoCurveDeform"}}}))}),
        Json::array({{{"type", "PlicoActionCurveDeform"}, {"targetObject", "M"}, {"defcurve", curve}}}));
    Engine e(&builtinCatalog());
    EXPECT_THROW(loadScene(e, builtinCatalog(), doc, "bad.json"), LoadError) << curve.dump();
  }
}

}  // namespace
}  // namespace swkit::test
