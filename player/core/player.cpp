/*
 * Runs a scene from loading to the closing summary and defines the run, inspect and edit
 * subcommands. RunCommandOptions turns the command line into RunOptions, and runScene hands these
 * to runOnce or, with --watch, to watchScene. Both wrap each attempt in a SceneRun, whose calls go
 * in the order load, run, finish: load prepares the engine, its listeners and the conditions, run
 * advances frames, and finish writes the results and gives the exit status. Errors while loading
 * travel as exceptions to those two functions, which print them.
 */
#include "player/core/player.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "platform/engine/prefs.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_dump.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "player/core/file_watch.hpp"
#include "player/core/user_folders.hpp"
#include "player/live_page/scene_editor.hpp"

// POSIX leaves this declaration to the program: an array of NAME=VALUE strings that ends with a
// null pointer.
extern char** environ;

namespace swkit {

// Binds `threads` by reference, so it must outlive the parsing. It stays unchanged when the option
// is not given, and configureEngine reads 0 as the machine's cores.
void addThreadsOption(CLI::App& cmd, int& threads) {
  cmd.add_option("--threads", threads,
                 "Threads that run the machines (default: the machine's cores; 1: every machine on one "
                 "thread). Logs, traces, dumps and saved files do not depend on it")
      ->check(CLI::PositiveNumber)
      ->type_name("N");
}

// Must run before the scene is loaded, so that folders and settings are in place for its
// components. Throws LoadError when the settings file cannot be used.
void configureEngine(Engine& engine, const RunOptions& opt) {
  // hardware_concurrency may return 0 when the count is not known, hence the lower bound of one.
  engine.setThreads(opt.threads > 0 ? opt.threads
                                    : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
  // What a run writes goes to the user's folders unless the options name others (user_folders.hpp).
  engine.paths.saveDir = opt.saveDir ? *opt.saveDir : defaultSaveDir();
  engine.paths.cacheDir = opt.cacheDir ? *opt.cacheDir : defaultCacheDir();
  if (opt.resourcesDir) engine.paths.resourcesDir = *opt.resourcesDir;
  // Settings are merged by key: one that the engine already holds stays unless the run names it
  // too.
  for (auto& [k, v] : runSettings(opt)) engine.settings[k] = v;
}

// Collects settings from the file first and then from the environment, so a later assignment
// replaces an earlier one. Keys from the environment keep their SWKIT_ prefix, so a file entry
// must carry it as well to be replaced.
std::map<std::string, std::string, std::less<>> runSettings(const RunOptions& opt) {
  std::map<std::string, std::string, std::less<>> settings;
  if (!opt.settingsFile.empty()) {
    std::ifstream in(opt.settingsFile);
    if (!in) throw LoadError(opt.settingsFile.string(), "", "cannot open the settings file");
    std::stringstream ss;
    ss << in.rdbuf();
    Json j = parseJson(ss.str(), opt.settingsFile.string());
    if (!j.is_object()) throw LoadError(opt.settingsFile.string(), "", "expected a JSON object of settings");
    for (auto& [k, v] : j.items()) {
      // Numbers and booleans are refused rather than converted; the error carries the key as its
      // JSON path.
      if (!v.is_string()) throw LoadError(opt.settingsFile.string(), "/" + k, "expected a string");
      settings[k] = v.get<std::string>();
    }
  }
  // The environment wins over the settings file.
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    if (!kv.starts_with("SWKIT_")) continue;
    // The first = ends the name, so SWKIT_A=b=c gives SWKIT_A the value b=c, and SWKIT_A= sets an
    // empty value over the file's.
    auto eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    settings[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
  }
  return settings;
}

std::string formatLogLine(const LogEntry& e) {
  return fmt::format("[frame {}] {} {}: {}", e.frame, levelName(e.level), e.source, e.text);
}

namespace {

/// The machines of a scene in scene order, for the closing summary.
void collectMachines(const SceneObject& o, std::vector<const StateMachine*>& out) {
  // Goes depth first, an object's own machines before its children's. A child being destroyed is
  // skipped with everything below it.
  for (const Component* c : o.components())
    if (auto* m = dynamic_cast<const StateMachine*>(c); m && !m->destroying()) out.push_back(m);
  for (const SceneObject* ch : o.children())
    if (!ch->destroying()) collectMachines(*ch, out);
}

/// One loaded scene and what its run writes: the engine, the trace, the conditions. The trace
/// file is opened once the scene has loaded, so a reload that fails leaves the running scene's
/// trace alone; lines written while loading wait in memory until then.
class SceneRun {
public:
  // Keeps references to the catalog, options and stream, so these must outlive the run.
  SceneRun(const Catalog& catalog, const RunOptions& opt, std::ostream& out)
      : catalog_(catalog), opt_(opt), out_(out), engine_(&catalog) {}
  // Lets watchScene fill in an outcome when a signal, not the run itself, ends the scene.
  int frame() const { return engine_.frame(); }

  /// Loads the scene and resolves the conditions; throws LoadError and UntilError.
  void load() {
    configureEngine(engine_, opt_);
    // The tracer is installed only when a trace file or a condition needs its events. It goes in
    // before the scene is loaded, so events during loading reach the trace; the watches are still
    // null then, so those events meet no condition.
    if (!opt_.trace.empty() || !opt_.until.empty() || !opt_.failOn.empty())
      Runtime::of(engine_).tracer = [this](const Json& j) {
        if (until_) until_->traced(j);
        if (failOn_) failOn_->traced(j);
        if (!opt_.trace.empty()) traceLine(j.dump());
      };
    // Warnings and errors are counted even when --quiet hides the lines, and those logged while
    // loading count too.
    engine_.log.listen([this](const LogEntry& e) {
      if (e.level == LogLevel::Warning) ++warnings_;
      if (e.level == LogLevel::Error) ++errors_;
      if (!opt_.quiet) out_ << formatLogLine(e) << '\n';
      if (until_) until_->logged(e);
      if (failOn_) failOn_->logged(e);
      if (!opt_.trace.empty())
        traceLine(Json{
            {"frame", e.frame},
            {"type", "log"},
            {"level", levelName(e.level)},
            {"source", e.source},
            {"text",
             e.text}}.dump());
    });
    SceneRunSettings run = loadSceneFile(engine_, catalog_, opt_.scene);
    // The watches are made after loading because they resolve their conditions against the
    // engine's scene, and a condition that names something missing throws UntilError.
    if (!opt_.failOn.empty()) {
      try {
        failOn_ = std::make_unique<UntilWatch>(engine_, opt_.failOn);
      } catch (UntilError& e) {
        // The exception is caught by reference, so the bare throw passes on this same object with
        // its new option name, and printLoadFailure then looks in the right list.
        e.option = "fail-on";
        throw;
      }
    }
    if (!opt_.until.empty()) {
      until_ = std::make_unique<UntilWatch>(engine_, opt_.until);
      // With conditions the frame count is only a bound, and only when given.
      if (opt_.frames) bounds_.lastFrame = *opt_.frames;
    } else {
      // The command line wins over the scene's own count. Without either, the run goes 30 frames
      // past the last input and lasts at least 120: a timeline ending at frame 200 gives 230, one
      // ending at 50 gives 120.
      int frames = opt_.frames.value_or(run.frames > 0 ? run.frames : 0);
      if (frames <= 0) {
        auto* tl = engine_.findService<InputTimeline>();
        frames = std::max(120, tl ? tl->lastFrame() + 30 : 0);
      }
      bounds_.lastFrame = frames;
    }
    // Seconds per frame: the option first, then a positive value from the scene, then a sixtieth.
    dt_ = opt_.dt.value_or(run.dt > 0 ? run.dt : 1.0f / 60.0f);
    if (!opt_.trace.empty()) {
      trace_.open(opt_.trace, std::ios::trunc);
      if (!trace_) throw LoadError(opt_.trace.string(), "", "cannot write the trace file");
      // Lines held since before the file was open go first, which keeps the trace in order.
      // Swapping with an empty string also gives the memory back.
      trace_ << pendingTrace_;
      std::string().swap(pendingTrace_);
    }
  }

  /// Runs frames from where the run stands; `wakeFds` and `afterFrame` as in RunBounds.
  RunOutcome run(std::span<const int> wakeFds = {}, std::function<bool(int)> afterFrame = {}) {
    // The clock starts with the first call only. watchScene calls run again when a reload has
    // failed, and the running scene then keeps its original start time and deadline.
    if (!started_) {
      started_ = true;
      startedAt_ = std::chrono::steady_clock::now();
      if (until_)
        bounds_.deadline = startedAt_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                            std::chrono::duration<double>(opt_.timeout));
    }
    // The live loop is used only without conditions. load always sets lastFrame when there is no
    // --until, so it can be read here without a check.
    if (!until_ && !failOn_ && (opt_.live.inspect || opt_.live.realtime || opt_.live.traceVars)) {
      runLiveFrames(engine_, opt_.live, *bounds_.lastFrame, dt_, trace_.is_open() ? &trace_ : nullptr, out_);
      RunOutcome r;
      r.end = RunEnd::Frames;
      r.frame = engine_.frame();
      return r;
    }
    // A copy, so the descriptors and callback of this call do not stay in bounds_ for the next
    // one.
    RunBounds b = bounds_;
    b.wakeFds = wakeFds;
    b.afterFrame = std::move(afterFrame);
    b.failOn = failOn_.get();
    return runFrames(engine_, dt_, b, until_.get());
  }

  /// Writes what a finished run leaves (preferences, dump, the conditions' line, the summary);
  /// returns the exit status. Throws LoadError when the dump cannot be written.
  int finish(const RunOutcome& r, std::ostream& out, std::ostream& err) {
    // Preferences set during the run go to the database file itself before the player exits.
    if (auto* prefs = engine_.findService<Preferences>()) prefs->flush();
    if (!opt_.dump.empty()) {
      std::ofstream d(opt_.dump, std::ios::trunc);
      if (!d) throw LoadError(opt_.dump.string(), "", "cannot write the dump file");
      d << dumpScene(engine_).dump(2) << '\n';
    }
    trace_.flush();
    // Measured from the first call of run, so loading time is not included.
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count();
    int status = 0;
    // A met --fail-on decides the status before --until is looked at, and `met` is read only for
    // this ending.
    if (r.end == RunEnd::Failed) {
      err << fmt::format("fail-on {} met at frame {} ({:.2f} s)", r.met->text, r.frame, wall) << '\n';
      status = kExitFailOn;
    } else if (until_) {
      // The line about --until is printed even with --quiet. A met condition goes to the normal
      // output with status 0; any other ending goes to the error output with its own status.
      std::string line = untilSummary(r, *until_, opt_.timeout, wall);
      if (r.end == RunEnd::Met) {
        out << line << '\n';
      } else {
        err << line << '\n';
        status = kExitNotMet;
      }
    }
    if (!opt_.quiet) out << summary(r.frame) << '\n';
    return status;
  }

private:
  /// "ran 120 frames; Pipe/Bender in "Holding"; 0 errors, 1 warning; trace t.jsonl, dump d.json"
  std::string summary(int frames) const {
    // Reads the machines from the live engine, so the engine must still stand when finish runs.
    std::vector<const StateMachine*> machines;
    for (const SceneObject* o : engine_.roots())
      if (!o->destroying()) collectMachines(*o, machines);
    std::string states;
    constexpr size_t kListed = 8;  // a scene of thousands of machines keeps one readable line
    for (size_t i = 0; i < machines.size() && i < kListed; ++i) {
      const StateMachine& m = *machines[i];
      states += (i ? ", " : "") + m.sourceName() +
                (m.activeState() ? " in " + Json(m.activeStateName()).dump() : std::string(" in no state"));
    }
    // With ten machines, eight are named and the line continues " and 2 more".
    if (machines.size() > kListed) states += fmt::format(" and {} more", machines.size() - kListed);
    if (machines.empty()) states = "no machines";
    auto count = [](int n, const char* one) { return fmt::format("{} {}{}", n, one, n == 1 ? "" : "s"); };
    std::string files;
    if (!opt_.trace.empty()) files = "trace " + opt_.trace.string();
    if (!opt_.dump.empty()) files += (files.empty() ? "dump " : ", dump ") + opt_.dump.string();
    if (files.empty()) files = "no trace or dump (--trace FILE, --dump FILE)";
    return fmt::format("ran {}; {}; {}, {}; {}", count(frames, "frame"), states, count(errors_, "error"),
                       count(warnings_, "warning"), files);
  }

  // Whether the file is open decides where a line goes, so the tracer and the log listener need
  // not know if loading is over.
  void traceLine(const std::string& line) {
    if (trace_.is_open())
      trace_ << line << '\n';
    else
      pendingTrace_ += line + '\n';
  }

  const Catalog& catalog_;
  const RunOptions& opt_;
  std::ostream& out_;
  std::ofstream trace_;
  std::string pendingTrace_;
  // Null until load has read the scene, and afterwards when no such condition was given; the
  // listeners test them on every call.
  std::unique_ptr<UntilWatch> until_, failOn_;
  int warnings_ = 0, errors_ = 0;
  // Declared last among what the listeners use: components may still write while it shuts down.
  Engine engine_;
  // load sets the last frame and the first call of run sets the deadline.
  RunBounds bounds_;
  float dt_ = 1.0f / 60.0f;
  bool started_ = false;
  std::chrono::steady_clock::time_point startedAt_{};
};

/// The error line of a scene that failed to load or names what it does not have.
void printLoadFailure(const RunOptions& opt, std::ostream& err) {
  // Rethrows the exception being handled in order to tell its type, so it may be called only from
  // a catch block; elsewhere the bare throw would end the process. Other exception types pass
  // through to the caller.
  try {
    throw;
  } catch (const LoadError& e) {
    err << "error: " << e.what() << '\n';
  } catch (const UntilError& e) {
    // `index` is a position in the list of the option that failed, so the list has to be chosen by
    // the option's name first.
    const auto& list = std::string_view(e.option) == "fail-on" ? opt.failOn : opt.until;
    err << "error: --" << e.option << " " << Json(list[e.index].text).dump() << ": " << e.what() << '\n';
  }
}

int runOnce(const Catalog& catalog, const RunOptions& options, std::ostream& out, std::ostream& err) {
  int status = 0;
  // A private copy, because a restart changes the live options. It is declared outside the loop
  // since each SceneRun refers to it.
  RunOptions opt = options;
  try {
    // Under the live page the scene file can be edited from the page; a save restarts the run on
    // it from frame 0, on the same port with the same breakpoints (as --watch restarts).
    if (opt.live.inspect)
      opt.live.editor =
          std::make_shared<live_page::SceneEditor>(catalog, opt.scene, opt.live.editing, runSettings(opt));
    for (;;) {
      // Each pass has a SceneRun of its own, and `continue` destroys it, engine included, before
      // the next one is made.
      SceneRun run(catalog, opt, out);
      run.load();
      RunOutcome r = run.run();
      // A saved edit skips finish, so the replaced run leaves no dump and no summary. If the saved
      // scene then fails to load, its LoadError ends the command with status 1.
      if (opt.live.editor && opt.live.editor->takeSaved()) {
        opt.live.port = opt.live.editor->port;
        opt.live.breaks = opt.live.editor->keptBreaks;
        opt.live.editor->restarted = true;
        out << "edit: " << opt.scene.string() << " saved; restarting from frame 0" << std::endl;
        continue;
      }
      status = run.finish(r, out, err);
      break;
    }
  } catch (const LoadError&) {
    printLoadFailure(opt, err);
    return 1;
  } catch (const UntilError&) {
    printLoadFailure(opt, err);
    return 1;
  }
  out.flush();
  return status;
}

/// --watch: runs the scene, and on every change of its file (or the settings file) loads it
/// again; a scene that loads replaces the running one from frame 0, one that fails is reported
/// and the last good scene keeps running. Ends on SIGINT or SIGTERM.
int watchScene(const Catalog& catalog, const RunOptions& opt, std::ostream& out, std::ostream& err) {
  std::vector<std::filesystem::path> files{opt.scene};
  if (!opt.settingsFile.empty()) files.push_back(opt.settingsFile);
  std::unique_ptr<FileWatch> watch;
  try {
    // Without a watch there is nothing to wait for, so this ends the command before any scene is
    // loaded.
    watch = std::make_unique<FileWatch>(files);
  } catch (const std::runtime_error& e) {
    err << "error: " << e.what() << '\n';
    return 1;
  }
  StopSignals stop;
  // These descriptors wake the paced run as well as the idle wait, so both a change and a signal
  // are noticed in either state.
  const std::vector<int> fds{watch->fd(), stop.fd()};
  std::unique_ptr<SceneRun> current;
  bool running = false;
  // Loads into a fresh SceneRun while the current one still exists, and replaces it only on
  // success. On failure it reports the error and leaves `current` and `running` as they were.
  auto load = [&] {
    auto next = std::make_unique<SceneRun>(catalog, opt, out);
    try {
      next->load();
    } catch (const LoadError&) {
      printLoadFailure(opt, err);
      return false;
    } catch (const UntilError&) {
      printLoadFailure(opt, err);
      return false;
    }
    current.reset();  // the old engine shuts down before the new one runs
    current = std::move(next);
    running = true;
    return true;
  };
  out << "watch: running " << opt.scene.string() << "; it restarts when the file changes (Ctrl-C ends)\n";
  if (!load()) out << "watch: waiting for a scene that loads\n";
  out.flush();
  bool changed = false, stopped = false;
  // Each pass either runs the scene until something interrupts it or, when no run is active,
  // sleeps until a descriptor is readable. Both ways set `changed` and `stopped`, which are then
  // handled in one place.
  for (;;) {
    if (running) {
      RunOutcome r = current->run(fds, [&](int) {
        out.flush();  // lines show as they come, not when a buffer fills
        changed = watch->takeChange();
        stopped = stop.take();
        // Returning false stops the run; the scene keeps its state, so the next pass can carry on
        // from the same frame if the reload fails.
        return !changed && !stopped;
      });
      // Any ending but Stopped means that the run is over by itself, by its frame count or a
      // condition. Its results are written now, and clearing `running` keeps them from being
      // written again at the end.
      if (r.end != RunEnd::Stopped) {
        running = false;
        try {
          current->finish(r, out, err);
        } catch (const LoadError& e) {
          err << "error: " << e.what() << '\n';
        }
        out << "watch: the run ended at frame " << r.frame << "; waiting for a change\n";
      }
    } else {
      out.flush();
      err.flush();
      waitReadable(fds);
      changed = watch->takeChange();
      stopped = stop.take();
    }
    // Checked before `changed`, so a signal that arrives together with an edit ends the watch
    // without another load.
    if (stopped) break;
    if (changed) {
      changed = false;
      out << "watch: " << opt.scene.string() << " changed\n";
      if (load())
        out << "watch: restarting from frame 0\n";
      else if (!current)
        out << "watch: waiting for a scene that loads\n";
      else
        out << (running ? "watch: the last good scene keeps running\n"
                        : "watch: keeping the last good scene; waiting for a change\n");
      out.flush();
    }
  }
  // A run still going when the signal came has not been finished yet, so its preferences, dump and
  // summary are written here.
  if (running) {
    try {
      RunOutcome r;
      r.end = RunEnd::Stopped;
      r.frame = current->frame();
      current->finish(r, out, err);
    } catch (const LoadError& e) {
      err << "error: " << e.what() << '\n';
    }
  }
  out << "watch: stopped\n";
  out.flush();
  // The status is 0 however the single runs ended; what finish returned is not used.
  return 0;
}

}  // namespace

int runScene(const Catalog& catalog, const RunOptions& opt, std::ostream& out, std::ostream& err) {
  return opt.watch ? watchScene(catalog, opt, out, err) : runOnce(catalog, opt, out, err);
}

namespace {

/// The check of a condition in the forms of --until.
CLI::Validator conditionForm() {
  // CLI11 takes an empty string as valid and other text as the error to show, so the reason from
  // parseUntil reaches the user as it is.
  return CLI::Validator(
      [](const std::string& text) {
        std::string why;
        return parseUntil(text, why) ? std::string() : why;
      },
      "COND");
}

// Reads the parsed result without a check, which holds only because conditionForm has already
// accepted each text.
void parseConditions(const std::vector<std::string>& texts, std::vector<UntilCondition>& out) {
  std::string why;
  for (const std::string& text : texts) out.push_back(*parseUntil(text, why));
}

/// The options of `run` and `inspect` (which has no conditions and always serves the page) and
/// the RunOptions they make.
struct RunCommandOptions {
  std::string scene, trace, dump, save, resources, cache, settings;
  // 0 in these fields stands for not given; the options themselves accept only positive numbers.
  int frames = 0;
  float dt = 0;
  bool quiet = false, watch = false;
  int threads = 0;
  std::vector<std::string> until, failOn;
  double timeout = 60;
  // Kept to tell an option that was given from one that was not, so that options() leaves the
  // others unset and the defaults further on apply.
  CLI::Option *framesGiven = nullptr, *dtGiven = nullptr, *saveGiven = nullptr, *resourcesGiven = nullptr,
              *cacheGiven = nullptr;
  std::shared_ptr<LiveOptions> live;

  // CLI11 writes into the fields after this function has returned, so the object is shared and
  // each command's callback holds it.
  static std::shared_ptr<RunCommandOptions> add(CLI::App& cmd, bool conditions) {
    auto o = std::make_shared<RunCommandOptions>();
    cmd.add_option("scene", o->scene, "Scene file (JSON)")->required()->type_name("SCENE");
    o->framesGiven =
        cmd.add_option("--frames", o->frames,
                       conditions ? "Frames to run (default: the scene's, else past its input "
                                    "timeline; with --until an upper bound, none by default)"
                                  : "Frames to run before the page pauses (default: the scene's, "
                                    "else past its input timeline)")
            ->check(CLI::PositiveNumber)
            ->type_name("N");
    o->dtGiven = cmd.add_option("--dt", o->dt, "Seconds per frame (default: the scene's, else 1/60)")
                     ->check(CLI::PositiveNumber)
                     ->type_name("S");
    // These stay null without conditions; only the branch that registers them uses them.
    CLI::Option *until = nullptr, *failOn = nullptr, *watch = nullptr;
    if (conditions) {
      until = cmd.add_option("--until", o->until,
                             "End the run when a condition holds (repeatable, any one): MACHINE_PATH:STATE, "
                             "event:NAME, log:TEXT, frame:N; --frames becomes an upper bound")
                  ->check(conditionForm())
                  ->type_name("COND");
      failOn = cmd.add_option("--fail-on", o->failOn,
                              "End the run as failed, exit status 4, when a condition holds (repeatable, any "
                              "one; the forms of --until, checked before them)")
                   ->check(conditionForm())
                   ->type_name("COND");
      cmd.add_option("--timeout", o->timeout, "With --until: wall-clock bound in seconds (default 60)")
          ->check(CLI::PositiveNumber)
          ->needs(until)
          ->type_name("S");
      watch =
          cmd.add_flag("--watch", o->watch, "Restart from frame 0 when the scene file changes; Ctrl-C ends");
    }
    cmd.add_option("--trace", o->trace, "Write events, state changes and log lines as JSON lines")
        ->type_name("FILE");
    cmd.add_option("--dump", o->dump, "Write the final state of objects, components and machines as JSON")
        ->type_name("FILE");
    o->saveGiven =
        cmd.add_option("--save-dir", o->save,
                       "Save folder (default $XDG_DATA_HOME/swkit/save, ~/.local/share/swkit/save)")
            ->type_name("D");
    o->resourcesGiven =
        cmd.add_option("--resources-dir", o->resources, "Read-only resource folder (default ./resources)")
            ->type_name("D");
    o->cacheGiven = cmd.add_option("--cache-dir", o->cache,
                                   "Download cache folder (default $XDG_CACHE_HOME/swkit, ~/.cache/swkit)")
                        ->type_name("D");
    cmd.add_option("--settings", o->settings,
                   "JSON file of settings (SWKIT_* environment variables override it)")
        ->type_name("FILE");
    cmd.add_flag("--quiet,-q", o->quiet, "Print no log lines and no closing summary");
    addThreadsOption(cmd, o->threads);
    // Has to come before the lookups below: get_option throws for a name that has not been
    // registered.
    o->live = addLiveOptions(cmd);
    if (conditions) {
      // The live loop paces frames and ends on Ctrl-C only: it checks no conditions.
      for (const char* live : {"--realtime", "--trace-vars", "--inspect"})
        for (CLI::Option* c : {until, failOn, watch}) cmd.get_option(live)->excludes(c);
    } else {
      // inspect serves the page (which paces the frames) whatever is given.
      cmd.remove_option(cmd.get_option("--inspect"));
      cmd.remove_option(cmd.get_option("--realtime"));
    }
    return o;
  }

  // To be called from the command's callback, when parsing has filled the fields.
  RunOptions options() const {
    RunOptions o;
    o.scene = scene;
    if (*framesGiven) o.frames = frames;
    if (*dtGiven) o.dt = dt;
    o.trace = trace;
    o.dump = dump;
    if (*saveGiven) o.saveDir = save;
    if (*resourcesGiven) o.resourcesDir = resources;
    if (*cacheGiven) o.cacheDir = cache;
    o.settingsFile = settings;
    o.quiet = quiet;
    o.threads = threads;
    // Copies the live options, so a command can switch on the page for its own run without
    // changing the parsed values.
    o.live = *live;
    parseConditions(until, o.until);
    parseConditions(failOn, o.failOn);
    o.timeout = timeout;
    o.watch = watch;
    return o;
  }
};

}  // namespace

// The callbacks keep `catalog` and `exitCode` by reference, so both must outlive the parsing of
// the command line, and exitCode is written only when one of these commands is given.
void addRunCommand(CLI::App& app, const Catalog& catalog, int& exitCode) {
  auto* run = app.add_subcommand("run", "Load a scene file and run it frame by frame");
  auto runOptions = RunCommandOptions::add(*run, true);
  run->callback([runOptions, &catalog, &exitCode] {
    exitCode = runScene(catalog, runOptions->options(), std::cout, std::cerr);
  });
  auto* inspect = app.add_subcommand(
      "inspect", "Run a scene in real time under the inspector page (the same as run SCENE --inspect)");
  // The same option set without the conditions and --watch. --inspect is removed from it, so the
  // callback sets that value itself.
  auto inspectOptions = RunCommandOptions::add(*inspect, false);
  inspect->callback([inspectOptions, &catalog, &exitCode] {
    RunOptions o = inspectOptions->options();
    o.live.inspect = true;
    exitCode = runScene(catalog, o, std::cout, std::cerr);
  });
  auto* edit = app.add_subcommand(
      "edit",
      "Edit a scene's machines on the live page: it serves the page paused before the first frame, with "
      "editing on; Save writes the scene file back and the run restarts on it");
  auto editOptions = RunCommandOptions::add(*edit, false);
  // edit always starts paused, so the option would have nothing to choose.
  edit->remove_option(edit->get_option("--paused"));
  edit->callback([editOptions, &catalog, &exitCode] {
    RunOptions o = editOptions->options();
    o.live.inspect = true;
    o.live.paused = true;
    o.live.editing = true;
    exitCode = runScene(catalog, o, std::cout, std::cerr);
  });
}

}  // namespace swkit
