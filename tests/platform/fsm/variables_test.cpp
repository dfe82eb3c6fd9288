/*
 * Pins down where a typed slot reads and writes: in its own storage while it is unbound, in a
 * Variable once bindTo has succeeded, and through a converted mirror when the two kinds differ.
 * The Slots tests build slots and variables by hand and bind them before using the link. The
 * Variables tests load a small scene instead, so that the runtime does the binding, and then read
 * the results from the machine's variables and from the actions of its first state.
 */
#include <gtest/gtest.h>

#include "tests/platform/fsm/fsm_fixture.hpp"

using namespace swkit;
using namespace swkit::test;

TEST(Slots, ClearedAndNoneSlotsReadTheirStoredValue) {
  FloatVar cleared;
  EXPECT_TRUE(cleared.isCleared());
  EXPECT_EQ(cleared.value(), 0.0f);
  FloatVar none = FloatVar::none();
  EXPECT_TRUE(none.isNone());
  EXPECT_EQ(none.value(), 0.0f);
  Vector3Var v = Vector3Var::none();
  EXPECT_EQ(v.value(), Vector3(0));
  QuaternionVar q;
  // An unset rotation reads as the identity, not as four zeros, which would be no valid rotation.
  EXPECT_EQ(q.value(), identityQuaternion());
  StringVar s = StringVar::none();
  EXPECT_EQ(s.value(), "");
  SceneObjectVar o = SceneObjectVar::none();
  EXPECT_FALSE(o.value());
  none.setValue(3);  // writing an unbound slot keeps the value in the slot
  EXPECT_EQ(none.value(), 3.0f);
}

TEST(Slots, CopiesReadTheirOwnConstantOrShareTheBinding) {
  FloatVar a = FloatVar::constant(2);
  FloatVar b = a;
  a.setValue(5);
  EXPECT_EQ(b.value(), 2.0f) << "a copied constant slot reads its own storage";
  std::vector<FloatVar> many(3, FloatVar::constant(1));
  // Growing the capacity reallocates, so a slot that held a pointer to its own storage would now
  // point into freed memory.
  many.reserve(100);  // moves the slots
  EXPECT_EQ(many[2].value(), 1.0f);
  Variable var("x", VarKind::Float);
  FloatVar bound = FloatVar::variable("x");
  ASSERT_TRUE(bound.bindTo(&var));
  // Copied after binding, so the copy refers to the same variable: a write through it shows in the
  // original slot and in the variable.
  FloatVar copy = bound;
  copy.setValue(7);
  EXPECT_EQ(bound.value(), 7.0f);
  EXPECT_EQ(var.get<float>(), 7.0f);
}

TEST(Slots, BindingToAnotherKindConvertsBothWays) {
  Variable i("i", VarKind::Int);
  i.set(4);
  FloatVar f = FloatVar::variable("i");
  ASSERT_TRUE(f.bindTo(&i));
  EXPECT_EQ(f.value(), 4.0f);
  // The value passes through the variable's kind: 2.9 is stored as the int 2, and the slot then
  // reads 2.0, not what was written to it.
  f.setValue(2.9f);
  EXPECT_EQ(i.get<int>(), 2) << "float to int truncates";
  EXPECT_EQ(f.value(), 2.0f) << "the mirror follows the variable";
  // Written on the variable directly, not through the slot; the converted mirror must be refreshed
  // on this way too.
  i.set(9);
  EXPECT_EQ(f.value(), 9.0f);
  Variable v2("v", VarKind::Vector2);
  Vector3Var v3 = Vector3Var::variable("v");
  ASSERT_TRUE(v3.bindTo(&v2));
  // The third component has no source in a Vector2 and reads as 0.
  v2.set(Vector2(1, 2));
  EXPECT_EQ(v3.value(), Vector3(1, 2, 0));
  Variable str("s", VarKind::String);
  EXPECT_FALSE(FloatVar::variable("s").bindTo(&str)) << "text does not convert to numbers";
}

// A slot keeps no pointer to its variable: it finds it from where it reads, in the variable
// itself or in one of its converted mirrors. Each write must land in the right variable.
TEST(Slots, WritesFindTheVariableTheyRead) {
  Variable n("n", VarKind::Int), text("t", VarKind::String), plane("p", VarKind::Vector2);
  IntVar same = IntVar::variable("n");
  FloatVar asFloat = FloatVar::variable("n");
  BoolVar asBool = BoolVar::variable("n");  // a second mirror on the same variable
  StringVar words = StringVar::variable("t");
  Vector3Var space = Vector3Var::variable("p");
  ASSERT_TRUE(same.bindTo(&n) && asFloat.bindTo(&n) && asBool.bindTo(&n));
  ASSERT_TRUE(words.bindTo(&text) && space.bindTo(&plane));
  // A slot that reads from a mirror must still report the variable itself, not the mirror.
  for (Variable* v : {same.boundVariable(), asFloat.boundVariable(), asBool.boundVariable()})
    EXPECT_EQ(v, &n);
  EXPECT_EQ(words.boundVariable(), &text);
  EXPECT_EQ(space.boundVariable(), &plane);
  EXPECT_EQ(FloatVar::constant(1).boundVariable(), nullptr);

  // 6.5 becomes 6 in the int variable, and the bool slot reads true because 6 is not zero. Writing
  // false through that slot then sets the variable, and with it the float slot, to 0.
  asFloat.setValue(6.5f);
  EXPECT_EQ(n.get<int>(), 6);
  EXPECT_EQ(same.value(), 6);
  EXPECT_TRUE(asBool.value()) << "every mirror follows a write through another";
  asBool.setValue(false);
  EXPECT_EQ(n.get<int>(), 0);
  EXPECT_EQ(asFloat.value(), 0.0f);
  // Moving a slot takes its binding along. The write converts on the way, so the 5 is dropped and
  // the Vector2 holds (3, 4).
  Vector3Var moved = std::move(space);
  moved.setValue(Vector3(3, 4, 5));
  EXPECT_EQ(plane.get<Vector2>(), Vector2(3, 4));
  words.setValue("a text longer than a short string buffer");
  EXPECT_EQ(text.get<std::string>(), "a text longer than a short string buffer");
  // From here the slot uses its own storage, so "kept" must not reach the variable.
  words.unbind();
  EXPECT_EQ(words.boundVariable(), nullptr);
  words.setValue("kept");
  EXPECT_EQ(words.value(), "kept");
  EXPECT_EQ(text.get<std::string>(), "a text longer than a short string buffer");
}

TEST(Variables, LocalShadowsGlobalAndBindingsResolveAtPrepare) {
  Scene s(R"({"globals":{"g":{"float":1.5},"both":{"int":1}},
    "objects":[{"name":"O","components":[{"type":"StateMachine","name":"M",
      "variables":{"both":{"int":2},"target":{"float":0}},
      "states":[{"name":"A","actions":[
        {"type":"SetFloatValue","variable":{"var":"target"},"value":{"var":"g"}},
        {"type":"Probe","label":"p","value":{"var":"both"}}]}]}]}]})");
  s.step();
  StateMachine* m = s.machine("O");
  EXPECT_EQ(m->variables.find("target")->get<float>(), 1.5f);
  // The cast is unchecked and relies on the order of the actions in the scene text: index 0 is
  // SetFloatValue, index 1 the Probe.
  auto* probe = static_cast<Probe*>(m->states()[0]->actions[1]);
  EXPECT_EQ(probe->value.value(), 2.0f) << "the machine's own variable wins over the global one";
  // Changing the source after the action has finished shows that the value was copied once:
  // another step leaves the target at 1.5 instead of 4.
  Runtime::of(s.engine).globals.find("g")->set(4.0f);
  s.step();
  EXPECT_EQ(m->variables.find("target")->get<float>(), 1.5f) << "SetFloatValue finished on entry";
}

TEST(Variables, SlotsLeftOutOfTheFileAreEmptyConstantsAndTargetsMeanTheOwner) {
  Scene s(oneMachine(R"([{"name":"A","actions":[{"type":"Probe","label":"p"},
                                                {"type":"SendEventToMachine","eventName":"X"}]}])"));
  StateMachine* m = s.machine("O");
  auto* probe = static_cast<Probe*>(m->states()[0]->actions[0]);
  // A parameter missing from the file gives a constant slot, which is a different state from none
  // even though both read 0.
  EXPECT_EQ(probe->value.state(), SlotState::Constant);
  auto* send = static_cast<SendEventToMachine*>(m->states()[0]->actions[1]);
  EXPECT_EQ(send->targetObject.mode, OwnerDefault::Mode::UseOwner);
}
