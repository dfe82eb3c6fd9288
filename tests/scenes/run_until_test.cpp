// `swplay run --until`: each kind of condition, the bounds that come first (exit 3), conditions
// that name what the scene lacks (exit 1 before any frame), the same conditions in scenarios,
// and the wait on I/O between frames against a slow loopback server.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "catalog/builtin_catalog.hpp"
#include "player/core/player.hpp"
#include "player/core/scenario.hpp"
#include "tests/support/http_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit::test {
namespace {

using Clock = std::chrono::steady_clock;

// Machine Timer/Clock waits half a second (30 frames at 1/60 s), then rings and logs a line.
constexpr const char* kTimer = R"({
  "objects": [ { "name": "Timer", "components": [
    { "type": "StateMachine", "name": "Clock", "start": "Ticking",
      "states": [
        { "name": "Ticking", "actions": [ { "type": "Wait", "time": 0.5, "finishEvent": "RING" } ],
          "transitions": { "RING": "Rung" } },
        { "name": "Rung", "actions": [ { "type": "DebugLog", "text": "rang the bell" } ] },
        { "name": "Never" } ] } ] } ]
})";

// Keeps the two streams apart, because a test checks which one a message went to: a met condition
// is reported on `out`, while a bound, a failure condition or a load error is reported on `err`.
struct Ran {
  int status;
  std::string out, err;
};

// Runs scenes in this process through `runScene`, without starting the program. Each test gets its
// own fixture and so its own folder: `write` puts scene files there, `options` points a run at it,
// and `run` plays it and captures what it printed.
class RunUntil : public ::testing::Test {
protected:
  // The stream is a temporary, closed at the end of the statement, so the text is on disk before a
  // following `run` opens the file.
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
  // Takes the conditions as text and puts them through `parseUntil`, so these tests also depend on
  // the forms that UntilParse checks. The save, cache and resource folders all lie inside the
  // test's folder. The frame bound and the timeout keep their defaults unless the test sets them
  // afterwards.
  RunOptions options(const std::string& scene, std::vector<std::string> until,
                     std::vector<std::string> failOn = {}) {
    RunOptions o;
    o.scene = dir / scene;
    o.saveDir = dir / "save";
    o.cacheDir = dir / "cache";
    o.resourcesDir = dir / "resources";
    // A text that does not parse is recorded as a test failure and left out of the list. The check
    // does not stop the test, hence the second look at `c` before it is dereferenced.
    auto parse = [](const std::vector<std::string>& texts, std::vector<UntilCondition>& out) {
      for (const std::string& text : texts) {
        std::string why;
        std::optional<UntilCondition> c = parseUntil(text, why);
        EXPECT_TRUE(c) << text << ": " << why;
        if (c) out.push_back(*c);
      }
    };
    parse(until, o.until);
    parse(failOn, o.failOn);
    return o;
  }
  // `status` is the value `runScene` returns: 0, 1 for a load error, `kExitNotMet` or
  // `kExitFailOn` in these tests.
  Ran run(const RunOptions& o) {
    std::ostringstream out, err;
    int status = runScene(builtinCatalog(), o, out, err);
    return {status, out.str(), err.str()};
  }
  TempDir dir;
};

TEST(UntilParse, FormsAndMistakes) {
  struct Case {
    const char* text;
    UntilCondition::Kind kind;
    const char* machine;
    const char* name;
    int frame;
  };
  using K = UntilCondition::Kind;
  // The log case holds a second colon: the kind ends at the first one and the rest is kept whole,
  // so "log:rang the: bell" looks for "rang the: bell". Fields that a kind does not use stay empty
  // or 0.
  for (const Case& c : {Case{"Timer/Clock:Rung", K::State, "Timer/Clock", "Rung", 0},
                        Case{"event:RING", K::Event, "", "RING", 0},
                        Case{"log:rang the: bell", K::Log, "", "rang the: bell", 0},
                        Case{"frame:12", K::Frame, "", "", 12}}) {
    std::string why;
    std::optional<UntilCondition> u = parseUntil(c.text, why);
    // Stops the test here on a parse failure, since the lines below dereference `u`.
    ASSERT_TRUE(u) << c.text << ": " << why;
    EXPECT_EQ(u->kind, c.kind) << c.text;
    EXPECT_EQ(u->machine, c.machine) << c.text;
    EXPECT_EQ(u->name, c.name) << c.text;
    EXPECT_EQ(u->frame, c.frame) << c.text;
    // The original spelling is kept next to the parsed parts; the summaries and error messages
    // checked below quote the condition as it was written.
    EXPECT_EQ(u->text, c.text);
  }
  // Each kind needs a non-empty part after its colon, a frame must be a number above 0, and a
  // state condition needs both the machine and the state. A bare "Timer/Clock" has no colon and so
  // names no kind and no state.
  for (const char* bad :
       {"Timer/Clock", "frame:0", "frame:x", "frame:", "event:", "log:", ":Rung", "Timer/Clock:"}) {
    std::string why;
    EXPECT_FALSE(parseUntil(bad, why)) << bad;
    // A refusal must come with a reason, which `options` prints when a test's condition is
    // mistyped.
    EXPECT_FALSE(why.empty()) << bad;
  }
}

TEST_F(RunUntil, EachKindOfConditionEndsTheRunAtItsFrame) {
  write("timer.json", kTimer);
  // `until` may hold several conditions, and the first one met ends the run: with event:RING due
  // in frame 31 and frame:5 beside it, the run stops at frame 5. "Timer:Rung" finds the machine by
  // its object alone, and "log:the bell" matches inside "rang the bell".
  struct Case {
    std::vector<std::string> until;
    const char* summary;
  };
  // The wait ends in frame 31 (it starts at 1/60 s and ends once 0.5 s have passed).
  for (const Case& c : {Case{{"Timer/Clock:Rung"}, "until Timer/Clock:Rung met at frame 31"},
                        Case{{"Timer:Rung"}, "until Timer:Rung met at frame 31"},
                        Case{{"event:RING"}, "until event:RING met at frame 31"},
                        Case{{"log:the bell"}, "until log:the bell met at frame 31"},
                        Case{{"frame:12"}, "until frame:12 met at frame 12"},
                        Case{{"event:RING", "frame:5"}, "until frame:5 met at frame 5"}}) {
    Ran r = run(options("timer.json", c.until));
    EXPECT_EQ(r.status, 0) << c.until[0] << r.err;
    EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
    // Nothing runs past the frame of the condition.
    EXPECT_EQ(r.out.find("[frame 32]"), std::string::npos);
  }
}

TEST_F(RunUntil, TheTimeoutOrTheFrameBoundComingFirstExitsWith3) {
  write("timer.json", kTimer);
  // Neither condition can be met: no transition leads to Never, and nothing in the scene sends
  // NOBODY. The bound is then the one thing that can end this run.
  RunOptions timeout = options("timer.json", {"Timer/Clock:Never", "event:NOBODY"});
  timeout.timeout = 0.2;
  timeout.quiet = true;
  auto started = Clock::now();
  Ran t = run(timeout);
  // The timeout is measured in real time, not in scene time, so the test takes its own reading
  // from a clock that never goes backwards. The lower limit shows that the run did not give up
  // early; the upper one is wide to allow for a slow machine.
  double took = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_EQ(t.status, kExitNotMet);
  // The expected text stops before the frame number, because how many frames fit into 0.2 s
  // depends on the machine. The message appears although the run is quiet.
  EXPECT_NE(t.err.find("the timeout of 0.2 s came first, at frame "), std::string::npos) << t.err;
  EXPECT_NE(t.err.find("not met: Timer/Clock:Never, event:NOBODY"), std::string::npos) << t.err;
  EXPECT_GE(took, 0.2);
  EXPECT_LT(took, 10.0);

  // Rung would come in frame 31, so a bound of 10 frames is reached first. This bound counts
  // frames, so the exact number can be checked here.
  RunOptions bound = options("timer.json", {"Timer/Clock:Rung"});
  bound.frames = 10;
  Ran b = run(bound);
  EXPECT_EQ(b.status, kExitNotMet);
  EXPECT_NE(b.err.find("the frame bound came first, at frame 10"), std::string::npos) << b.err;
}

TEST_F(RunUntil, AFailureConditionEndsTheRunWith4AheadOfTheOthers) {
  write("timer.json", kTimer);
  struct Case {
    // `until` may be empty, but `failOn` needs at least one entry, because the failure message
    // below prints its first element.
    std::vector<std::string> until, failOn;
    int status;
    const char* line;  // on the standard error for a failure, else the output
  };
  // In the same-frame case, RING moves the machine to Rung, whose entry writes the log line in
  // that same frame 31. Both conditions are then met together, and the failure decides the exit
  // status.
  for (const Case& c :
       {// Waiting for one state, failing on another: the one that comes decides.
        Case{{"Timer/Clock:Never"},
             {"Timer/Clock:Rung"},
             kExitFailOn,
             "fail-on Timer/Clock:Rung met at frame 31"},
        Case{{"Timer/Clock:Rung"}, {"Timer/Clock:Never"}, 0, "until Timer/Clock:Rung met at frame 31"},
        // Both in one frame: the failure wins.
        Case{{"event:RING"}, {"log:rang the bell"}, kExitFailOn, "fail-on log:rang the bell met at frame 31"},
        // Without --until the run lasts its frames unless a failure comes first.
        Case{{}, {"frame:7"}, kExitFailOn, "fail-on frame:7 met at frame 7"},
        Case{{}, {"Timer/Clock:Never"}, 0, "ran 120 frames"}}) {
    Ran r = run(options("timer.json", c.until, c.failOn));
    EXPECT_EQ(r.status, c.status) << c.failOn[0] << r.err;
    // The stream to search follows the expected status: a non-zero one puts the line on the
    // standard error, a zero one on the output.
    EXPECT_NE((c.status ? r.err : r.out).find(c.line), std::string::npos) << r.out << r.err;
  }
  // "Rang" is a misspelt state, so this is a load error with status 1, not a met failure
  // condition. The message names the option that carried the mistake.
  Ran bad = run(options("timer.json", {}, {"Timer/Clock:Rang"}));
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("error: --fail-on \"Timer/Clock:Rang\": Timer/Clock has no state \"Rang\""),
            std::string::npos)
      << bad.err;
}

TEST_F(RunUntil, ARunEndsWithASummaryUnlessQuiet) {
  write("timer.json", kTimer);
  write("two.json", R"({ "objects": [
    { "name": "A", "components": [ { "type": "StateMachine", "name": "M", "start": "S", "states": [
      { "name": "S", "actions": [ { "type": "DebugLog", "logLevel": "Warning", "text": "careful" },
                                  { "type": "DebugLog", "logLevel": "Error", "text": "broken" } ] } ] } ] },
    { "name": "B", "children": [ { "name": "C", "components": [ { "type": "StateMachine", "name": "N" } ] } ] } ] })");
  // Setting both a trace and a dump makes the summary name their paths; the second run below sets
  // neither and gets the hint about the options instead.
  RunOptions o = options("timer.json", {"Timer/Clock:Rung"});
  o.trace = dir / "t.jsonl";
  o.dump = dir / "d.json";
  Ran r = run(o);
  // The conditions' line, then the summary: the last two lines.
  std::string out = r.out.substr(0, r.out.size() - 1);
  // The final newline has been cut off, so the text after the last remaining one is the summary.
  // Cutting again at that newline leaves the conditions' line as the last one for the next step.
  std::string summary = out.substr(out.rfind('\n') + 1);
  std::string until = out.substr(0, out.rfind('\n'));
  until = until.substr(until.rfind('\n') + 1);
  // Compares just the start, up to the opening bracket, while the summary below it must match in
  // full.
  EXPECT_TRUE(until.starts_with("until Timer/Clock:Rung met at frame 31 (")) << r.out;
  EXPECT_EQ(summary, "ran 31 frames; Timer/Clock in \"Rung\"; 0 errors, 0 warnings; trace " +
                         (dir / "t.jsonl").string() + ", dump " + (dir / "d.json").string())
      << r.out;

  // This scene covers the other wordings: a nested object gives the path B/C/N, a machine without
  // states is "in no state", and one Warning and one Error line are counted in the singular. The
  // newline that begins the expected text shows that the summary stands on a line of its own.
  RunOptions plain = options("two.json", {});
  plain.frames = 3;
  Ran p = run(plain);
  EXPECT_TRUE(
      p.out.ends_with("\nran 3 frames; A/M in \"S\", B/C/N in no state; 1 error, 1 warning; no trace or "
                      "dump (--trace FILE, --dump FILE)\n"))
      << p.out;

  // Quiet drops the log lines and the summary. This run has no condition, so nothing at all is
  // left to print.
  plain.quiet = true;
  EXPECT_EQ(run(plain).out, "");
}

TEST_F(RunUntil, AConditionNamingWhatTheSceneLacksIsALoadError) {
  write("timer.json", kTimer);
  struct Case {
    const char* until;
    const char* message;
  };
  for (const Case& c :
       {Case{"Timer/Alarm:Rung", "error: --until \"Timer/Alarm:Rung\": no state machine \"Timer/Alarm\""},
        Case{"Nobody:Rung", "no state machine \"Nobody\""},
        Case{"Timer/Clock:Rang",
             "error: --until \"Timer/Clock:Rang\": Timer/Clock has no state \"Rang\" (its states: "
             "Ticking, Rung, Never)"}}) {
    // The valid frame:3 stands first in the list, yet the run is refused because of the second
    // condition: a condition that could be met does not excuse a wrong one beside it.
    Ran r = run(options("timer.json", {"frame:3", c.until}));
    EXPECT_EQ(r.status, 1) << c.until;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("[frame 1]"), std::string::npos) << "no frame runs: " << r.out;
  }
}

TEST_F(RunUntil, ScenariosEndAtTheirConditionAndCheckTheRestThere) {
  write("timer.json", kTimer);
  // The first two expectations give no frame, so they are checked where the run ends, at frame 31.
  // The third is checked on the way, at frame 10, while the machine is still Ticking.
  write("met.scenario.json", R"({ "scene": "timer.json", "until": "Timer/Clock:Rung",
    "expect": [ { "object": "Timer", "state": "Rung" }, { "log": "rang the bell" },
                { "frame": 10, "object": "Timer", "state": "Ticking" } ] })");
  // Yields two failures: the condition is still unmet when the 40 frames are used up, and the
  // expectation at frame 100 lies beyond the end of the run.
  write("unmet.scenario.json", R"({ "scene": "timer.json", "until": ["Timer/Clock:Never"], "frames": 40,
    "expect": [ { "frame": 100, "object": "Timer", "state": "Rung" } ] })");
  // Has no expectations at all; the condition itself is the check, so an unmet one counts as a
  // failure.
  write("timeout.scenario.json", R"({ "scene": "timer.json", "until": ["event:NOBODY"], "timeout": 0.1 })");
  // The mistake is the second entry of the list, so its path ends in /until/1.
  write("unknown.scenario.json", R"({ "scene": "timer.json", "until": ["frame:2", "Timer/Clock:Rang"] })");
  write("stray.scenario.json", R"({ "scene": "timer.json", "timeout": 3, "expect": [] })");

  RunOptions roots = options("timer.json", {});
  std::vector<ScenarioReport> met = runScenarioFile(builtinCatalog(), dir / "met.scenario.json", roots);
  ASSERT_EQ(met.size(), 1u);
  EXPECT_EQ(met[0].error, "");
  EXPECT_EQ(met[0].failed(), 0);
  EXPECT_EQ(met[0].passed(), 4);  // three expectations and the condition
  EXPECT_EQ(met[0].outcomes[0].frame, 31);

  std::ostringstream lines;
  std::vector<ScenarioReport> all;
  // Collects the reports of the four files in one list, so that the closing line counts them
  // together: two failures from the unmet file and one from each of the others make "0 passed, 5
  // failed".
  for (const char* f :
       {"unmet.scenario.json", "timeout.scenario.json", "unknown.scenario.json", "stray.scenario.json"})
    for (ScenarioReport& r : runScenarioFile(builtinCatalog(), dir / f, roots)) all.push_back(std::move(r));
  printReports(all, lines);
  const std::string text = lines.str();
  for (const char* want :
       {"unmet.scenario.json: /expect/0: frame 100: expected Timer in state \"Rung\", seen not reached: the "
        "run ended at "
        "frame 40",
        "unmet.scenario.json: /until: frame 40: expected until Timer/Clock:Never, seen not met when the "
        "frame bound came",
        "timeout.scenario.json: /until: frame ", "seen not met when the timeout of 0.1 s came",
        "unknown.scenario.json: /until/1: Timer/Clock has no state \"Rang\"",
        "stray.scenario.json: /timeout: \"timeout\" bounds an \"until\"", "0 passed, 5 failed"})
    EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
}

// A server that takes its time: the run sleeps on the transfer instead of spinning frames, so
// it needs a handful of frames and about the server's time.
TEST_F(RunUntil, WaitsOnASlowServerInsteadOfRunningEmptyFrames) {
  constexpr auto kServerDelay = std::chrono::milliseconds(400);
  // The handler sleeps before it answers, so the transfer stays open for the whole delay and the
  // run has nothing else to do meanwhile.
  TestHttpServer server([&](const HttpExchange&) {
    std::this_thread::sleep_for(kServerDelay);
    return reply(200, "stored");
  });
  write("upload.json", R"({ "objects": [ { "name": "Player", "components": [
    { "type": "HashTableStore", "referenceName": "stats", "hashtable": { "level": { "int": 7 } } },
    { "type": "StateMachine", "name": "Sync", "start": "Upload",
      "states": [
        { "name": "Upload", "actions": [ { "type": "HashTableStashUpload", "reference": "stats", "uniqueTag": "t",
            "urlToPHPFile": ")" +
                           server.url("/KB2.php") + R"(", "isUploaded": "UPLOADED", "isError": "ERROR" } ],
          "transitions": { "UPLOADED": "Done", "ERROR": "Failed" } },
        { "name": "Done" }, { "name": "Failed" } ] } ] } ] })");
  // Both outcomes end the run, so a failed upload shows up as the wrong state in the output and
  // does not leave the run waiting.
  RunOptions o = options("upload.json", {"Player/Sync:Done", "Player/Sync:Failed"});
  // The until line is still printed in a quiet run; the checks below read it.
  o.quiet = true;
  auto started = Clock::now();
  Ran r = run(o);
  double took = std::chrono::duration<double>(Clock::now() - started).count();
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_NE(r.out.find("until Player/Sync:Done met at frame "), std::string::npos) << r.out;
  // Skips the nine characters of "at frame " and reads the digits after them. The check above has
  // made sure that the text is there.
  int frames = std::stoi(r.out.substr(r.out.find("at frame ") + 9));
  // Spinning, the same wait takes thousands of frames.
  EXPECT_LT(frames, 60) << r.out;
  // The lower limit proves that the run waited for the answer, and one request in total shows that
  // it did not send the upload again while waiting.
  EXPECT_GE(took, 0.4);
  EXPECT_LT(took, 3.0);
  EXPECT_EQ(server.requests(), 1);
}

}  // namespace
}  // namespace swkit::test
