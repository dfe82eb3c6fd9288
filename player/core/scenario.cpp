/*
 * Reads scenario documents, plays each scenario on an engine of its own, compares what happened
 * with what was expected, and reports the results as text and as JUnit XML. A file is parsed to
 * JSON, Reader turns that into Scenario values, and runOne() gives each one its folders and a Run.
 * A Run loads the scene first and then steps it through runFrames(), checking expectations at the
 * ends of their frames. Its engine hooks collect events and log lines in two lists that the checks
 * search by frame window. A LoadError while reading fails the whole document; one raised while a
 * scenario loads or starts fails that scenario, and the others still run.
 */
#include "player/core/scenario.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>

#include "platform/engine/text_file.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_dump.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "player/core/json_text.hpp"

namespace swkit {

namespace {

// An absolute difference, not a relative one. valueText() also compares against it to decide
// whether a message needs to mention the tolerance.
constexpr double kDefaultTolerance = 1e-4;

// ---- the parsed form ---------------------------------------------------------------------------

struct Expectation {
  enum class Kind { State, Variable, Global, Field, Event, Log, NoLog };
  Kind kind = Kind::State;
  int frame = 0;  ///< 0: at the end of the run (scenarios with "until")
  std::string path;
  std::string object, machine, component;
  std::string name;  ///< state, variable, global, field or event name; log text
  Json value;        ///< expected value (state: name or null)
  double tolerance = kDefaultTolerance;
  bool prefix = false;      ///< log texts: match the start of the line
  bool sinceStart = false;  ///< events and log lines: the whole run instead of since the previous expectation
  int index = 0;            ///< fields: which component of that type on the object (0: the first)
  std::optional<LogLevel> level;
  std::optional<std::string> sender;  ///< events: who sent it, as the trace names it
};

// Starts as a copy of a base that holds the scene, file, folders and settings of the document;
// Reader::body() and Reader::environment() then fill in the scenario's own keys.
struct Scenario {
  std::string name;
  std::string file;  ///< where the scenario is written
  Json scene;        ///< the scene document
  std::string sceneFile;
  std::filesystem::path sceneDir;
  Json input = Json::array();  ///< timeline entries the scenario adds to the scene's
  std::string inputPath;       ///< JSON path of `input` in `file`
  // Without "until" this is a minimum, since a later expectation extends the run; with "until" it
  // is an upper bound.
  std::optional<int> frames;
  // When unset, the scene's dt is used, or 1/60 if the scene gives none above zero.
  std::optional<float> dt;
  std::vector<Expectation> expectations;
  std::vector<UntilCondition> until;  ///< conditions that end the run (any one)
  std::string untilPath;              ///< JSON path of "until" in `file`
  double timeout = 60;                ///< with "until": wall-clock bound in seconds
  /// Folders the scenario names (relative to its file); unnamed ones are scratch folders.
  std::optional<std::filesystem::path> saveDir, cacheDir;
  /// Settings the scenario fixes; they win over the settings file and the environment.
  std::map<std::string, std::string> settings;
};

/// Reads the scenario format, failing with the file and JSON path like the scene loader does.
class Reader {
public:
  explicit Reader(std::string file) : file_(std::move(file)) {}

  // Adds one segment to the reader's path for as long as it lives. Scopes are locals, so they end
  // in reverse order and each removes its own segment. A copy would remove a second one, hence the
  // deleted copy operations.
  class Scope {
  public:
    Scope(Reader& r, std::string seg) : r_(r) { r_.segs_.push_back(std::move(seg)); }
    Scope(Reader& r, size_t i) : Scope(r, std::to_string(i)) {}
    ~Scope() { r_.segs_.pop_back(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

  private:
    Reader& r_;
  };

  // The segments "input", "3" and "expect" give "/input/3/expect"; at the root of the document the
  // path is empty.
  std::string path() const {
    std::string p;
    for (const std::string& s : segs_) p += "/" + s;
    return p;
  }
  // The path is built before the exception unwinds the stack, so the scopes alive at the call
  // still count. Open a Scope for the faulty key before calling this.
  [[noreturn]] void fail(const std::string& what) const { throw LoadError(file_, path(), what); }

  // Also proves that `j` is an object, which the lookups by key after it rely on. Refusing unknown
  // keys turns a misspelt "tolerence" into an error instead of a setting without effect.
  void keys(const Json& j, std::initializer_list<std::string_view> allowed, std::string_view what) {
    if (!j.is_object())
      fail("expected " + std::string(what) + " (a JSON object), got " + std::string(jsonTypeName(j)));
    for (auto& [k, v] : j.items())
      if (std::find(allowed.begin(), allowed.end(), k) == allowed.end()) {
        std::string list;
        for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
        // Extends the path, so the error points at the unknown key and not at the object around
        // it.
        Scope s(*this, k);
        fail("unknown key \"" + k + "\" (expected one of: " + list + ")");
      }
  }
  // `key` must be present, because indexing a const object with a missing key is not allowed;
  // callers test with contains() first.
  std::string text(const Json& j, const char* key) {
    Scope s(*this, key);
    if (!j[key].is_string()) fail("expected a string, got " + std::string(jsonTypeName(j[key])));
    return j[key].get<std::string>();
  }
  int frame(const Json& j, const char* key = "frame") {
    Scope s(*this, key);
    const Json& f = j[key];
    // The type test comes first so that get() is not called on a text. The upper limit keeps the
    // value within int for the conversion below.
    if (!f.is_number_integer() || f.get<int64_t>() < 1 || f.get<int64_t>() > 100000000)
      fail("expected a frame number from 1, got " + f.dump());
    return f.get<int>();
  }
  float positive(const Json& j, const char* key) {
    Scope s(*this, key);
    if (!j[key].is_number() || !(j[key].get<double>() > 0))
      fail("expected a positive number, got " + j[key].dump());
    return j[key].get<float>();
  }

  /// One expectation; `frame` is the entry's frame (0: the expectation gives its own, or, in a
  /// scenario with "until", leaves it out to be checked at the end of the run).
  Expectation expectation(const Json& j, int entryFrame) {
    // Has to come first: it guarantees an object and a known set of keys, and the later steps only
    // sort out which of those keys go together.
    keys(j, {"frame",     "comment", "object",      "machine", "state",     "variable", "global",
             "component", "field",   "value",       "index",   "tolerance", "event",    "log",
             "logPrefix", "noLog",   "noLogPrefix", "since",   "level",     "sender"},
         "an expectation");
    Expectation e;
    // Taken while the caller's scopes are open. This path identifies the expectation in reports
    // long after the reader is gone.
    e.path = path();
    // Three sources for the frame: the timeline entry, the expectation's own "frame", or, when
    // "until" is given, neither. In the last case e.frame stays 0, which run() takes as "check at
    // the end".
    if (entryFrame > 0) {
      if (j.contains("frame")) {
        Scope s(*this, "frame");
        fail("an expectation inside a timeline entry is checked at the entry's frame; leave \"frame\" out");
      }
      e.frame = entryFrame;
    } else if (j.contains("frame")) {
      e.frame = frame(j);
    } else if (!untilGiven_) {
      fail("missing \"frame\" (the frame at whose end the expectation is checked)");
    }
    using K = Expectation::Kind;
    struct Form {
      const char* key;
      K kind;
      bool prefix;
    };
    // Maps the key that names the kind to that kind. The prefix forms share a kind with the plain
    // ones and differ in the flag alone.
    static constexpr Form forms[] = {
        {"state", K::State, false},  {"variable", K::Variable, false}, {"global", K::Global, false},
        {"field", K::Field, false},  {"event", K::Event, false},       {"log", K::Log, false},
        {"logPrefix", K::Log, true}, {"noLog", K::NoLog, false},       {"noLogPrefix", K::NoLog, true}};
    const Form* form = nullptr;
    // Goes on after a match, because a second kind key in the same object is an error.
    for (const Form& f : forms)
      if (j.contains(f.key)) {
        if (form)
          fail(std::string("one expectation per object: both \"") + form->key + "\" and \"" + f.key + "\"");
        form = &f;
      }
    if (!form)
      fail(
          "expected one of \"state\", \"variable\", \"global\", \"field\", \"event\", \"log\", "
          "\"logPrefix\", "
          "\"noLog\", \"noLogPrefix\"");
    e.kind = form->kind;
    e.prefix = form->prefix;
    bool valued = e.kind == K::Variable || e.kind == K::Global || e.kind == K::Field;
    bool textual = e.kind == K::Event || e.kind == K::Log || e.kind == K::NoLog;
    // Refuses a modifier that would have no effect on this kind. For example, "tolerance" beside
    // "log" fails with a path that ends in "/tolerance".
    auto only = [&](const char* key, bool allowed) {
      if (!j.contains(key) || allowed) return;
      Scope s(*this, key);
      fail(std::string("\"") + key + "\" does not go with \"" + form->key + "\"");
    };
    only("object", e.kind == K::State || e.kind == K::Variable || e.kind == K::Field || e.kind == K::Event);
    only("machine", e.kind == K::State || e.kind == K::Variable || e.kind == K::Event);
    only("component", e.kind == K::Field);
    only("index", e.kind == K::Field);
    only("value", valued);
    only("tolerance", valued);
    only("since", textual);
    only("level", e.kind == K::Log || e.kind == K::NoLog);
    only("sender", e.kind == K::Event);

    // A state may be null, meaning that no state is active, so it is kept as JSON. The other kinds
    // need a text here and put it in e.name.
    if (e.kind == K::State) {
      Scope s(*this, "state");
      if (!j["state"].is_string() && !j["state"].is_null())
        fail("expected a state name, or null for no active state");
      e.value = j["state"];
    } else {
      e.name = text(j, form->key);
    }
    if (j.contains("object")) e.object = text(j, "object");
    if (j.contains("machine")) e.machine = text(j, "machine");
    if (j.contains("sender")) e.sender = text(j, "sender");
    if (j.contains("component")) e.component = text(j, "component");
    // Events are left out on purpose: without an object, an event counts whichever machine
    // received it.
    if ((e.kind == K::State || e.kind == K::Variable || e.kind == K::Field) && e.object.empty())
      fail("missing \"object\" (the object path)");
    if (e.kind == K::Field && e.component.empty()) fail("missing \"component\" (the component's class name)");
    if (valued) {
      // Tested by presence, so an explicit null is accepted as an expected value.
      if (!j.contains("value")) fail("missing \"value\" (the expected value)");
      e.value = j["value"];
    }
    if (j.contains("index")) {
      Scope s(*this, "index");
      if (!j["index"].is_number_integer() || j["index"].get<int64_t>() < 0 ||
          j["index"].get<int64_t>() > 1000)
        fail("expected a component index from 0");
      e.index = j["index"].get<int>();
    }
    if (j.contains("tolerance")) {
      Scope s(*this, "tolerance");
      if (!j["tolerance"].is_number() || j["tolerance"].get<double>() < 0) fail("expected a number from 0");
      e.tolerance = j["tolerance"].get<double>();
    }
    if (j.contains("since")) {
      // "previous" means the same as leaving the key out; "start" widens the window to the whole
      // run.
      std::string since = text(j, "since");
      if (since != "start" && since != "previous") {
        Scope s(*this, "since");
        fail("expected \"start\" or \"previous\"");
      }
      e.sinceStart = since == "start";
    }
    if (j.contains("level")) {
      std::string l = text(j, "level");
      // Compares with levelName(), so the accepted words are the ones it returns for these three
      // levels.
      for (LogLevel x : {LogLevel::Info, LogLevel::Warning, LogLevel::Error})
        if (levelName(x) == l) e.level = x;
      if (!e.level) {
        Scope s(*this, "level");
        fail("expected \"info\", \"warning\" or \"error\"");
      }
    }
    return e;
  }

  /// Expectations of a timeline: the "expect" of each entry.
  void fromTimeline(const Json& input, std::vector<Expectation>& out) {
    // Collects expectations without touching the entries themselves. An entry with a list gives
    // paths such as "/input/2/expect/0", and one with a single object gives "/input/2/expect".
    if (!input.is_array()) fail("expected an array of timeline entries");
    for (size_t i = 0; i < input.size(); ++i) {
      Scope si(*this, i);
      const Json& entry = input[i];
      if (!entry.is_object() || !entry.contains("expect")) continue;
      if (!entry.contains("frame")) fail("missing \"frame\" (the frame number)");
      // At least 1 after this check, so expectation() takes the entry's frame and refuses a second
      // one inside.
      int f = frame(entry);
      Scope se(*this, "expect");
      const Json& ex = entry["expect"];
      if (ex.is_array()) {
        for (size_t k = 0; k < ex.size(); ++k) {
          Scope sk(*this, k);
          out.push_back(expectation(ex[k], f));
        }
      } else {
        out.push_back(expectation(ex, f));
      }
    }
  }
  /// A list of expectations that give their frames.
  void fromList(const Json& list, std::vector<Expectation>& out) {
    if (!list.is_array()) fail("expected an array of expectations");
    for (size_t k = 0; k < list.size(); ++k) {
      Scope sk(*this, k);
      // The 0 says that no entry supplies a frame, so the expectation must give one unless the
      // scenario has "until".
      out.push_back(expectation(list[k], 0));
    }
  }

  /// "until": one condition or an array of them, as `swplay run --until` takes them.
  void until(const Json& j, Scenario& s) {
    Scope sc(*this, "until");
    // Kept for run(), which resolves machines and states once the scene is loaded and needs this
    // place for its errors.
    s.untilPath = path();
    const Json& u = j["until"];
    // Used for both forms. In the array form the scope opened in the loop adds the index to the
    // path of any failure.
    auto one = [&](const Json& c) {
      std::string why;
      if (!c.is_string()) fail("expected a condition (MACHINE_PATH:STATE, event:NAME, log:TEXT or frame:N)");
      std::optional<UntilCondition> parsed = parseUntil(c.get<std::string>(), why);
      if (!parsed) fail(why);
      s.until.push_back(std::move(*parsed));
    };
    if (u.is_array()) {
      if (u.empty()) fail("expected at least one condition");
      for (size_t i = 0; i < u.size(); ++i) {
        Scope si(*this, i);
        one(u[i]);
      }
    } else {
      one(u);
    }
  }

  /// "saveDir", "cacheDir" (relative to the scenario file) and "settings" (an object of texts).
  void environment(const Json& j, Scenario& s, const std::filesystem::path& dir) {
    // Joining with an absolute path gives that path alone, so an absolute folder in the file
    // ignores `dir`.
    if (j.contains("saveDir")) s.saveDir = dir / text(j, "saveDir");
    if (j.contains("cacheDir")) s.cacheDir = dir / text(j, "cacheDir");
    if (!j.contains("settings")) return;
    Scope sc(*this, "settings");
    const Json& set = j["settings"];
    if (!set.is_object()) fail("expected an object of settings (texts)");
    for (auto& [k, v] : set.items()) {
      if (!v.is_string()) {
        Scope sk(*this, k);
        fail("expected a string, got " + std::string(jsonTypeName(v)));
      }
      // Replaces single keys. A scenario from the list starts with the settings at the top of the
      // file and overrides just those it names.
      s.settings[k] = v.get<std::string>();
    }
  }

  /// The scenario-level keys of `j`: name, frames, dt, until, timeout, input, expect.
  void body(const Json& j, Scenario& s, bool inputIsScene) {
    // Must be set before "input" and "expect" are read, because expectation() looks at it to
    // decide whether a missing "frame" is an error. It is cleared at the end so that the next
    // scenario read with this Reader starts without it.
    untilGiven_ = j.contains("until");
    if (untilGiven_) until(j, s);
    if (j.contains("timeout")) {
      if (!untilGiven_) {
        Scope sc(*this, "timeout");
        fail("\"timeout\" bounds an \"until\"; give one");
      }
      s.timeout = positive(j, "timeout");
    }
    if (j.contains("name")) s.name = text(j, "name");
    // Shares the range check for frame numbers, so a count of 0 is refused too.
    if (j.contains("frames")) s.frames = frame(j, "frames");
    if (j.contains("dt")) s.dt = positive(j, "dt");
    if (j.contains("input")) {
      Scope sc(*this, "input");
      fromTimeline(j["input"], s.expectations);
      if (!inputIsScene) {
        // Kept apart from the scene because load() adds these entries in a second step. The path
        // lets errors in them point back into the scenario.
        s.input = j["input"];
        s.inputPath = path();
      }
    }
    if (j.contains("expect")) {
      Scope sc(*this, "expect");
      fromList(j["expect"], s.expectations);
    }
    untilGiven_ = false;
  }

private:
  std::string file_;
  bool untilGiven_ = false;  // expectations may leave out "frame"
  std::vector<std::string> segs_;
};

// Drops the folders but keeps the extension: "tests/door.json" gives "door.json".
std::string stem(const std::string& file) { return std::filesystem::path(file).filename().string(); }

// Accepts two kinds of document. With a "scene" key it is a scenario file that refers to a scene;
// otherwise the document is itself the scene and carries its expectations. Both may hold a
// "scenarios" list, whose members play the same scene. The result starts with the document's own
// scenario, if it has one, followed by the list in order.
std::vector<Scenario> readScenarios(const Json& doc, const std::string& file,
                                    const std::filesystem::path& dir) {
  Reader r(file);
  std::vector<Scenario> out;
  Scenario base;
  base.file = file;
  if (doc.is_object() && doc.contains("scene")) {
    r.keys(doc,
           {"scene", "name", "frames", "dt", "until", "timeout", "input", "expect", "scenarios", "saveDir",
            "cacheDir", "settings", "comment"},
           "a scenario file");
    // Read into `base`, not `top`, so that the listed scenarios inherit the folders and settings.
    r.environment(doc, base, dir);
    std::filesystem::path scenePath = dir / r.text(doc, "scene");
    std::optional<std::string> sceneText = readTextFile(scenePath);
    if (!sceneText) {
      Reader::Scope s(r, "scene");
      r.fail("cannot open the scene " + scenePath.string());
    }
    base.scene = parseJson(*sceneText, scenePath.string());
    base.sceneFile = scenePath.string();
    // A bare file name has an empty parent path, which stands for the current folder.
    base.sceneDir = scenePath.parent_path().empty() ? std::filesystem::path(".") : scenePath.parent_path();
    // A copy, so that the name, frames, dt, "until", input and expectations at the top of the file
    // do not reach the listed scenarios.
    Scenario top = base;
    r.body(doc, top, false);
    if (top.name.empty()) top.name = stem(file);
    // A file that just holds a list adds no empty scenario of its own. A file with neither
    // expectations nor a list still yields one, which runOne() then reports as an error.
    if (!top.expectations.empty() || !doc.contains("scenarios")) out.push_back(std::move(top));
  } else {
    // A scene with its own expectations: in its timeline and in a top-level "expect".
    if (!doc.is_object()) r.fail("expected a scene or a scenario file (a JSON object)");
    base.scene = doc;
    base.sceneFile = file;
    base.sceneDir = dir;
    Scenario own = base;
    own.name = stem(file);
    if (doc.contains("input")) {
      Reader::Scope sc(r, "input");
      // Takes only the expectations. own.input stays empty because loading the scene brings this
      // timeline along already; setting it would load the entries twice.
      r.fromTimeline(doc["input"], own.expectations);
    }
    if (doc.contains("expect")) {
      Reader::Scope sc(r, "expect");
      r.fromList(doc["expect"], own.expectations);
    }
    if (!own.expectations.empty() || !doc.contains("scenarios")) out.push_back(std::move(own));
  }
  // The document is known to be an object in both branches by now.
  if (doc.contains("scenarios")) {
    Reader::Scope sc(r, "scenarios");
    const Json& list = doc["scenarios"];
    if (!list.is_array()) r.fail("expected an array of scenarios");
    for (size_t i = 0; i < list.size(); ++i) {
      Reader::Scope si(r, i);
      r.keys(list[i],
             {"name", "frames", "dt", "until", "timeout", "input", "expect", "saveDir", "cacheDir",
              "settings", "comment"},
             "a scenario");
      // A fresh copy per member, so nothing passes from one listed scenario to the next.
      Scenario s = base;
      r.environment(list[i], s, dir);
      r.body(list[i], s, false);
      // The number counts from 0, like the index in the JSON path: " #0" belongs to
      // "/scenarios/0".
      if (s.name.empty()) s.name = stem(file) + " #" + std::to_string(i);
      out.push_back(std::move(s));
    }
  }
  return out;
}

// ---- running -----------------------------------------------------------------------------------

bool matches(const Json& want, const Json& seen, double tol) {
  // Comes first so that 1 and 1.0 are equal and the tolerance applies. At the default of 0.0001,
  // 0.50005 matches 0.5 and 0.5002 does not; at 0 the numbers must be equal.
  if (want.is_number() && seen.is_number()) return std::abs(want.get<double>() - seen.get<double>()) <= tol;
  // A bound slot dumps its binding beside its value.
  if (!want.is_object() && seen.is_object() && seen.contains("var") && seen.contains("value"))
    return matches(want, seen["value"], tol);
  // The same tolerance goes down to the elements, so a vector is compared component by component
  // and not by its length.
  if (want.is_array() && seen.is_array()) {
    if (want.size() != seen.size()) return false;
    for (size_t i = 0; i < want.size(); ++i)
      if (!matches(want[i], seen[i], tol)) return false;
    return true;
  }
  if (want.is_object() && seen.is_object()) {
    // Equal sizes and the presence of each wanted key together mean the same set of keys, so an
    // extra key on the seen side is a mismatch.
    if (want.size() != seen.size()) return false;
    for (auto& [k, v] : want.items())
      if (!seen.contains(k) || !matches(v, seen[k], tol)) return false;
    return true;
  }
  // What is left compares exactly, so the text "1" does not match the number 1.
  return want == seen;
}

// Holds the parts of an event's trace record that checks need, copied out because they are read
// after the record has been handed over.
struct EventRecord {
  int frame;
  std::string machine;  ///< "Object/Path/Machine"
  std::string event;
  std::string sender;  ///< as the trace names it; empty when the record names none
};

// Plays one scenario: construct, call load(), then run() once. The engine hooks capture `this`, so
// the object has to stay where it was built.
class Run {
public:
  Run(const Catalog& catalog, const Scenario& s, const RunOptions& roots)
      : s_(s), catalog_(catalog), engine_(&catalog) {
    // The scenario's settings are written after this call so that they replace the ones it puts in
    // place.
    configureEngine(engine_, roots);
    for (const auto& [k, v] : s.settings) engine_.settings[k] = v;
    // until_ is null until run() creates the watch. Events during loading are therefore recorded
    // for expectations but do not count for "until" conditions.
    Runtime::of(engine_).tracer = [this](const Json& j) {
      if (until_) until_->traced(j);
      if (j.value("type", "") == "event")
        events_.push_back(
            {j.value("frame", 0), j.value("machine", ""), j.value("event", ""), j.value("sender", "")});
    };
    // Set up before load(), so that lines written while the scene loads are in the list as well.
    engine_.log.listen([this](const LogEntry& e) {
      logs_.push_back(e);
      if (until_) until_->logged(e);
    });
  }

  void load() {
    engine_.paths.sceneDir = s_.sceneDir;
    settings_ = loadScene(engine_, catalog_, s_.scene, s_.sceneFile);
    // Without entries of its own, the scenario leaves the scene's timeline as it is.
    if (s_.input.empty()) return;
    // Loads a small document that holds nothing but "input" into the same engine. The returned
    // settings are dropped, so settings_ still comes from the scene. An error at "/input/2/frame"
    // is moved to where the scenario keeps the entries: with inputPath "/scenarios/0/input" it
    // becomes "/scenarios/0/input/2/frame".
    try {
      loadScene(engine_, catalog_, Json{{"input", s_.input}}, s_.file);
    } catch (const LoadError& e) {
      // Paths of the added entries are where the scenario keeps them.
      std::string p = e.jsonPath.starts_with("/input") ? s_.inputPath + e.jsonPath.substr(6) : e.jsonPath;
      throw LoadError(e.file, p, e.message);
    }
  }

  std::vector<ExpectationOutcome> run() {
    std::vector<const Expectation*> order, atEnd;
    // Frame 0 marks expectations without a frame; they wait until the run has ended.
    for (const Expectation& e : s_.expectations) (e.frame > 0 ? order : atEnd).push_back(&e);
    // Stable, so expectations for the same frame are checked in the order they were written.
    std::stable_sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->frame < b->frame; });
    RunBounds bounds;
    // With no conditions the run goes on at least to the last expectation: one at frame 90 with
    // "frames" 60 gives a bound of 90. Each expectation thus gets its turn.
    if (s_.until.empty()) {
      int frames = order.empty() ? 0 : order.back()->frame;
      bounds.lastFrame = std::max(frames, s_.frames.value_or(settings_.frames));
    } else {
      // With conditions the run ends when one is met; "frames" is only a bound.
      try {
        // Can be made only after load(), since it looks up machines and states in the loaded
        // scene. Its index says which condition failed and is added to the path when there are
        // several.
        until_ = std::make_unique<UntilWatch>(engine_, s_.until);
      } catch (const UntilError& e) {
        throw LoadError(s_.file, s_.untilPath + (s_.until.size() > 1 ? "/" + std::to_string(e.index) : ""),
                        e.what());
      }
      // May stay unset; then a condition or the timeout ends the run.
      bounds.lastFrame = s_.frames;
      // Counted from here, so the time spent loading the scene does not use up the timeout.
      bounds.deadline =
          std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                 std::chrono::duration<double>(s_.timeout));
    }
    float dt = s_.dt.value_or(settings_.dt > 0 ? settings_.dt : 1.0f / 60.0f);
    // One place per expectation, in written order, although the checks run in frame order.
    std::vector<ExpectationOutcome> out(s_.expectations.size());
    // Finds the place from the address, so `e` must be an element of s_.expectations itself.
    // Passing a copy would compute a meaningless index.
    auto slot = [&](const Expectation& e) -> ExpectationOutcome& {
      return out[static_cast<size_t>(&e - s_.expectations.data())];
    };
    size_t next = 0;
    // Windows leave out their first number and include their last. With expectations at frames 10
    // and 25, the first sees frames 0 to 10 and the second 11 to 25.
    int previous = -1;  // load-time lines (frame 0) belong to the first window
    bounds.afterFrame = [&](int f) {
      // `next` is the first expectation not yet checked, and frames without one leave the window
      // open.
      if (next >= order.size() || order[next]->frame != f) return true;
      for (; next < order.size() && order[next]->frame == f; ++next)
        slot(*order[next]) = check(*order[next], order[next]->sinceStart ? -1 : previous);
      // Moved after the loop and not inside it, so that expectations at the same frame share one
      // window.
      previous = f;
      return true;
    };
    RunOutcome ran = runFrames(engine_, dt, bounds, until_.get());
    if (!until_) return out;
    // Expectations past the end were never reached; those without a frame are checked now.
    for (; next < order.size(); ++next) {
      ExpectationOutcome& o = slot(*order[next]) = check(*order[next], previous);
      o.passed = false;
      o.seen = "not reached: the run ended at frame " + std::to_string(ran.frame);
    }
    for (const Expectation* e : atEnd) {
      // A copy, because check() takes the upper end of the window from e.frame, and 0 would shut
      // out later frames. The slot is still looked up with the original, which is the element that
      // has a place in `out`.
      Expectation at = *e;
      at.frame = ran.frame;
      slot(*e) = check(at, at.sinceStart ? -1 : previous);
    }
    // The "until" itself counts as one more result, after those of the expectations. It passes
    // only if a condition was met, so a timeout fails the scenario even when the expectations
    // hold.
    ExpectationOutcome u;
    u.path = s_.untilPath;
    u.frame = ran.frame;
    u.what = "until " + until_->list();
    u.passed = ran.end == RunEnd::Met;
    if (!u.passed)
      u.seen = ran.end == RunEnd::Timeout
                   ? "not met when the timeout of " + shortJson(Json(s_.timeout)) + " s came"
                   : "not met when the frame bound came";
    out.push_back(std::move(u));
    return out;
  }

private:
  static std::string q(const std::string& s) { return Json(s).dump(); }
  // `from` is the last frame left out of the window, so "since frame 10" begins with frame 11. The
  // -1 used for the first window reads as the start.
  static std::string window(int from) {
    return from < 1 ? "since the start" : "since frame " + std::to_string(from);
  }

  std::string machineLabel(const Expectation& e) const {
    return e.machine.empty() ? e.object : e.object + "/" + e.machine;
  }
  /// The machine an expectation names, or what is missing.
  StateMachine* findMachine(const Expectation& e, std::string& missing) const {
    SceneObject* o = engine_.findPath(e.object);
    if (!o) {
      missing = "no object " + q(e.object);
      return nullptr;
    }
    StateMachine* m = Runtime::findMachine(o, e.machine);
    if (!m)
      missing = "no state machine " + (e.machine.empty() ? std::string() : q(e.machine) + " ") + "on " +
                q(e.object);
    return m;
  }
  std::string valueText(const Expectation& e) const {
    std::string t = shortJson(e.value);
    // Shown only when it is not the default, to keep ordinary messages short.
    if (e.tolerance != kDefaultTolerance) t += " (within " + shortJson(Json(e.tolerance)) + ")";
    return t;
  }

  // Compares one expectation with the engine as it stands now, or, for events and log lines, with
  // the records after frame `from` up to and including e.frame. State and values therefore have to
  // be checked at the right moment, while the records can be searched later.
  ExpectationOutcome check(const Expectation& e, int from) {
    ExpectationOutcome o;
    o.path = e.path;
    o.frame = e.frame;
    using K = Expectation::Kind;
    std::string missing;
    // Shared by the kinds that carry a value. The seen value is turned into text only on a
    // mismatch.
    auto value = [&](const Json& seen) {
      o.passed = matches(e.value, seen, e.tolerance);
      if (!o.passed) o.seen = shortJson(seen);
    };
    switch (e.kind) {
      case K::State: {
        o.what = machineLabel(e) + (e.value.is_null() ? " in no state" : " in state " + shortJson(e.value));
        StateMachine* m = findMachine(e, missing);
        if (!m) break;
        // A machine without an active state becomes null, so an expected null matches it and an
        // expected name does not.
        Json active = m->activeState() ? Json(m->activeStateName()) : Json(nullptr);
        o.passed = active == e.value;
        if (!o.passed) o.seen = active.is_null() ? "no active state" : shortJson(active);
        break;
      }
      case K::Variable: {
        o.what = "variable " + q(e.name) + " of " + machineLabel(e) + " = " + valueText(e);
        StateMachine* m = findMachine(e, missing);
        if (!m) break;
        if (const Variable* v = m->variables.find(e.name))
          value(dumpVariableValue(*v));
        else
          missing = "no variable " + q(e.name) + " on " + machineLabel(e);
        break;
      }
      case K::Global: {
        o.what = "global " + q(e.name) + " = " + valueText(e);
        if (const Variable* v = Runtime::of(engine_).globals.find(e.name))
          value(dumpVariableValue(*v));
        else
          missing = "no global variable " + q(e.name);
        break;
      }
      case K::Field: {
        o.what = e.object + " " + e.component + (e.index ? "[" + std::to_string(e.index) + "]" : "") + "." +
                 e.name + " = " + valueText(e);
        SceneObject* obj = engine_.findPath(e.object);
        if (!obj) {
          missing = "no object " + q(e.object);
        } else if (e.component == "Transform") {
          // The transform as scene files and dumps write it: local position, Euler angles, scale.
          const Transform& tr = obj->transform;
          if (e.name == "position")
            value(FieldTraits<Vector3>::dump(tr.localPosition));
          else if (e.name == "rotation")
            value(FieldTraits<Vector3>::dump(tr.localEulerDegrees()));
          else if (e.name == "scale")
            value(FieldTraits<Vector3>::dump(tr.localScale));
          else
            missing = "Transform has position, rotation and scale, not " + q(e.name);
        } else {
          // The counter goes up only for live components whose type name is the wanted one, so
          // index 1 picks the second of those. The loop runs on after the match, but the counter
          // equals the index just once.
          Component* c = nullptr;
          int n = 0;
          for (Component* x : obj->components())
            if (!x->destroying() && x->typeName() == e.component && n++ == e.index) c = x;
          // The field comes from the catalog entry of the type and the value from the component
          // found above. A missing component is reported ahead of a missing field.
          const TypeInfo* t = catalog_.find(e.component);
          const FieldDesc* f = t ? t->field(e.name) : nullptr;
          if (!c)
            missing = e.index ? "no " + e.component + "[" + std::to_string(e.index) + "] on " + q(e.object)
                              : "no " + e.component + " on " + q(e.object);
          else if (!f || !f->dump)
            missing = e.component + " declares no field " + q(e.name);
          else
            value(f->dump(c));
        }
        break;
      }
      case K::Event: {
        o.what = "event " + q(e.name) + " sent" + (e.object.empty() ? "" : " to " + machineLabel(e)) +
                 (e.sender ? " by " + q(*e.sender) : "") + " " + window(from);
        // Other events in the window, without repeats, so that a failure can say what arrived
        // instead.
        std::vector<std::string> others;
        for (const EventRecord& r : events_) {
          if (r.frame <= from || r.frame > e.frame || !eventFor(r, e)) continue;
          // The sender counts only if the expectation names one. An event with the right name from
          // someone else is then listed among the others.
          if (r.event == e.name && (!e.sender || r.sender == *e.sender)) {
            o.passed = true;
            break;
          }
          // With a sender asked for, what was seen names who sent each.
          std::string seen =
              e.sender ? q(r.event) + " by " + (r.sender.empty() ? "no sender" : q(r.sender)) : q(r.event);
          if (std::find(others.begin(), others.end(), seen) == others.end())
            others.push_back(std::move(seen));
        }
        if (!o.passed) {
          std::string list;
          for (const std::string& x : others) list += (list.empty() ? "" : ", ") + x;
          o.seen = others.empty() ? "no events" : "only " + list;
        }
        break;
      }
      case K::Log:
      case K::NoLog: {
        // Both kinds make the same search and differ only in whether a hit is wanted.
        bool want = e.kind == K::Log;
        o.what = std::string(want ? "" : "no ") + (e.level ? std::string(levelName(*e.level)) + " " : "") +
                 "log line " + (e.prefix ? "starting " : "") + q(e.name) + " " + window(from);
        const LogEntry* hit = nullptr;
        for (const LogEntry& l : logs_) {
          if (l.frame <= from || l.frame > e.frame || (e.level && l.level != *e.level)) continue;
          // Compares the whole line or its start. That is stricter than a "log:" condition of
          // "until", which accepts the text anywhere in the line.
          if (e.prefix ? std::string_view(l.text).starts_with(e.name) : l.text == e.name) {
            hit = &l;
            break;
          }
        }
        // When a NoLog fails, there was a hit, so the message below may dereference it.
        o.passed = want == (hit != nullptr);
        if (!o.passed)
          o.seen = want ? "not written"
                        : "written at frame " + std::to_string(hit->frame) + " by " + hit->source + ": " +
                              q(hit->text);
        break;
      }
    }
    // Comes last so that a missing object, machine or field decides the result whatever the branch
    // above left there.
    if (!missing.empty()) {
      o.passed = false;
      o.seen = missing;
    }
    return o;
  }

  // Splits the record's name at its last slash. The object "Level/Door" fits "Level/Door/Lock",
  // where the slash is at position 10, the length of the object path; "Level" does not fit, so
  // events of child objects are not counted for a parent.
  static bool eventFor(const EventRecord& r, const Expectation& e) {
    if (e.object.empty()) return true;
    auto slash = r.machine.rfind('/');
    if (slash == std::string::npos) return false;
    return r.machine.compare(0, slash, e.object) == 0 && slash == e.object.size() &&
           (e.machine.empty() || r.machine.compare(slash + 1, std::string::npos, e.machine) == 0);
  }

  // A reference: the scenario must outlive the Run, and the expectations must not move, since
  // run() keeps pointers to them.
  const Scenario& s_;
  const Catalog& catalog_;
  // The records outlive the engine: components may still write while it shuts down.
  std::vector<EventRecord> events_;
  std::vector<LogEntry> logs_;
  // Declared before the engine for the same reason as the lists: the hooks may still call it while
  // the engine shuts down.
  std::unique_ptr<UntilWatch> until_;
  Engine engine_;
  SceneRunSettings settings_;
};

/// The save and cache folders of one scenario: those it names, else those the command line gives,
/// else folders in a scratch folder of its own, removed when the scenario ends. So a scenario
/// never meets what an earlier run left behind (a pack in the download cache, a save file) and
/// gives the same result on every run.
class ScenarioFolders {
public:
  ScenarioFolders(const Scenario& s, const RunOptions& given) : roots_(given) {
    if (s.saveDir) roots_.saveDir = s.saveDir;
    if (s.cacheDir) roots_.cacheDir = s.cacheDir;
    // With both folders settled, no scratch folder is made and the destructor has nothing to
    // remove.
    if (roots_.saveDir && roots_.cacheDir) return;
    std::string pattern = (std::filesystem::temp_directory_path() / "swplay-test-XXXXXX").string();
    // mkdtemp() creates the folder and writes its unique name over the X characters, so `pattern`
    // is the real path afterwards.
    if (!::mkdtemp(pattern.data()))
      throw LoadError(s.file, "",
                      "cannot make a scratch folder under " + pattern + ": " + std::strerror(errno));
    scratch_ = pattern;
    // A folder that was named keeps its place; the scratch folder fills just the gap.
    if (!roots_.saveDir) roots_.saveDir = scratch_ / "save";
    if (!roots_.cacheDir) roots_.cacheDir = scratch_ / "cache";
  }
  ~ScenarioFolders() {
    std::error_code ec;
    // An empty scratch_ means that none was made. The overload with an error code is used because
    // a destructor must not throw over a folder that cannot be deleted.
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ec);
  }
  ScenarioFolders(const ScenarioFolders&) = delete;
  ScenarioFolders& operator=(const ScenarioFolders&) = delete;
  const RunOptions& roots() const { return roots_; }

private:
  RunOptions roots_;
  std::filesystem::path scratch_;
};

// Turns one scenario into a report and catches LoadError, so a scene that cannot be loaded does
// not stop the scenarios after it.
ScenarioReport runOne(const Catalog& catalog, const Scenario& s, const RunOptions& given) {
  ScenarioReport r;
  r.file = s.file;
  r.name = s.name;
  // A scenario that checks nothing would otherwise pass without saying anything. The LoadError is
  // not thrown; it is built for the wording of its what().
  if (s.expectations.empty() && s.until.empty()) {
    r.error = LoadError(s.file, "",
                        "no expectations (give timeline entries an \"expect\", or add an \"expect\" list)")
                  .what();
    return r;
  }
  try {
    // Declared before the Run, so it is destroyed after it: the engine is gone before its scratch
    // folders are removed.
    ScenarioFolders folders(s, given);
    Run run(catalog, s, folders.roots());
    run.load();
    r.outcomes = run.run();
  } catch (const LoadError& e) {
    r.error = e.what();
    // Each expectation is listed as failed and not run, so the totals still count them. The
    // description is left empty, and junitReport() falls back to the path.
    r.outcomes.clear();
    for (const Expectation& e2 : s.expectations)
      r.outcomes.push_back({e2.path, e2.frame, std::string(), "not run", false});
  }
  return r;
}

// Escapes text for use in both attributes and element bodies, which is why quotes are replaced
// too.
std::string xml(std::string_view s) {
  std::string out;
  // Works byte by byte and keeps bytes from 0x80 up, so UTF-8 text passes through. The cast to
  // unsigned char below is needed for that: where char is signed, those bytes would be negative
  // and become spaces.
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Control characters other than tab and line breaks are not allowed in XML 1.0.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
          out += ' ';
        else
          out += c;
    }
  }
  return out;
}

}  // namespace

int ScenarioReport::passed() const {
  return static_cast<int>(std::count_if(outcomes.begin(), outcomes.end(), [](auto& o) { return o.passed; }));
}

// A report with an error but no outcomes counts as one failure, so it cannot look like success.
// With an error and three outcomes that were not run, the result is 3, not 4.
int ScenarioReport::failed() const {
  int n = static_cast<int>(outcomes.size()) - passed();
  return !error.empty() && n == 0 ? 1 : n;
}

// The whole document is read before anything runs. One malformed scenario therefore gives a single
// error report, and none of the others in the document are played.
std::vector<ScenarioReport> runScenarioDocument(const Catalog& catalog, const Json& doc,
                                                const std::string& fileName, const std::filesystem::path& dir,
                                                const RunOptions& roots) {
  std::vector<Scenario> scenarios;
  try {
    scenarios = readScenarios(doc, fileName, dir);
  } catch (const LoadError& e) {
    ScenarioReport r;
    r.file = fileName;
    r.name = stem(fileName);
    r.error = e.what();
    return {r};
  }
  std::vector<ScenarioReport> out;
  for (const Scenario& s : scenarios) out.push_back(runOne(catalog, s, roots));
  return out;
}

std::vector<ScenarioReport> runScenarioFile(const Catalog& catalog, const std::filesystem::path& path,
                                            const RunOptions& roots) {
  std::optional<std::string> text = readTextFile(path);
  // Filled in ahead because both failure paths below return it; a successful read returns the
  // document's reports instead.
  ScenarioReport r;
  r.file = path.string();
  r.name = stem(r.file);
  if (!text) {
    r.error = path.string() + ": cannot open the file";
    return {r};
  }
  // The catch serves parseJson(): runScenarioDocument() turns the load errors of reading and
  // running into reports itself.
  try {
    Json doc = parseJson(*text, path.string());
    return runScenarioDocument(catalog, doc, path.string(),
                               path.parent_path().empty() ? "." : path.parent_path(), roots);
  } catch (const LoadError& e) {
    r.error = e.what();
    return {r};
  }
}

// Returns the number of failures, from which the command derives its exit code.
int printReports(const std::vector<ScenarioReport>& reports, std::ostream& out) {
  int passed = 0, failed = 0;
  for (const ScenarioReport& r : reports) {
    // An error is printed once, in place of a line for each expectation that did not run. Those
    // still go into the totals below.
    if (!r.error.empty())
      out << "error: " << r.error << '\n';
    else
      for (const ExpectationOutcome& o : r.outcomes)
        if (!o.passed)
          out << r.file << ": " << o.path << ": frame " << o.frame << ": expected " << o.what << ", seen "
              << o.seen << '\n';
    passed += r.passed();
    failed += r.failed();
  }
  out << passed << " passed, " << failed << " failed\n";
  return failed;
}

// Builds the text from the inside out, because the counts stand in the opening tags: first the
// cases of a suite, then the suite around them, and the root element last.
std::string junitReport(const std::vector<ScenarioReport>& reports) {
  int tests = 0, failures = 0, errors = 0;
  std::string suites;
  for (const ScenarioReport& r : reports) {
    int t = 0, f = 0, e = 0;
    std::string cases;
    for (const ExpectationOutcome& o : r.outcomes) {
      ++t;
      // Outcomes that were not run have no description, so their JSON path serves as the name.
      std::string name = "frame " + std::to_string(o.frame) + ": " + (o.what.empty() ? o.path : o.what);
      cases += "    <testcase classname=\"" + xml(r.name) + "\" name=\"" + xml(name) + "\" file=\"" +
               xml(r.file) + "\"";
      if (o.passed) {
        cases += "/>\n";
        continue;
      }
      ++f;
      // When the scenario failed as a whole, each of its cases repeats that error, since there is
      // no expected and seen pair to show.
      std::string message =
          r.error.empty() ? "expected " + o.what + ", seen " + o.seen : "not run: " + r.error;
      cases += ">\n      <failure message=\"" + xml(message) + "\">" +
               xml(r.file + ": " + o.path + ": " + message) + "</failure>\n    </testcase>\n";
    }
    // An error without any outcomes would leave an empty suite, so it gets one case named "load".
    // Failures and errors of a report together equal its failed().
    if (!r.error.empty() && r.outcomes.empty()) {
      ++t;
      ++e;
      cases += "    <testcase classname=\"" + xml(r.name) + "\" name=\"load\" file=\"" + xml(r.file) +
               "\">\n      <error message=\"" + xml(r.error) + "\"/>\n    </testcase>\n";
    }
    suites += "  <testsuite name=\"" + xml(r.name) + "\" tests=\"" + std::to_string(t) + "\" failures=\"" +
              std::to_string(f) + "\" errors=\"" + std::to_string(e) + "\">\n" + cases + "  </testsuite>\n";
    tests += t;
    failures += f;
    errors += e;
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"swplay test\" tests=\"" +
         std::to_string(tests) + "\" failures=\"" + std::to_string(failures) + "\" errors=\"" +
         std::to_string(errors) + "\">\n" + suites + "</testsuites>\n";
}

// Registers the subcommand; nothing runs until the command line is parsed. The option values are
// held by shared pointers because parsing writes to them after this function has returned.
void addTestCommand(CLI::App& app, const Catalog& catalog, int& exitCode) {
  auto* cmd = app.add_subcommand("test", "Run scenarios and check their expectations");
  auto files = std::make_shared<std::vector<std::string>>();
  auto junit = std::make_shared<std::string>();
  auto save = std::make_shared<std::string>();
  auto res = std::make_shared<std::string>();
  auto cache = std::make_shared<std::string>();
  auto settings = std::make_shared<std::string>();
  cmd->add_option("scenarios", *files, "Scenario files, or scene files with expectations")
      ->required()
      ->type_name("SCENARIO");
  cmd->add_option("--junit", *junit, "Also write the results as a JUnit XML report")->type_name("FILE");
  auto* so = cmd->add_option("--save-dir", *save,
                             "Save folder of every scenario that names none (default: a scratch folder for "
                             "each scenario, removed after it)")
                 ->type_name("D");
  auto* ro = cmd->add_option("--resources-dir", *res, "Read-only resource folder (default ./resources)")
                 ->type_name("D");
  auto* co = cmd->add_option("--cache-dir", *cache,
                             "Download cache folder of every scenario that names none (default: a scratch "
                             "folder for each scenario, removed after it)")
                 ->type_name("D");
  cmd->add_option("--settings", *settings,
                  "JSON file of settings (SWKIT_* environment variables override it; a scenario's own "
                  "\"settings\" override both)")
      ->type_name("FILE");
  auto threads = std::make_shared<int>(0);
  addThreadsOption(*cmd, *threads);
  // Copies the shared pointers and option pointers, but takes the catalog and exit code by
  // reference, so those two must still exist when parsing happens.
  cmd->callback([=, &catalog, &exitCode] {
    RunOptions roots;
    roots.threads = *threads;
    // An option converts to true if it was given. Leaving the folder unset otherwise lets
    // ScenarioFolders choose a scratch folder.
    if (*so) roots.saveDir = *save;
    if (*ro) roots.resourcesDir = *res;
    if (*co) roots.cacheDir = *cache;
    roots.settingsFile = *settings;
    // Gathered over all files before printing, so a file that fails does not keep the later ones
    // from running, and one total covers them all.
    std::vector<ScenarioReport> all;
    for (const std::string& f : *files) {
      auto reports = runScenarioFile(catalog, f, roots);
      all.insert(all.end(), reports.begin(), reports.end());
    }
    int failed = printReports(all, std::cout);
    exitCode = failed > 0 ? 1 : 0;
    // Comes after the exit code is set, so a report that cannot be written turns a successful run
    // into a failed one but does not hide the printed results.
    if (!junit->empty()) {
      std::ofstream out(*junit, std::ios::trunc);
      out << junitReport(all);
      // Also covers a file that could not be opened, since the stream stays in its failed state
      // through the write.
      if (!out) {
        std::cerr << "error: " << *junit << ": cannot write the JUnit report\n";
        exitCode = 1;
      }
    }
  });
}

}  // namespace swkit
