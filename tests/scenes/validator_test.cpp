// The scene validator: a table of small scenes and exactly what `swplay check` reports for each.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "platform/fsm/catalog.hpp"
#include "platform/fsm/fsm_traits.hpp"
#include "platform/fsm/state_machine.hpp"
#include "player/core/player.hpp"
#include "player/core/validator.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit::test {
namespace {

/// A component that actions require on their target; it declares an event it sends on its own.
class Marker final : public Component {
public:
  // Scenes name the component by this string in "type", and findings repeat it, as in "carries no
  // Marker", so renaming it breaks both the scene texts and the expected messages.
  static constexpr const char* kTypeName = "Marker";
  std::string_view typeName() const override { return kTypeName; }
  static void describe(Describe<Marker>& d) {
    // The declared event counts as sent on any object that carries the component: in the case
    // transitions_on_events_nothing_sends, O has a transition on MARKED that no action or input
    // entry sends, and it draws no warning, while NEVER does.
    d.category("Test").description("Marks an object.").sends({"MARKED"});
  }
};

/// A component with a required reference that must carry a Marker.
class Pointer final : public Component {
public:
  static constexpr const char* kTypeName = "Pointer";
  std::string_view typeName() const override { return kTypeName; }
  Ref<SceneObject> target;
  static void describe(Describe<Pointer>& d) {
    d.category("Test").description("Points at a marked object.");
    // The two rules report at different places. A missing target is an error at the component
    // itself (/objects/0/components/0), a target without a Marker is an error at the field
    // (/objects/1/components/0/target).
    d.field("target", &Pointer::target).required().mustCarry<Marker>();
  }
};

/// An action with a target that must carry a Marker, an any-kind value and a configuration check.
class UseMarker final : public StateAction {
public:
  static constexpr const char* kTypeName = "UseMarker";
  OwnerDefault targetObject;
  FloatVar amount;
  // An any-kind slot takes a variable of whatever kind, so a binding that disagrees with its
  // stated type is a warning, not an error: {"type":"int","var":"g"} with the float g gives "this
  // parameter carries an int".
  AnyVar extra;
  bool everyFrame = false;
  // These defaults are what a left-out parameter is checked with. A cleared target stands for the
  // owner, so a bare {"type":"UseMarker"} on O passes both the required and the Marker rule; an
  // amount of none() is no constant, so ErrorCheck has nothing to say.
  void reset() override {
    targetObject.clear();
    amount = FloatVar::none();
    everyFrame = false;
  }
  void enter() override {
    // With everyFrame set nothing in this class calls finish(), so a state made up of such actions
    // has no source for FINISHED. The case finished_on_a_state_that_repeats_every_frame relies on
    // this flag.
    if (!everyFrame) finish();
  }
  // Returns an empty string when there is nothing to report. Only a constant is judged, since a
  // bound variable gets its value at run time: -1 gives the message, {"var":"g"} gives none.
  std::string ErrorCheck() const {
    return amount.state() == SlotState::Constant && amount.stored() < 0 ? "amount must not be negative" : "";
  }
  static void describe(Describe<UseMarker>& d) {
    // The check sees the action as a whole, so its message is reported at the action's path
    // (/states/0/actions/0) and not at the "amount" parameter.
    d.category("Test").description("Uses a marked object.").check(&UseMarker::ErrorCheck);
    // Required here means not explicitly emptied: {"var":null} is an error, leaving the parameter
    // out is not, because the default already names the owner.
    d.param("targetObject", &UseMarker::targetObject).required().mustCarry<Marker>();
    d.param("amount", &UseMarker::amount);
    d.param("extra", &UseMarker::extra);
    d.param("everyFrame", &UseMarker::everyFrame);
  }
};

/// One slot kind read (`in`) and stored into (`out`): the action type is the slot's kind name.
template <class T>
class SlotProbe final : public StateAction {
public:
  // Each instantiation registers under its slot's name, for example FloatVar for float. The slot
  // kinds test writes that name as the action type, so the two must agree.
  static constexpr const char* kTypeName = slotKindName<T>();
  Slot<T> in, out;
  // Both slots start unset and neither is marked required, so a test action may give only "in" or
  // only "out" without a finding about the other.
  void reset() override {
    in = Slot<T>::none();
    out = Slot<T>::none();
  }
  void enter() override {
    out.setValue(in.value());
    finish();
  }
  static void describe(Describe<SlotProbe>& d) {
    d.category("Test").description("Stores what it reads.");
    d.param("in", &SlotProbe::in);
    // Marking the slot as an output turns the checks round: a constant becomes an error, and so
    // does a variable of a kind that could be read only by conversion.
    d.param("out", &SlotProbe::out).output();
  }
};

// Built on first use and then shared by the tests below. The lambda fills a local catalog so that
// the shared one can be const.
const Catalog& checkCatalog() {
  static const Catalog c = [] {
    Catalog cat;
    cat.addComponent<Marker>();
    cat.addComponent<Pointer>();
    cat.addAction<UseMarker>();
    // One probe for each row of the table in ValidatorSlotKinds; a row whose type is not added
    // here would fail as an unknown action type.
    cat.addAction<SlotProbe<float>>();
    cat.addAction<SlotProbe<int>>();
    cat.addAction<SlotProbe<bool>>();
    cat.addAction<SlotProbe<std::string>>();
    cat.addAction<SlotProbe<Vector2>>();
    cat.addAction<SlotProbe<Vector3>>();
    cat.addAction<SlotProbe<Color>>();
    cat.addAction<SlotProbe<Rect>>();
    cat.addAction<SlotProbe<Quaternion>>();
    cat.addAction<SlotProbe<Ref<SceneObject>>>();
    return cat;
  }();
  return c;
}

/// Object "O" (carrying a Marker) with machine "M" of these states, plus object "Bare".
std::string scene(const std::string& states, const std::string& extra = "", const std::string& input = "[]") {
  // The extra text is spliced in just before "states", so it must be empty or end with a comma, as
  // in "start":"Missing", above. Bare has no components, which makes it the target that fails the
  // Marker rule and the event receiver without a machine.
  return R"({"globals":{"g":{"float":1}},"objects":[
      {"name":"O","components":[{"type":"Marker"},{"type":"StateMachine","name":"M",)" +
         extra + R"("states":)" + states + R"(}]},
      {"name":"Bare"}],"input":)" +
         input + "}";
}

// Holds only while scene() lists O first and puts the Marker (component 0) before the machine
// (component 1).
constexpr const char* M = "/objects/0/components/1";

// For example at("/start") gives /objects/0/components/1/start.
std::string at(const std::string& rest) { return std::string(M) + rest; }

struct Case {
  const char* name;
  std::string json;
  std::vector<std::string> findings;  ///< formatted, in report order
};

// The tests further down pick cases by position: 0 (clean), 6 (one error), 7 (two errors, three
// warnings) and 10 (warnings only). Add new cases at the end, or adjust those indices. Many scenes
// pair a fault with a near miss that must stay silent. In unreachable_states, B is reached from A,
// and D through the global transition, so only Island and C are reported: C does have a transition
// leading to it, but it starts from Island, which nothing reaches.
const Case kCases[] = {
    {"clean_scene_has_no_findings",
     scene(R"([
        {"name":"Idle","actions":[{"type":"KeyPressed","key":"Space","sendEvent":"GO"},
                                  {"type":"UseMarker","targetObject":"owner","amount":{"var":"g"}}],
         "transitions":{"GO":"Wait"}},
        {"name":"Wait","actions":[{"type":"Wait","time":0.5,"finishEvent":"DONE"}],
         "transitions":{"DONE":"Idle","FINISHED":"Idle","STOP":"Idle"}}])",
           "", R"([{"frame":3,"event":{"to":"O","machine":"M","name":"STOP"}}])"),
     {}},

    {"unknown_states_are_all_reported",
     scene(R"([{"name":"A","transitions":{"GO":"Nowhere","BACK":"Gone"}}])", R"("start":"Missing",)"),
     {"error: check.json: " + at("/start") + ": unknown state \"Missing\"",
      "error: check.json: " + at("/states/0/transitions/GO") + ": unknown state \"Nowhere\"",
      "error: check.json: " + at("/states/0/transitions/BACK") + ": unknown state \"Gone\""}},

    {"bindings_to_unknown_variables_and_of_the_wrong_kind",
     scene(R"([{"name":"A","actions":[
        {"type":"FloatAdd","floatVariable":{"var":"speeed"},"add":{"var":"name"}},
        {"type":"UseMarker","extra":{"type":"int","var":"g"}}]}])",
           R"("variables":{"name":{"string":"x"}},)"),
     {"error: check.json: " + at("/states/0/actions/0/floatVariable/var") + ": unknown variable \"speeed\"",
      "error: check.json: " + at("/states/0/actions/0/add/var") +
          ": variable \"name\" is a string, expected a variable that gives a float",
      "warning: check.json: " + at("/states/0/actions/1/extra/var") +
          ": variable \"g\" is a float; this parameter carries an int"}},

    // Left out, a parameter keeps its reset default: Wait's time of 1 s is set, SendEvent's event is not.
    {"required_parameters_unset",
     scene(R"([{"name":"A","actions":[
        {"type":"SendEvent"},
        {"type":"FloatAdd","floatVariable":{"var":null},"add":1},
        {"type":"UseMarker","targetObject":{"var":null}},
        {"type":"Wait"},
        {"type":"FloatAdd","add":1}]}])"),
     {"error: check.json: " + at("/states/0/actions/0") + ": required parameter \"sendEvent\" is not set",
      "error: check.json: " + at("/states/0/actions/1/floatVariable") +
          ": required parameter \"floatVariable\" is not set",
      "error: check.json: " + at("/states/0/actions/2/targetObject") +
          ": required parameter \"targetObject\" is not set",
      "error: check.json: " + at("/states/0/actions/4") +
          ": required parameter \"floatVariable\" is not set"}},

    {"targets_that_lack_the_component",
     scene(R"([{"name":"A","actions":[
        {"type":"UseMarker","targetObject":"Bare"},
        {"type":"UseMarker","targetObject":{"var":"bare"}},
        {"type":"UseMarker","targetObject":{"var":"later"}},
        {"type":"UseMarker"}]}])",
           R"("variables":{"bare":{"sceneObject":"Bare"},"later":{"sceneObject":null}},)"),
     {"error: check.json: " + at("/states/0/actions/0/targetObject") +
          ": \"targetObject\" names \"Bare\", which carries no Marker",
      "error: check.json: " + at("/states/0/actions/1/targetObject") +
          ": \"targetObject\" names \"Bare\", which carries no Marker"}},

    {"component_fields_required_and_checked",
     R"({"objects":[{"name":"A","components":[{"type":"Pointer"}]},
                    {"name":"B","components":[{"type":"Pointer","target":"A"}]}]})",
     {"error: check.json: /objects/0/components/0: required field \"target\" is not set",
      "error: check.json: /objects/1/components/0/target: \"target\" names \"A\", which carries no Marker"}},

    {"configuration_check_of_the_type",
     scene(R"([{"name":"A","actions":[{"type":"UseMarker","amount":-1}]}])"),
     {"error: check.json: " + at("/states/0/actions/0") + ": amount must not be negative"}},

    {"events_that_no_transition_takes",
     scene(
         R"([
        {"name":"A","actions":[{"type":"SendEvent","sendEvent":"TYPO"},{"type":"SendEvent","sendEvent":"LATER"}],
         "transitions":{"GO":"B"}},
        {"name":"B","transitions":{"LATER":"A"}}])",
         "",
         R"([{"frame":2,"event":[{"to":"O","machine":"M","name":"GO"},{"to":"O","machine":"M","name":"HUH"}]},
                   {"frame":2,"event":{"to":"Bare","name":"GO"}},
                   {"frame":1,"event":{"to":"O","name":"GO"}}])"),
     {"error: check.json: /input/1/event: no state machine on \"Bare\"",
      "warning: check.json: /input/2/event: machines start after the input of frame 1, so this event reaches "
      "no "
      "state; send it at frame 2",
      "error: check.json: " + at("/states/0/actions/0/sendEvent") +
          ": event \"TYPO\" has no transition in any state of \"O/M\"",
      "warning: check.json: " + at("/states/0/actions/1/sendEvent") +
          ": event \"LATER\" has no transition in state \"A\" (only in \"B\")",
      "warning: check.json: /input/0/event/1: event \"HUH\" has no transition in any state of \"O/M\""}},

    {"transitions_on_events_nothing_sends",
     scene(R"([
        {"name":"A","actions":[{"type":"SendEventToMachine","targetObject":"O","eventName":"BYTEXT"}],
         "transitions":{"BYTEXT":"B","NEVER":"B","MARKED":"B"}},
        {"name":"B"}])",
           R"("globalTransitions":{"RESET":"A"},)"),
     {"warning: check.json: " + at("/states/0/transitions/NEVER") +
          ": no action, timeline entry or text in the scene sends \"NEVER\"",
      "warning: check.json: " + at("/globalTransitions/RESET") +
          ": no action, timeline entry or text in the scene sends \"RESET\""}},

    {"finished_on_a_state_that_repeats_every_frame",
     scene(R"([
        {"name":"A","actions":[{"type":"UseMarker","everyFrame":true},{"type":"DebugLog","text":"x","everyFrame":true}],
         "transitions":{"FINISHED":"B"}},
        {"name":"B","actions":[{"type":"UseMarker","everyFrame":true},{"type":"Wait","time":1}],
         "transitions":{"FINISHED":"A"}}])"),
     {"warning: check.json: " + at("/states/0/transitions/FINISHED") +
      ": every action of state \"A\" repeats every frame (everyFrame is set); FINISHED comes only if each "
      "finishes by itself"}},

    {"unreachable_states",
     scene(
         R"([{"name":"A","transitions":{"FINISHED":"B"}},{"name":"B"},{"name":"Island","transitions":{"FINISHED":"C"}},
               {"name":"C"},{"name":"D"}])",
         R"("globalTransitions":{"FINISHED":"D"},)"),
     {"warning: check.json: " + at("/states/2") +
          ": state \"Island\" cannot be reached from the start state \"A\"",
      "warning: check.json: " + at("/states/3") +
          ": state \"C\" cannot be reached from the start state \"A\""}},

    {"other_load_errors_in_the_same_format",
     scene(R"([{"name":"A","actions":[{"type":"NoSuchAction"}]}])"),
     {"error: check.json: " + at("/states/0/actions/0/type") + ": unknown action type \"NoSuchAction\""}},
};

class Validator : public ::testing::TestWithParam<Case> {};

// The expected order is that of the report, not of the document: in
// events_that_no_transition_takes, the findings for /input/1 and /input/2 come before those of the
// actions, and /input/0/event/1 comes last.
TEST_P(Validator, ReportsExactlyTheseFindings) {
  const Case& c = GetParam();
  std::vector<std::string> got;
  for (const CheckIssue& i : checkScene(checkCatalog(), Json::parse(c.json), "check.json"))
    got.push_back(formatIssue(i));
  // Comparing the whole lists makes a surplus, missing or reordered finding fail, not just a wrong
  // text.
  EXPECT_EQ(got, c.findings);
}

// The case name becomes the end of the test name, so it must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Validator, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// Every slot kind that a parameter can be (the platform reads no ObjectVar parameter): a constant and a
// variable the action cannot read, a constant given to an output, and a variable of another kind bound to an
// output, each reported at its parameter with the kind it needs; what the slot can read (its own kind, a kind
// the runtime converts) is not.
TEST(ValidatorSlotKinds, BindingsAndConstantsEachKindCannotTake) {
  struct Row {
    const char* slot;       ///< slot kind, also the probe action's type
    const char* own;        ///< variable kind of the slot's own kind ("float")
    const char* good;       ///< a constant the slot takes
    const char* converted;  ///< a variable kind the slot reads converted, or nullptr
    const char* foreign;    ///< a variable kind the slot cannot read
    const char* bad;        ///< a constant the slot cannot take
    const char* says;       ///< what the loader says of it
  };
  // A conversion applies to variables, not to constants: IntVar reads a float variable, yet
  // refuses the constant 2.5. The last column is only the start of the message.
  const Row rows[] = {
      {"FloatVar", "float", "1.5", "int", "string", R"("fast")", "expected a number, got a string"},
      {"IntVar", "int", "2", "float", "vector3", "2.5", "expected an integer, got a number"},
      {"BoolVar", "bool", "true", "int", "string", R"("yes")", "expected true or false, got a string"},
      {"StringVar", "string", R"("text")", nullptr, "float", "5", "expected a string, got an integer"},
      {"Vector2Var", "vector2", "[1, 2]", "vector3", "float", "[1]", "expected an array of 2 numbers"},
      {"Vector3Var", "vector3", "[1, 2, 3]", "vector2", "string", R"("up")",
       "expected an array of 3 numbers"},
      {"ColorVar", "color", "[1, 0, 0, 1]", "vector4", "float", R"("red")", "expected a colour"},
      {"RectVar", "rect", "[0, 0, 1, 1]", nullptr, "vector2", "[1, 2]", "expected a rectangle"},
      {"QuaternionVar", "quaternion", "[0, 90, 0]", "vector4", "string", "7", "expected Euler angles"},
      {"SceneObjectVar", "sceneObject", R"("Bare")", "object", "int", "true", "expected an object path"},
  };
  // Every kind named in the rows needs an entry here, otherwise its binding would be reported as
  // an unknown variable instead of a wrong kind.
  const char* initial[][2] = {{"float", "0"},
                              {"int", "0"},
                              {"bool", "false"},
                              {"string", R"("")"},
                              {"vector2", "[0, 0]"},
                              {"vector3", "[0, 0, 0]"},
                              {"vector4", "[0, 0, 0, 0]"},
                              {"color", "[0, 0, 0, 1]"},
                              {"rect", "[0, 0, 0, 0]"},
                              {"quaternion", "[0, 0, 0]"},
                              {"object", "null"},
                              {"sceneObject", "null"}};
  std::string variables;
  // Builds "v_float":{"float":0},"v_int":{"int":0} and so on; the comma is left out only before
  // the first entry.
  for (auto& [kind, value] : initial)
    variables +=
        std::string(variables.empty() ? "" : ",") + "\"v_" + kind + "\":{\"" + kind + "\":" + value + "}";
  for (const Row& r : rows) {
    auto var = [](const char* kind) { return std::string(R"({"var":"v_)") + kind + "\"}"; };
    auto action = [&](const std::string& params) {
      return std::string(R"({"type":")") + r.slot + "\"," + params + "}";
    };
    // Seven actions for each row. 0 to 2 are accepted: a good constant with a matching output, a
    // variable of the slot's own kind, a convertible one. 3 to 6 give one error each: a foreign
    // variable, a bad constant, a constant output, an output bound to another kind. Where a row
    // has no convertible kind, action 2 repeats the own kind and action 6 uses the foreign one, so
    // the indices and the count of four hold for every row.
    std::string actions =
        action(R"("in":)" + std::string(r.good) + R"(,"out":)" + var(r.own)) + "," +
        action(R"("in":)" + var(r.own)) + "," + action(R"("in":)" + var(r.converted ? r.converted : r.own)) +
        "," + action(R"("in":)" + var(r.foreign)) + "," + action(R"("in":)" + std::string(r.bad)) + "," +
        action(R"("out":)" + std::string(r.good)) + "," +
        action(R"("out":)" + var(r.converted ? r.converted : r.foreign));
    std::string json =
        scene(R"([{"name":"A","actions":[)" + actions + "]}]", R"("variables":{)" + variables + "},");
    std::vector<CheckIssue> issues = checkScene(checkCatalog(), Json::parse(json), "check.json");
    SCOPED_TRACE(r.slot);
    // Dumping adds quotes and the next line cuts them off, so "float" ends up as plain float.
    std::string want = Json(std::string(r.own)).dump();
    want = want.substr(1, want.size() - 2);
    auto a = [](int i, const char* rest) { return at("/states/0/actions/" + std::to_string(i) + rest); };
    // The checks below index issues[0] to issues[3], so a wrong count must end the test here. The
    // lambda lists the findings only when the assertion fails.
    ASSERT_EQ(issues.size(), 4u) << [&] {
      std::string all;
      for (const CheckIssue& i : issues) all += formatIssue(i) + "\n";
      return all;
    }();
    for (const CheckIssue& i : issues) EXPECT_TRUE(i.isError()) << formatIssue(i);
    // The messages choose the article by the first letter of the kind: "a float", but "an int" and
    // "an object".
    std::string article = std::string_view("aeiou").find(r.own[0]) != std::string_view::npos ? "an " : "a ";
    std::string kindNeeded = article + want;
    EXPECT_EQ(issues[0].path, a(3, "/in/var"));
    // For the FloatVar row: variable "v_string" is a string, expected a variable that gives a
    // float.
    EXPECT_EQ(issues[0].message,
              "variable \"v_" + std::string(r.foreign) + "\" is " +
                  (std::string_view("aeiou").find(r.foreign[0]) != std::string_view::npos ? "an " : "a ") +
                  r.foreign + ", expected a variable that gives " + kindNeeded);
    EXPECT_EQ(issues[1].path, a(4, "/in"));
    // Only the two ends are compared: what the loader says of the value, and the slot it was meant
    // for, such as ("in" is a FloatVar).
    EXPECT_TRUE(issues[1].message.starts_with(r.says)) << issues[1].message;
    EXPECT_TRUE(issues[1].message.ends_with("(\"in\" is a " + std::string(r.slot) + ")"))
        << issues[1].message;
    // A constant is reported at the parameter itself, a binding at its "var" member, hence /out
    // here and /out/var for action 6.
    EXPECT_EQ(issues[2].path, a(5, "/out"));
    EXPECT_EQ(issues[2].message, "\"out\" is an output: the action stores " + kindNeeded +
                                     " there, and a constant keeps it where nothing reads it; bind " +
                                     kindNeeded + " variable ({ \"var\": NAME })");
    // Conversion helps reading only: FloatVar accepts v_int for "in" in action 2, but the same
    // variable is refused for "out".
    EXPECT_EQ(issues[3].path, a(6, "/out/var"));
    EXPECT_TRUE(issues[3].message.ends_with("but \"out\" is an output that stores " + kindNeeded + ": bind " +
                                            kindNeeded + " variable"))
        << issues[3].message;
  }
}

std::filesystem::path writeScene(const TempDir& dir, const std::string& name, const std::string& json) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // its path is handed on.
  std::ofstream(dir / name) << json;
  return dir / name;
}

TEST(ValidatorCommand, ClosingLineCountsErrorsAndWarnings) {
  auto issues = checkScene(checkCatalog(), Json::parse(kCases[7].json), "check.json");
  std::ostringstream out;
  // The result is 2, the number of errors, although five findings are printed. The newline
  // expected before the closing line shows that it stands on a line of its own.
  EXPECT_EQ(printIssues(issues, out), 2);
  EXPECT_TRUE(out.str().ends_with("\n2 errors, 3 warnings\n")) << out.str();
  std::ostringstream none;
  EXPECT_EQ(printIssues({}, none), 0);
  EXPECT_EQ(none.str(), "0 errors, 0 warnings\n");
}

TEST(ValidatorCommand, MalformedOrMissingFilesAreErrors) {
  const TempDir dir;
  auto bad = writeScene(dir, "bad.json", "{ \"objects\": [ ");
  // A parse failure must come back as a single finding rather than as an exception.
  auto issues = checkSceneFile(checkCatalog(), bad);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_TRUE(issues[0].isError());
  EXPECT_TRUE(issues[0].message.starts_with("malformed JSON")) << issues[0].message;
  auto missing = checkSceneFile(checkCatalog(), bad.parent_path() / "missing.json");
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].message, "cannot open the file");
}

/// Runs swplay's run subcommand in process, with --strict added as main() adds it.
int runStrict(const std::filesystem::path& scene, std::string& out) {
  CLI::App app;
  // Starts at a value that no test expects, so a run that never sets a result cannot pass for a
  // success.
  int exitCode = -1;
  addRunCommand(app, checkCatalog(), exitCode);
  // Must come after addRunCommand, since get_subcommand throws when "run" does not exist yet.
  addStrictOption(*app.get_subcommand("run"), checkCatalog());
  testing::internal::CaptureStderr();
  try {
    // CLI11 splits this string at spaces, so the scene path must contain none. Two frames are
    // enough, as the tests look only at the exit code and the error output.
    app.parse("run --strict --quiet --frames 2 " + scene.string());
  } catch (const CLI::RuntimeError& e) {
    // A command that stops by throwing gets here, and the code it carries replaces the initial -1.
    exitCode = e.get_exit_code();
  }
  out = testing::internal::GetCapturedStderr();
  return exitCode;
}

TEST(ValidatorCommand, StrictRunChecksFirstAndStopsOnAnError) {
  std::string err;
  const TempDir dir;
  // A single error (amount is -1) is enough to stop the run with exit code 1, and it also shows
  // the singular form in "1 error, 0 warnings".
  auto bad = writeScene(dir, "strict_bad.json", kCases[6].json);
  EXPECT_EQ(runStrict(bad, err), 1);
  EXPECT_NE(err.find("amount must not be negative"), std::string::npos) << err;
  EXPECT_NE(err.find("1 error, 0 warnings"), std::string::npos) << err;

  // This case gives two warnings and no error, so they are printed and the run still ends with 0.
  auto warned = writeScene(dir, "strict_warned.json", kCases[10].json);
  EXPECT_EQ(runStrict(warned, err), 0) << "warnings do not stop the run";
  EXPECT_NE(err.find("state \"Island\" cannot be reached"), std::string::npos) << err;

  auto clean = writeScene(dir, "strict_clean.json", kCases[0].json);
  EXPECT_EQ(runStrict(clean, err), 0);
  // Not even the "0 errors, 0 warnings" line may appear. The output is replaced on each call of
  // runStrict, so nothing from the earlier runs is left in it.
  EXPECT_EQ(err, "") << "a clean scene prints nothing before running";
}

}  // namespace
}  // namespace swkit::test
