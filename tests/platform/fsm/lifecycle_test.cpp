/*
 * Pins down the order in which a state machine runs the hooks of its actions: init for every
 * action of every state, then enter, fixed step, update and late update, and exit when a
 * transition leaves the state. Most tests load a small scene from JSON, step the engine and
 * compare the whole list of "label:hook" lines that the probes wrote. A probe records its hook
 * first and only then throws, sends its event or finishes, in that order. The later tests turn to
 * errors, endless transitions, hosts, memory layout and copies.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/platform/fsm/fsm_fixture.hpp"

using namespace swkit;
using namespace swkit::test;
using Lines = std::vector<std::string>;

// p1 finishes in enter and so gets no update at all; p2 finishes in its first update. Frames 2 and
// 3 therefore add no lines.
TEST(Lifecycle, InitOnceThenEnterThenUpdateWhileUnfinished) {
  Scene s(oneMachine(R"([{"name":"A","actions":[
      {"type":"Probe","label":"p1","finishIn":"enter"},
      {"type":"Probe","label":"p2","finishIn":"update"}]}])"));
  s.step(3);
  EXPECT_EQ(s.lines(), (Lines{"p1:init", "p2:init", "p1:enter", "p2:enter", "p2:update"}));
}

// FINISHED leads to B within the same frame. B is entered but not updated, because the transition
// came out of the update pass; its first update would come in the next frame.
TEST(Lifecycle, FinishedIsSentWhenEveryActionHasFinished) {
  Scene s(oneMachine(R"([
      {"name":"A","actions":[{"type":"Probe","label":"a","finishIn":"update"}],"transitions":{"FINISHED":"B"}},
      {"name":"B","actions":[{"type":"Probe","label":"b"}]}])"));
  s.step();
  EXPECT_EQ(s.machine("O")->activeStateName(), "B");
  EXPECT_EQ(s.lines(), (Lines{"a:init", "b:init", "a:enter", "a:update", "a:exit", "b:enter"}));
}

// With no actions there is nothing to wait for, so A sends FINISHED on entry. B is empty too but
// has no transition for the event, so the machine rests there.
TEST(Lifecycle, AnEmptyStateFinishesAtOnce) {
  Scene s(oneMachine(R"([{"name":"A","transitions":{"FINISHED":"B"}},{"name":"B"}])"));
  s.step();
  EXPECT_EQ(s.machine("O")->activeStateName(), "B");
}

// a1 leaves the state while it is being entered, so a2 is never entered and gets no exit either,
// though its init has run. The transition comes before the update pass, so b still gets an update
// in this frame.
TEST(Lifecycle, TransitionInEntrySkipsTheRemainingActions) {
  Scene s(oneMachine(R"([
      {"name":"A","actions":[{"type":"Probe","label":"a1","eventIn":"enter","event":"GO"},
                             {"type":"Probe","label":"a2"}],"transitions":{"GO":"B"}},
      {"name":"B","actions":[{"type":"Probe","label":"b"}]}])"));
  s.step();
  EXPECT_EQ(s.lines(), (Lines{"a1:init", "a2:init", "b:init", "a1:enter", "a1:exit", "b:enter", "b:update"}));
}

// a2 finished in enter but is exited all the same: exit goes to every action that was entered,
// finished or not.
TEST(Lifecycle, TransitionInUpdateSkipsTheRestOfThePassAndExitsEveryEnteredAction) {
  Scene s(oneMachine(R"([
      {"name":"A","actions":[{"type":"Probe","label":"a1","eventIn":"update","event":"GO"},
                             {"type":"Probe","label":"a2","finishIn":"enter"}],"transitions":{"GO":"B"}},
      {"name":"B","actions":[{"type":"Probe","label":"b"}]}])"));
  s.step();
  EXPECT_EQ(s.lines(), (Lines{"a1:init", "a2:init", "b:init", "a1:enter", "a2:enter", "a1:update", "a1:exit",
                              "a2:exit", "b:enter"}));
}

// NOPE has no transition in A, so it is dropped. Leaving A makes x send BACK from its exit; if
// that counted, either state would lead back to A, so ending in B proves that it was ignored.
TEST(Lifecycle, EventsWithoutATransitionAndEventsSentInExitChangeNothing) {
  Scene s(oneMachine(R"([
      {"name":"A","actions":[{"type":"Probe","label":"a","eventIn":"update","event":"NOPE"},
                             {"type":"Probe","label":"x","eventIn":"exit","event":"BACK"}],
       "transitions":{"GO":"B","BACK":"A"}},
      {"name":"B","transitions":{"BACK":"A"}}])"));
  s.step(2);
  EXPECT_EQ(s.machine("O")->activeStateName(), "A");
  s.machine("O")->sendEvent(std::string_view("GO"));
  EXPECT_EQ(s.machine("O")->activeStateName(), "B") << "an event from outside a hook changes state at once";
}

TEST(Lifecycle, LateAndFixedHooksOnlyForMachinesThatAskForThem) {
  Scene s(oneMachine(R"([{"name":"A","actions":[{"type":"Probe","label":"p"}]}])"));
  // Equal to the frame time that step() uses, so exactly one fixed step falls due in the frame.
  s.engine.time.fixedStep = 1.0f / 60;
  s.step();
  EXPECT_EQ(s.lines(), (Lines{"p:init", "p:enter", "p:update"}));

  // The two requests are made differently: fixed steps by a flag on the machine, late updates by
  // the action itself during init.
  Scene t(oneMachine(R"([{"name":"A","actions":[{"type":"Probe","label":"p","late":true}]}])",
                     R"("handleFixedStep":true,)"));
  t.engine.time.fixedStep = 1.0f / 60;
  t.step();
  EXPECT_EQ(t.lines(), (Lines{"p:init", "p:enter", "p:fixedStep", "p:update", "p:lateUpdate"}));
}

// The probe throws before it reaches its finish, so A never sends FINISHED and the machine must
// stay there. The machine on P shows that the error stops neither the rest of the frame nor the
// next one.
TEST(Lifecycle, AnExceptionIsContainedLoggedAndLeavesTheActionUnfinished) {
  Scene s(R"({"objects":[
      {"name":"O","components":[{"type":"StateMachine","name":"M","states":[
        {"name":"A","actions":[{"type":"Probe","label":"bad","throwIn":"update","finishIn":"update"}],
         "transitions":{"FINISHED":"B"}},{"name":"B"}]}]},
      {"name":"P","components":[{"type":"StateMachine","name":"N","states":[
        {"name":"A","actions":[{"type":"Probe","label":"good"}]}]}]}]})");
  s.step(2);
  StateMachine* m = s.machine("O");
  EXPECT_EQ(m->activeStateName(), "A") << "the throwing action did not finish";
  ASSERT_FALSE(m->logEntries().empty());
  const MachineLogEntry& e = m->logEntries().front();
  EXPECT_EQ(e.level, LogLevel::Error);
  EXPECT_EQ(e.state, "A");
  EXPECT_EQ(e.action, "Probe");
  EXPECT_EQ(e.text, "Exception in update: probe failed");
  bool named = false;
  for (const LogEntry& l : s.engine.log.recent())
    if (l.source == "O/M : A : Probe" && l.level == LogLevel::Error) named = true;
  EXPECT_TRUE(named) << "the engine log names machine, state and action";
  // One update in each of the two frames.
  EXPECT_EQ(std::count(s.lines().begin(), s.lines().end(), "good:update"), 2) << "the frame went on";
}

// A and B are both empty, so each finishes on entry and leads to the other without end. Only the
// limit on transitions per frame gets the engine out of the loop.
TEST(Lifecycle, RunawayTransitionsStopWithAnError) {
  Scene s(oneMachine(
      R"([{"name":"A","transitions":{"FINISHED":"B"}},{"name":"B","transitions":{"FINISHED":"A"}}])"));
  s.step();
  EXPECT_TRUE(s.engine.log.contains("More than 100 transitions in one frame", true));
  s.step();  // the next frame goes on without crashing
}

// Leaf is hosted by Mid and Mid by Top, so a flag set on Leaf has two levels to climb.
TEST(Lifecycle, FixedStepFlagIsOredIntoEveryHostUpTheChain) {
  Scene s(R"({"objects":[{"name":"O","components":[
      {"type":"StateMachine","name":"Top","states":[{"name":"A"}]},
      {"type":"StateMachine","name":"Mid","host":{"object":"O","machine":"Top"},"states":[{"name":"A"}]},
      {"type":"StateMachine","name":"Leaf","host":{"object":"O","machine":"Mid"},"states":[{"name":"A"}]}]}]})");
  StateMachine* top = s.machine("O", "Top");
  StateMachine* leaf = s.machine("O", "Leaf");
  ASSERT_TRUE(top && leaf);
  EXPECT_FALSE(top->handleFixedStep);
  // The setter is what passes the flag on to the hosts; writing the field directly would change
  // this machine alone.
  leaf->setHandleFixedStep(true);
  EXPECT_TRUE(leaf->handleFixedStep);
  EXPECT_TRUE(s.machine("O", "Mid")->handleFixedStep);
  EXPECT_TRUE(top->handleFixedStep);
  EXPECT_TRUE(top->needsPrepare());
  // Clearing does not climb: a host cannot tell from one machine's change whether another below it
  // still needs fixed steps.
  leaf->setHandleFixedStep(false);
  EXPECT_TRUE(top->handleFixedStep) << "hosts keep the flag once set (OR)";
}

// A state set from outside before the machine's first frame: every action is initialised and
// its variable parameters bound before the state is entered, and the start state is not entered
// on top of it.
TEST(Lifecycle, StateSetBeforeTheFirstFrameIsPreparedFirst) {
  Scene s(oneMachine(R"([
      {"name":"A","actions":[{"type":"Probe","label":"a"}]},
      {"name":"B","actions":[{"type":"Probe","label":"b"},
                             {"type":"SetFloatValue","variable":{"var":"out"},"value":{"var":"in"}}]}])",
                     R"("variables":{"in":{"float":5},"out":{"float":0}},)"));
  StateMachine* m = s.machine("O");
  // Runs before any step, so the set-up that normally comes with the first frame must happen
  // inside this call.
  m->setState(m->findState("B"));
  // SetFloatValue copied 5 from "in" to "out" as B was entered, which works only if both
  // parameters were already bound to their variables.
  EXPECT_EQ(m->variables.find("out")->get<float>(), 5.0f);
  s.step();
  EXPECT_EQ(m->activeStateName(), "B");
  // A's action is initialised with the rest but never entered, and b is entered once, not again by
  // the first frame.
  EXPECT_EQ(s.lines(), (Lines{"a:init", "b:init", "b:enter", "b:update"}));
}

// A loaded machine builds every action in one arena sized from the file, each on a cache line of
// its own (the frame loop relies on the line), and an action still finds the state it is in.
TEST(Lifecycle, ActionsLieOnCacheLinesInOneArenaAndKnowTheirState) {
  Scene s(oneMachine(R"([{"name":"A","actions":[{"type":"Probe","label":"a"},{"type":"Probe","label":"b"}]},
                          {"name":"B","actions":[{"type":"Probe","label":"c"}]}])"));
  StateMachine* m = s.machine("O");
  // The space one Probe takes in the arena. All the actions here are probes, so the distance from
  // each to the next must be the same.
  const size_t stride = StateMachine::arenaBytesFor(*probeCatalog().find("Probe"));
  const std::byte* previous = nullptr;
  for (const auto& state : m->states())
    for (const StateAction* a : state->actions) {
      EXPECT_EQ(&a->state(), state.get());
      const auto* at = reinterpret_cast<const std::byte*>(a);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % StateMachine::kActionAlign, 0u);
      // `previous` is not reset between states, so the step from b, the last action of A, to c,
      // the first of B, is checked as well.
      if (previous) {
        EXPECT_EQ(at - previous, static_cast<std::ptrdiff_t>(stride)) << "one arena, in state order";
      }
      previous = at;
    }
}

// A machine keeps its source so that a copy of its object can be built again: the copy runs its
// own machine from the same source, with its own variables, and the kept source reads back as it
// was loaded (key order, integers, fractions and nested values).
TEST(Lifecycle, ACopyOfAnObjectRebuildsItsMachineFromTheKeptSource) {
  // The "comment" value is there to be kept, not run. Its key "z" stands before "a", so sorting
  // the keys would show, and it mixes whole numbers, a fraction, text and null.
  const std::string states = R"([{"name":"A","actions":[{"type":"Probe","label":"p","value":{"var":"f"}}],
                                  "transitions":{"GO":"B"}},
                                 {"name":"B","comment":{"z":[1,-2,0.1,"x"],"a":null}}])";
  Scene s(oneMachine(states, R"("variables":{"f":{"float":0.25}},)"));
  StateMachine* original = s.machine("O");
  const Json source = parseJson(oneMachine(states, R"("variables":{"f":{"float":0.25}},)"),
                                "test.json")["objects"][0]["components"][0];
  EXPECT_EQ(original->definition(), source);
  // Compares the text as well, since that also shows the order of the keys.
  EXPECT_EQ(original->definition().dump(), source.dump()) << "the same keys in the same order";

  s.step();
  SceneObject* copy = s.engine.instantiate(*s.engine.findPath("O"));
  StateMachine* twin = Runtime::findMachine(copy, "M");
  ASSERT_NE(twin, nullptr);
  ASSERT_NE(twin, original);
  EXPECT_EQ(twin->definition(), source);
  // Changed after the copy was made: if the two machines shared their variables, the twin would
  // read 5 instead of 0.25.
  original->variables.find("f")->set(5.0f);
  s.step();
  EXPECT_EQ(twin->activeStateName(), "A");
  EXPECT_EQ(twin->variables.find("f")->get<float>(), 0.25f) << "the copy's variables are its own";
  twin->sendEvent("GO");
  EXPECT_EQ(twin->activeStateName(), "B");
  EXPECT_EQ(original->activeStateName(), "A");
  // One init for each machine: the copy builds and initialises a probe of its own.
  EXPECT_EQ(std::count(s.lines().begin(), s.lines().end(), "p:init"), 2);
}
