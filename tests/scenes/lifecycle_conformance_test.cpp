// One conformance case per rule of docs/lifecycle.md: a small scene of probe actions, the frames
// to run, and what the probes record ("label.hook@frame", "Machine!EVENT@frame").

#include <gtest/gtest.h>

#include "tests/scenes/lifecycle_probe.hpp"

namespace swkit::test {
namespace {

using Lines = std::vector<std::string>;

struct Rule {
  const char* id;  ///< rule number and case, as docs/lifecycle.md names it
  std::string scene;
  int frames;
  Lines lines;
  const char* state = nullptr;  ///< active state of O/M afterwards, when it matters
  const char* log = nullptr;    ///< start of a log line that must have been written
};

/// Object "O" with machine "M" of these states (JSON array text) and extra machine keys.
std::string machine(const std::string& states, const std::string& extra = "") {
  return R"({"objects":[{"name":"O","components":[{"type":"StateMachine","name":"M",)" + extra +
         R"("states":)" + states + "}]}]}";
}

std::string probe(const std::string& label, const std::string& more = "") {
  return R"({"type":"Probe","label":")" + label + "\"" + (more.empty() ? "" : "," + more) + "}";
}

const Rule kRules[] = {
    // L1: every action of every state is prepared once, before the start state is entered.
    {"L1_init_once_before_entry",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a", R"("finishIn":"update")") +
             R"(],"transitions":{"FINISHED":"B"}},{"name":"B","actions":[)" +
             probe("b", R"("finishIn":"update")") + R"(],"transitions":{"FINISHED":"A"}}])"),
     3,
     {"a.init@1", "b.init@1", "a.enter@1", "a.update@1", "M!FINISHED@1", "a.exit@1", "b.enter@1",
      "b.update@2", "M!FINISHED@2", "b.exit@2", "a.enter@2", "a.update@3", "M!FINISHED@3", "a.exit@3",
      "b.enter@3"}},

    // L2: one frame: start, fixed steps, update, late update; machines in scene order.
    {"L2_frame_order",
     R"({"objects":[
        {"name":"O","components":[{"type":"StateMachine","name":"M","lateUpdate":true,"handleFixedStep":true,
          "states":[{"name":"A","actions":[)" +
         probe("x") + R"(]}]}]},
        {"name":"P","components":[{"type":"StateMachine","name":"N","lateUpdate":true,"handleFixedStep":true,
          "states":[{"name":"A","actions":[)" +
         probe("y") + R"(]}]}]}]})",
     2,
     {"x.init@1", "x.enter@1", "y.init@1", "y.enter@1", "x.fixedStep@1", "y.fixedStep@1", "x.update@1",
      "y.update@1", "x.lateUpdate@1", "y.lateUpdate@1", "x.fixedStep@2", "y.fixedStep@2", "x.update@2",
      "y.update@2", "x.lateUpdate@2", "y.lateUpdate@2"}},

    // L3: hooks run in list order; a finished action is skipped; every entered action is exited.
    {"L3_finish_in_entry",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a", R"("finishIn":"enter")") + "," +
                 probe("b", R"("eventIn":"update","event":"GO","atFrame":2)") +
                 R"(],"transitions":{"GO":"B"}},{"name":"B"}])",
             R"("lateUpdate":true,)"),
     2,
     {"a.init@1", "b.init@1", "a.enter@1", "b.enter@1", "b.update@1", "b.lateUpdate@1", "b.update@2",
      "M!GO@2", "a.exit@2", "b.exit@2", "M!FINISHED@2"},
     "B"},

    // L4: finishing in a frame hook stops the hooks of this activation; FINISHED follows the pass.
    {"L4_finish_in_fixed_step",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a", R"("finishIn":"fixedStep")") +
                 R"(],"transitions":{"FINISHED":"B"}},{"name":"B","actions":[)" + probe("b") + "]}]",
             R"("lateUpdate":true,"handleFixedStep":true,)"),
     1,
     {"a.init@1", "b.init@1", "a.enter@1", "a.fixedStep@1", "M!FINISHED@1", "a.exit@1", "b.enter@1",
      "b.update@1", "b.lateUpdate@1"}},
    {"L4_finish_in_update",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a", R"("finishIn":"update")") +
                 R"(],"transitions":{"FINISHED":"B"}},{"name":"B","actions":[)" + probe("b") + "]}]",
             R"("lateUpdate":true,"handleFixedStep":true,)"),
     2,
     {"a.init@1", "b.init@1", "a.enter@1", "a.fixedStep@1", "a.update@1", "M!FINISHED@1", "a.exit@1",
      "b.enter@1", "b.lateUpdate@1", "b.fixedStep@2", "b.update@2", "b.lateUpdate@2"}},
    {"L4_finish_in_late_update",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a", R"("finishIn":"lateUpdate")") +
                 R"(],"transitions":{"FINISHED":"B"}},{"name":"B","actions":[)" + probe("b") + "]}]",
             R"("lateUpdate":true,"handleFixedStep":true,)"),
     2,
     {"a.init@1", "b.init@1", "a.enter@1", "a.fixedStep@1", "a.update@1", "a.lateUpdate@1", "M!FINISHED@1",
      "a.exit@1", "b.enter@1", "b.fixedStep@2", "b.update@2", "b.lateUpdate@2"}},

    // L5: FINISHED once every action has finished; an empty state finishes on entry.
    {"L5_finished_waits_for_every_action",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a", R"("finishIn":"update","atFrame":1)") + "," +
             probe("c", R"("finishIn":"update","atFrame":2)") +
             R"(],"transitions":{"FINISHED":"B"}},{"name":"B"}])"),
     2,
     {"a.init@1", "c.init@1", "a.enter@1", "c.enter@1", "a.update@1", "c.update@1", "c.update@2",
      "M!FINISHED@2", "a.exit@2", "c.exit@2", "M!FINISHED@2"},
     "B"},
    {"L5_empty_state_finishes_on_entry",
     machine(R"([{"name":"A","transitions":{"FINISHED":"B"}},{"name":"B","actions":[)" + probe("b") + "]}]"),
     1,
     {"b.init@1", "M!FINISHED@1", "b.enter@1", "b.update@1"}},
    {"L5_finished_once_per_activation",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a", R"("finishIn":"enter")") + "]}]"),
     3,
     {"a.init@1", "a.enter@1", "M!FINISHED@1"},
     "A"},

    // L6: an event from a hook changes state when the hook returns; the rest of the pass is skipped.
    {"L6_event_in_entry",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a1", R"("eventIn":"enter","event":"GO")") + "," +
             probe("a2") + R"(],"transitions":{"GO":"B"}},{"name":"B","actions":[)" + probe("b") + "]}]"),
     1,
     {"a1.init@1", "a2.init@1", "b.init@1", "a1.enter@1", "M!GO@1", "a1.exit@1", "b.enter@1", "b.update@1"}},
    {"L6_event_in_update",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a1") + "," +
                 probe("a2", R"("eventIn":"update","event":"GO")") + "," + probe("a3") +
                 R"(],"transitions":{"GO":"B"}},{"name":"B","actions":[)" + probe("b") + "]}]",
             R"("lateUpdate":true,)"),
     2,
     {"a1.init@1", "a2.init@1", "a3.init@1", "b.init@1", "a1.enter@1", "a2.enter@1", "a3.enter@1",
      "a1.update@1", "a2.update@1", "M!GO@1", "a1.exit@1", "a2.exit@1", "a3.exit@1", "b.enter@1",
      "b.lateUpdate@1", "b.update@2", "b.lateUpdate@2"}},
    {"L6_event_in_late_update",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a1", R"("eventIn":"lateUpdate","event":"GO")") + "," +
                 probe("a2") + R"(],"transitions":{"GO":"B"}},{"name":"B","actions":[)" + probe("b") + "]}]",
             R"("lateUpdate":true,)"),
     2,
     {"a1.init@1", "a2.init@1", "b.init@1", "a1.enter@1", "a2.enter@1", "a1.update@1", "a2.update@1",
      "a1.lateUpdate@1", "M!GO@1", "a1.exit@1", "a2.exit@1", "b.enter@1", "b.update@2", "b.lateUpdate@2"}},
    {"L6_event_in_fixed_step",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a1", R"("eventIn":"fixedStep","event":"GO")") + "," +
                 probe("a2") + R"(],"transitions":{"GO":"B"}},{"name":"B","actions":[)" + probe("b") + "]}]",
             R"("handleFixedStep":true,)"),
     1,
     {"a1.init@1", "a2.init@1", "b.init@1", "a1.enter@1", "a2.enter@1", "a1.fixedStep@1", "M!GO@1",
      "a1.exit@1", "a2.exit@1", "b.enter@1", "b.update@1"}},

    // L7: the first event wins; later ones in the same hook are traced and dropped.
    {"L7_first_event_wins",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a", R"("eventIn":"update","event":"GO BACK")") +
             R"(],"transitions":{"GO":"B","BACK":"C"}},{"name":"B"},{"name":"C"}])"),
     1,
     {"a.init@1", "a.enter@1", "a.update@1", "M!GO@1", "M!BACK@1", "a.exit@1", "M!FINISHED@1"},
     "B"},

    // L8: an event without a transition does nothing; a state's own transition beats a global one.
    {"L8_unhandled_event",
     machine("[{\"name\":\"A\",\"actions\":[" +
             probe("a", R"("eventIn":"update","event":"NOPE","atFrame":1)") +
             R"(],"transitions":{"GO":"B"}},{"name":"B"}])"),
     2,
     {"a.init@1", "a.enter@1", "a.update@1", "M!NOPE@1", "a.update@2"},
     "A"},
    {"L8_state_transition_before_global",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a", R"("eventIn":"update","event":"RESET")") +
                 R"(],"transitions":{"RESET":"B"}},{"name":"B"},{"name":"C"}])",
             R"("globalTransitions":{"RESET":"C"},)"),
     1,
     {"a.init@1", "a.enter@1", "a.update@1", "M!RESET@1", "a.exit@1", "M!FINISHED@1"},
     "B"},
    {"L8_global_transition",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a", R"("eventIn":"update","event":"RESET")") +
                 R"(]},{"name":"C"}])",
             R"("globalTransitions":{"RESET":"C"},)"),
     1,
     {"a.init@1", "a.enter@1", "a.update@1", "M!RESET@1", "a.exit@1", "M!FINISHED@1"},
     "C"},

    // L9: events sent and finishing inside exit hooks are ignored.
    {"L9_event_in_exit_is_ignored",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a", R"("eventIn":"exit","event":"BACK TYPO")") + "," +
             probe("b", R"("eventIn":"update","event":"GO")") +
             R"(],"transitions":{"GO":"B"}},{"name":"B","transitions":{"BACK":"A"}}])"),
     1,
     {"a.init@1", "b.init@1", "a.enter@1", "b.enter@1", "a.update@1", "b.update@1", "M!GO@1", "a.exit@1",
      "b.exit@1", "M!FINISHED@1"},
     "B"},

    // L10: events from outside a machine's hooks change its state at once; the input of frame 1
    // comes before machines start, so an event there reaches no state.
    {"L10_event_from_another_machine",
     R"({"objects":[
        {"name":"O","components":[{"type":"StateMachine","name":"M","states":[{"name":"A","actions":[)" +
         probe("a", R"("eventIn":"update","event":"GO","eventTo":"P","atFrame":1)") + R"(]}]}]},
        {"name":"P","components":[{"type":"StateMachine","name":"N","states":[
          {"name":"A","actions":[)" +
         probe("x") + R"(],"transitions":{"GO":"B"}},{"name":"B","actions":[)" + probe("y") + R"(]}]}]}]})",
     1,
     {"a.init@1", "a.enter@1", "x.init@1", "y.init@1", "x.enter@1", "a.update@1", "N!GO@1", "x.exit@1",
      "y.enter@1", "y.update@1"}},
    {"L10_event_from_the_timeline",
     R"({"objects":[{"name":"O","components":[{"type":"StateMachine","name":"M","states":[
          {"name":"A","actions":[)" +
         probe("a") + R"(],"transitions":{"GO":"B"}},{"name":"B","actions":[)" + probe("b") + R"(]}]}]}],
        "input":[{"frame":1,"event":{"to":"O","name":"GO"}},{"frame":2,"event":{"to":"O","machine":"M","name":"GO"}}]})",
     2,
     {"a.init@1", "b.init@1", "a.enter@1", "a.update@1", "M!GO@2", "a.exit@2", "b.enter@2", "b.update@2"}},

    // L11: a machine that changes state more than 100 times in a frame is stopped.
    {"L11_transition_cap",
     machine(R"([{"name":"A","transitions":{"FINISHED":"B"}},{"name":"B","transitions":{"FINISHED":"A"}}])"),
     1, Lines(100, "M!FINISHED@1"), "B", "More than 100 transitions in one frame; stopped in state B"},

    // L12: an exception from a hook is logged; the action stays unfinished; the pass goes on.
    {"L12_exception_contained",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a", R"("throwIn":"update","finishIn":"update")") +
             "," + probe("b") + R"(],"transitions":{"FINISHED":"B"}},{"name":"B"}])"),
     2,
     {"a.init@1", "b.init@1", "a.enter@1", "b.enter@1", "a.update@1", "b.update@1", "a.update@2",
      "b.update@2"},
     "A",
     "Exception in update: probe failed"},

    // L13: late updates only for machines that ask, in their data or from an action's init.
    {"L13_no_late_update_unless_asked",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a") + "]}]"),
     1,
     {"a.init@1", "a.enter@1", "a.update@1"}},
    {"L13_late_update_asked_at_init",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a") + "," + probe("b", R"("late":true)") + "]}]"),
     1,
     {"a.init@1", "b.init@1", "a.enter@1", "b.enter@1", "a.update@1", "b.update@1", "a.lateUpdate@1",
      "b.lateUpdate@1"}},

    // L14: fixed steps once the flag is set; set at init, the first frame's fixed steps run.
    {"L14_fixed_step_flag_set_at_init",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a", R"("fixedIn":"init")") + "]}]"),
     1,
     {"a.init@1", "a.enter@1", "a.fixedStep@1", "a.update@1"}},

    // L15: the flag travels up the host chain; hosts are prepared again without a second init.
    {"L15_host_machines_get_the_flag",
     R"({"objects":[{"name":"O","components":[
        {"type":"StateMachine","name":"H","states":[{"name":"A","actions":[)" +
         probe("h") + R"(]}]},
        {"type":"StateMachine","name":"L","host":{"object":"O","machine":"H"},"states":[{"name":"A","actions":[)" +
         probe("l", R"("fixedIn":"init")") + R"(]}]}]}]})",
     2,
     {"h.init@1", "h.enter@1", "l.init@1", "l.enter@1", "h.fixedStep@1", "l.fixedStep@1", "h.update@1",
      "l.update@1", "h.fixedStep@2", "l.fixedStep@2", "h.update@2", "l.update@2"}},

    // L16: event data is one record per engine; the receiving state's entry sees it, and it stays
    // until the next sender replaces it.
    {"L16_event_data_lifetime",
     machine("[{\"name\":\"A\",\"actions\":[" +
             probe("a", R"("eventIn":"update","event":"GO","data":"hello")") +
             R"(],"transitions":{"GO":"B"}},{"name":"B","actions":[)" +
             probe("b", R"("readData":true,"eventIn":"update","event":"NEXT","atFrame":3)") +
             R"(],"transitions":{"NEXT":"C"}},{"name":"C","actions":[)" + probe("c", R"("readData":true)") +
             "]}]"),
     3,
     {"a.init@1", "b.init@1", "c.init@1", "a.enter@1", "a.update@1", "M!GO@1", "a.exit@1", "b.enter@1",
      "b.data=hello@1", "b.update@2", "b.update@3", "M!NEXT@3", "b.exit@3", "c.enter@3", "c.data=hello@3"}},

    // L17: fields keep their values between activations; each entry starts unfinished.
    {"L17_fields_persist_and_entries_start_unfinished",
     machine("[{\"name\":\"A\",\"actions\":[" +
             probe("a", R"("countEntries":true,"finishIn":"init","eventIn":"update","event":"AGAIN")") +
             R"(],"transitions":{"AGAIN":"A"}}])"),
     2,
     {"a.init@1", "a.enter#1@1", "a.update@1", "M!AGAIN@1", "a.exit@1", "a.enter#2@1", "a.update@2",
      "M!AGAIN@2", "a.exit@2", "a.enter#3@2"}},

    // L18: events sent from init are ignored: no state is active yet.
    {"L18_event_in_init_is_ignored",
     machine("[{\"name\":\"A\",\"actions\":[" + probe("a", R"("eventIn":"init","event":"GO")") +
             R"(],"transitions":{"GO":"B"}},{"name":"B"}])"),
     1,
     {"a.init@1", "a.enter@1", "a.update@1"},
     "A"},
};

class LifecycleConformance : public ::testing::TestWithParam<Rule> {};

TEST_P(LifecycleConformance, Rule) {
  const Rule& r = GetParam();
  ProbeScene s(r.scene);
  s.step(r.frames);
  EXPECT_EQ(s.lines(), r.lines);
  if (r.state) {
    ASSERT_NE(s.machine("O", "M"), nullptr);
    EXPECT_EQ(s.machine("O", "M")->activeStateName(), r.state);
  }
  if (r.log) {
    EXPECT_TRUE(s.engine.log.contains(r.log, true)) << "missing log line: " << r.log;
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, LifecycleConformance, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<Rule>& i) { return std::string(i.param.id); });

}  // namespace
}  // namespace swkit::test
