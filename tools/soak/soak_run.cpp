/*
 * Runs a generated scene of state machines for a fixed number of frames and reports whether
 * memory, allocations or behaviour went wrong. runSoak starts a pack server and a web endpoint on
 * the local machine, loads the scene into an engine pointed at them, and steps it frame by frame.
 * Each frame is sorted into quiet or work, because a quiet frame must make an exact number of
 * allocations. After the last frame the machines, the log and the memory readings are checked, and
 * each finding is added to the report's problems. formatReport then turns the finished report into
 * text.
 */
#include "tools/soak/soak_run.hpp"

#include <malloc.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "catalog/builtin_catalog.hpp"
#include "platform/deformer/plico_bend.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "platform/store/array_list_store.hpp"
#include "platform/store/hash_table_store.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/notification.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tools/kb2_server/kb2_server.hpp"
#include "tools/soak/soak_input.hpp"

namespace swkit::soak {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The web endpoint's login, given to the engine as its web settings.
constexpr const char* kWebUser = "KB2";
constexpr const char* kWebPassword = "soak-web-password";

// ---- scratch folder and local servers ----------------------------------------------------------

/// A folder of its own under the system's temporary folder, removed with everything in it.
class ScratchDir {
public:
  ScratchDir() {
    // mkdtemp replaces the six X's in place with a unique ending, so the template must be a
    // writable string, and t holds the real folder name afterwards.
    std::string t = (fs::temp_directory_path() / "swkit-soak-XXXXXX").string();
    if (!::mkdtemp(t.data())) throw std::runtime_error("cannot create a scratch folder under " + t);
    path_ = t;
  }
  ~ScratchDir() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor; the folder
    // is then simply left behind.
    fs::remove_all(path_, ec);
  }
  // Not copyable, since two owners would each remove the same folder.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }

private:
  fs::path path_;
};

/// Serves one content pack at /props.swpack on 127.0.0.1, counting the requests.
class PackServer {
public:
  // Binds on the calling thread, so that the port is known and a failure can be thrown before a
  // thread exists. Listening then moves to its own thread, and the constructor returns once the
  // server runs or has already given up.
  explicit PackServer(std::string bytes) : bytes_(std::move(bytes)) {
    http_.new_task_queue = [] { return new httplib::ThreadPool(2); };
    // One request per connection, so an idle kept-alive connection cannot occupy one of the two
    // workers.
    http_.set_keep_alive_max_count(1);
    http_.Get("/props.swpack", [this](const httplib::Request&, httplib::Response& res) {
      // Handlers run on the pool's threads, hence the atomic counter. bytes_ is not changed after
      // construction, so they read it without a lock.
      ++requests_;
      res.set_content(bytes_, "application/octet-stream");
    });
    port_ = http_.bind_to_any_port("127.0.0.1");
    if (port_ < 0) throw std::runtime_error("the pack server cannot listen on 127.0.0.1");
    thread_ = std::thread([this] {
      http_.listen_after_bind();
      // Set when listening ends for whatever reason; without it the waiting loops would spin
      // forever if listening failed at once.
      stopped_ = true;
    });
    while (!http_.is_running() && !stopped_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PackServer() {
    while (!http_.is_running() && !stopped_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // stop() is meant for a running server, which is why the loop above waits first. The join must
    // follow, because destroying a thread that is still joinable terminates the process.
    if (!stopped_) http_.stop();
    thread_.join();
  }
  PackServer(const PackServer&) = delete;
  PackServer& operator=(const PackServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/props.swpack"; }
  int requests() const { return requests_; }

private:
  std::string bytes_;
  httplib::Server http_;
  std::thread thread_;
  std::atomic<int> requests_{0};
  std::atomic<bool> stopped_{false};
  int port_ = -1;
};

// ---- readings ----------------------------------------------------------------------------------

MemoryReading readMemory(Engine& engine, int frame) {
  // Freed heap pages go back to the system first, so the resident size is what is in use (plus
  // fragmentation) and growth cannot hide in pages freed during loading.
  ::malloc_trim(0);
  MemoryReading r;
  r.frame = frame;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      long v = 0;
      // sscanf gives 1 when the label matched and a number was read, and the blank in the format
      // skips the padding. A status line with the value 20480 is thus stored as 20480 KiB, which
      // is 20 MiB.
      if (std::sscanf(line, "VmHWM: %ld kB", &v) == 1)
        r.hwmKiB = v;
      else if (std::sscanf(line, "VmRSS: %ld kB", &v) == 1)
        r.rssKiB = v;
    }
    std::fclose(f);
  }
  const struct mallinfo2 mi = ::mallinfo2();
  // glibc counts large blocks that were mapped on their own in hblkhd and not in uordblks, so the
  // sum is needed to cover both.
  r.heapBytes = mi.uordblks + mi.hblkhd;
  r.liveObjects = engine.objects().liveCount();
  return r;
}

// The allowance is a share of the starting value plus a fixed slack, all three arguments in the
// same unit. With the 2% and 4 MiB the report names, a start of 102400 KiB allows 102400 + 2048 +
// 4096 = 108544 KiB, or 106 MiB. Shrinking never counts as growth.
bool grewBeyondAllowance(double before, double after, double slack) {
  return after > before + before * kGrowthFraction + slack;
}

std::string mib(double kib) { return fmt::format("{:.1f} MiB", kib / 1024.0); }

// ---- what the run keeps an eye on --------------------------------------------------------------

struct PeriodicWatch {
  // Points into runSoak's vector of plans, which must not grow or move its elements while watches
  // exist. The machine, state and variable belong to the engine, so the watch is of no use once
  // the engine is gone.
  const MachinePlan* plan;
  StateMachine* machine;
  const State* idle;
  Variable* rounds;
  float lastRounds = 0;
  float roundsAtWarmup = 0;
};

struct MoverWatch {
  // A Ref rather than a plain pointer, so that an object destroyed during the run reads as null
  // and is skipped.
  Ref<SceneObject> object;
  Vector3 last{0};
  bool moving = false;
};

/// Pack instances live for one frame (long enough for their machines to start), then go: the
/// ones seen after the previous frame are removed, the new ones are remembered.
class CloneSweeper {
public:
  // The sweep runs inside the span whose allocations are counted. The room reserved here keeps it
  // from adding allocations of its own while no more than 64 instances are remembered at once.
  explicit CloneSweeper(Engine& e) : engine_(e) { seen_.reserve(64); }
  // Returns how many instances it destroyed, which marks the frame as work. An instance first seen
  // after frame 10 is remembered then and destroyed after frame 11, so frame 11 reports 1.
  // Candidates are root objects whose name ends in "(Clone)"; one under a parent is not found.
  int sweep() {
    int removed = 0;
    for (const Ref<SceneObject>& r : seen_)
      if (SceneObject* o = r.get()) {
        engine_.destroyImmediate(o);
        ++removed;
      }
    // clear() keeps the capacity, so refilling the list needs no new storage.
    seen_.clear();
    for (SceneObject* o : engine_.roots())
      if (std::string_view(o->name()).ends_with("(Clone)")) seen_.emplace_back(o);
    return removed;
  }

private:
  Engine& engine_;
  std::vector<Ref<SceneObject>> seen_;
};

/// The store of kind S on the object with that reference name, or nullptr.
template <class S>
S* storeNamed(const SceneObject& o, std::string_view name) {
  // The first match wins when several stores share a reference name.
  for (S* s : o.components<S>())
    if (s->referenceName == name) return s;
  return nullptr;
}

// What a periodic machine's stores or variables should show after its rounds.
std::string checkPeriodicResult(const PeriodicWatch& w, const SceneObject& o) {
  // An empty result means nothing was found wrong. Kinds without a branch here are judged by their
  // state and round count alone.
  const std::string& kind = w.plan->kind;
  if (kind == "hash" || kind == "web") {
    const HashTableStore* items = storeNamed<HashTableStore>(o, "items");
    const HashTableStore* restored = storeNamed<HashTableStore>(o, "restored");
    if (!items || !restored || !items->hashtable || !restored->hashtable) return "a store is missing";
    // Compares the number of entries, not their contents.
    if (restored->hashtable->size() != items->hashtable->size())
      return fmt::format("the restored table holds {} entries, the saved one {}", restored->hashtable->size(),
                         items->hashtable->size());
  } else if (kind == "list") {
    const ArrayListStore* path = storeNamed<ArrayListStore>(o, "path");
    const ArrayListStore* copy = storeNamed<ArrayListStore>(o, "pathCopy");
    if (!path || !copy || !path->arrayList || !copy->arrayList) return "a store is missing";
    if (copy->arrayList->size() != path->arrayList->size())
      return fmt::format("the restored list holds {} entries, the saved one {}", copy->arrayList->size(),
                         path->arrayList->size());
  } else if (kind == "prefs" && w.machine->activeState() == w.idle) {
    // The set stores the round count before the round is counted.
    const float got = w.machine->variables.find("got")->get<float>();
    // After 6 counted rounds the value read back must be 5. The test is limited to the idle state
    // because, in mid-round, the value may already be stored while its round is not yet counted,
    // and a correct machine would look wrong.
    if (got != w.rounds->get<float>() - 1)
      return fmt::format("read back {} after {} rounds", got, w.rounds->get<float>());
  }
  return {};
}

// What an every-frame machine's work should have left behind, beyond its state: a deformer field
// following its variable, a camera or an object moved, a label rewritten, a UV array rewritten.
// `start` and `childStart` are the positions of the machine's object and its last child before
// the first frame.
std::string checkEveryFrameWork(const MachinePlan& plan, const StateMachine& m, Vector3 start,
                                Vector3 childStart) {
  const SceneObject& o = *m.owner();
  // Dereferences the lookup's result without a check, so it may be used only in branches whose
  // machines declare that variable.
  auto f = [&](const char* name) { return m.variables.find(name)->get<float>(); };
  const std::string& kind = plan.kind;
  if (kind == "deform") {
    if (const PlicoBend* bend = o.component<PlicoBend>(); bend && bend->angle != f("f"))
      return fmt::format("the bend's angle is {}, its variable {}", bend->angle, f("f"));
  } else if (kind == "drag") {
    if (o.transform.position() == start) return "the camera never moved";
  } else if (kind == "touch") {
    // The finger drags the last child; the framing camera follows it.
    if (o.children().size() != 3 || o.children().back()->transform.position() == childStart)
      return "the dragged object never moved";
    // The first child's starting position is not passed in, so an unmoved camera is recognised by
    // its offset from the owner: with the owner at (5, 0, 0), it would still be at (5, 0, -10).
    if (o.children().front()->transform.position() == o.transform.position() + Vector3(0, 0, -10))
      return "the framing camera never moved";
  } else if (kind == "sample") {
    if (o.children().empty() || o.children().back()->transform.position() == childStart)
      return "the moon never moved";
  } else if (kind == "plane") {
    if (m.variables.find("hover")->get<Vector3>() == Vector3(0)) return "the pointer was never projected";
  } else if (kind == "stick") {
    if (f("speed") != 1) return fmt::format("the speed is {}", f("speed"));
  } else if (kind == "widget") {
    const UILabel* label = o.component<UILabel>();
    if (!label || !label->text.ends_with('%')) return "the percent label was not written";
  } else if (kind == "text") {
    if (m.variables.find("c")->get<Color>() == Color{0, 0, 0, 1}) return "the colour was never set";
  } else if (kind == "uv") {
    MeshFilter* filter = o.component<MeshFilter>();
    const Mesh* mesh = filter ? filter->mesh() : nullptr;
    // The first UV must be exactly (u, 0.25): with u at 0.5 that is (0.5, 0.25). An exact
    // comparison shows that the array was rewritten with the variable's current value.
    if (!mesh || mesh->uvView().empty() || mesh->uvView().front() != Vector2(f("u"), 0.25f))
      return "the UVs do not follow the variable";
  }
  return {};
}

}  // namespace

// ---- the run -----------------------------------------------------------------------------------

SoakReport runSoak(const SoakConfig& config, bool checkMemory) {
  // Guarantees that the warm-up and end readings are taken on different frames and that at least
  // one steady frame lies after the warm-up. The smallest run that passes is 2 frames with a
  // warm-up of 1.
  if (config.frames < 1 || config.warmup < 1 || config.warmup >= config.frames)
    throw std::invalid_argument("the warm-up must end before the last frame");
  SoakReport report;
  report.config = config;

  // Servers and folders outlive the engine: its transfers are cancelled when it shuts down.
  ScratchDir scratch;
  // The same bytes are served over HTTP and written into the scene folder, so both ways of loading
  // use one pack.
  const std::string pack = soakPackBytes();
  PackServer packServer(pack);
  kb2::Kb2ServerConfig webConfig;
  webConfig.database = scratch.path() / "kb2.sqlite";
  webConfig.userName = kWebUser;
  webConfig.password = kWebPassword;
  webConfig.threads = 2;
  kb2::Kb2Server webServer(webConfig);
  webServer.start(0);

  SoakEndpoints endpoints;
  // The endpoint was started on port 0, so its address can be put together only now that the real
  // port is known. The scene is built from these endpoints later.
  endpoints.webUrl = "http://127.0.0.1:" + std::to_string(webServer.port()) + "/KB2.php";
  endpoints.packUrl = packServer.url();
  fs::create_directories(scratch.path() / "scene");
  fs::create_directories(scratch.path() / "save");
  if (FILE* f = std::fopen((scratch.path() / "scene" / endpoints.packFile).c_str(), "wb")) {
    std::fwrite(pack.data(), 1, pack.size(), f);
    std::fclose(f);
  } else {
    throw std::runtime_error("cannot write the content pack into " + scratch.path().string());
  }

  const Catalog& catalog = builtinCatalog();
  auto loadStart = Clock::now();
  std::vector<MachinePlan> plans;
  std::vector<std::string> problemLines;  // declared before the engine: its log writes here
  // Held by pointer so that the engine can be destroyed before the function returns, while the
  // servers and the vectors its log listener writes to still exist.
  std::unique_ptr<Engine> owned = std::make_unique<Engine>(&catalog);
  Engine& engine = *owned;
  engine.setThreads(config.threads);
  engine.paths.saveDir = scratch.path() / "save";
  engine.paths.cacheDir = scratch.path() / "cache";
  engine.paths.resourcesDir = scratch.path() / "resources";
  engine.paths.sceneDir = scratch.path() / "scene";
  engine.settings["SWKIT_WEB_USER"] = kWebUser;
  engine.settings["SWKIT_WEB_PASSWORD"] = kWebPassword;
  engine.settings["SWKIT_HTTP_CONNECT_TIMEOUT"] = "5";
  engine.settings["SWKIT_HTTP_STALL_TIMEOUT"] = "10";

  engine.log.listen([&](const LogEntry& e) {
    if (e.level == LogLevel::Info) {
      ++report.infoLines;
      return;
    }
    ++(e.level == LogLevel::Warning ? report.warnings : report.errors);
    // Keeps the first ten lines as examples, while the counters above go on counting.
    if (problemLines.size() < 10)
      problemLines.push_back(
          fmt::format("[frame {}] {} {}: {}", e.frame, levelName(e.level), e.source, e.text));
  });

  {
    SoakScene scene = buildSoakScene(config, catalog, endpoints);
    report.countByKind = scene.countByKind;
    report.expectedPerQuietFrame = static_cast<size_t>(scene.uvCopiesPerFrame);
    // The plans are moved out because they are needed until the end, whereas the rest of the scene
    // is dropped at the end of this block to keep it out of the memory readings.
    plans = std::move(scene.machines);
    loadScene(engine, catalog, scene.doc, "soak.json");
  }  // the document goes before the first reading
  report.loadSeconds = std::chrono::duration<double>(Clock::now() - loadStart).count();

  // Look everything up once.
  std::vector<StateMachine*> machines;
  std::vector<PeriodicWatch> periodic;
  SoakInput& input = engine.service<SoakInput>();
  for (const MachinePlan& plan : plans) {
    SceneObject* o = engine.findPath(plan.object);
    StateMachine* m = o ? Runtime::findMachine(o, "Soak") : nullptr;
    if (!m) throw std::logic_error("no machine on " + plan.object);
    // Every plan adds exactly one machine or throws, so machines[i] belongs to plans[i]. The final
    // check relies on this, and on startPositions being filled in the same order.
    machines.push_back(m);
    if (plan.periodic) {
      ++report.periodicMachines;
      periodic.push_back({&plan, m, m->findState(plan.state), m->variables.find("rounds")});
      if (plan.kind == "button") input.buttons.emplace_back(o);
    } else {
      ++report.everyFrameMachines;
    }
  }
  // Where every-frame machines' objects (and their last children) start, to see them move.
  std::vector<std::pair<Vector3, Vector3>> startPositions;
  // Taken before the first step; afterwards there would be nothing to compare a moved object with.
  for (const StateMachine* m : machines) {
    const SceneObject& o = *m->owner();
    startPositions.emplace_back(o.transform.position(), o.children().empty()
                                                            ? Vector3(0)
                                                            : o.children().back()->transform.position());
  }
  std::vector<MoverWatch> movers;
  for (int n = 0; n < config.movers; ++n) {
    SceneObject* o = engine.findPath("Mover" + std::to_string(n));
    movers.push_back({Ref<SceneObject>(o), o->transform.position()});
  }
  CloneSweeper sweeper(engine);

  auto take = [&](int frame) {
    // Memory is read before the log lines are counted and the reading is stored, so this
    // bookkeeping does not show in its own numbers.
    MemoryReading r = readMemory(engine, frame);
    r.logLines = engine.log.recent().size();
    for (const StateMachine* m : machines) r.logLines += m->logEntries().size();
    report.readings.push_back(r);
    return r;
  };

  auto runStart = Clock::now();
  bool workBefore = false;
  for (int frame = 1; frame <= config.frames; ++frame) {
    bool work = false;
    // Looked at before the step as well as after it: a machine that returns to idle during this
    // frame would otherwise seem to have been idle throughout.
    for (const PeriodicWatch& w : periodic) work = work || w.machine->activeState() != w.idle;

    // Every thread's: machines on the pool allocate on their threads.
    const size_t before = test::allocationCountAllThreads();
    engine.step(config.dt);
    const int removed = sweeper.sweep();
    // Closes the counted span right after the step and the sweep, so the bookkeeping below, which
    // may allocate, is left out.
    const size_t allocations = test::allocationCountAllThreads() - before;

    report.clonesRemoved += removed;
    work = work || removed > 0;
    for (PeriodicWatch& w : periodic) {
      const float rounds = w.rounds->get<float>();
      // The changed round count catches a round that begins and ends within one step, when the
      // machine is idle both before and after.
      work = work || w.machine->activeState() != w.idle || rounds != w.lastRounds;
      w.lastRounds = rounds;
    }
    for (MoverWatch& mv : movers) {
      const SceneObject* o = mv.object.get();
      if (!o) continue;
      const Vector3 p = o->transform.position();
      const bool moving = p != mv.last;
      // Starting or stopping counts as work, steady movement does not. A mover that is still,
      // moving, moving, still makes the second and fourth of these frames work.
      work = work || moving != mv.moving;
      mv.moving = moving;
      mv.last = p;
    }

    // The engine settles a frame's scene changes (objects made or destroyed) in the next
    // frame's start pass, so the frame after a work frame belongs to that work too.
    const bool measuredAsWork = work || workBefore;
    // Carries over this frame's own work, not measuredAsWork; otherwise a single work frame would
    // mark every later one. Work in frame 7 alone makes frames 7 and 8 work, and frame 9 can be
    // quiet again.
    workBefore = work;
    if (frame > config.warmup) {
      ++report.steadyFrames;
      if (measuredAsWork) {
        ++report.workFrames;
        report.workAllocations += allocations;
      } else {
        ++report.quietFrames;
        report.quietAllocations += allocations;
        // Too few allocations are as unexpected as too many, since they would mean that an
        // every-frame machine had not done its copy.
        if (allocations != report.expectedPerQuietFrame) {
          ++report.unexpectedQuietFrames;
          if (report.unexpectedExamples.size() < 8)
            report.unexpectedExamples.emplace_back(frame, allocations);
        }
      }
    }
    // The branches exclude each other, so a warm-up or last frame that is also a multiple of
    // sampleEvery is read once. A sampleEvery of 0 turns the extra readings off.
    if (frame == config.warmup) {
      report.warm = take(frame);
      for (PeriodicWatch& w : periodic) w.roundsAtWarmup = w.lastRounds;
    } else if (frame == config.frames) {
      report.end = take(frame);
    } else if (config.sampleEvery > 0 && frame % config.sampleEvery == 0) {
      take(frame);
    }
  }
  report.runSeconds = std::chrono::duration<double>(Clock::now() - runStart).count();

  // ---- what the machines ended with ------------------------------------------------------------
  auto problem = [&](std::string text) { report.problems.push_back(std::move(text)); };
  // Plans with an empty state belong to machines that follow the pointer, so what they should show
  // depends on whether the button is held when the run ends.
  const std::string pointerState = engine.input.buttonHeld(0) ? "Dragging" : "Hover";
  std::map<std::string, int> wrongByKind;
  std::map<std::string, std::string> firstWrong;
  for (size_t i = 0; i < plans.size(); ++i) {
    const MachinePlan& plan = plans[i];
    if (plan.periodic) continue;
    const std::string& expected = plan.state.empty() ? pointerState : plan.state;
    std::string wrong;
    if (machines[i]->activeStateName() != expected)
      wrong = fmt::format("in \"{}\", expected \"{}\"", machines[i]->activeStateName(), expected);
    else
      wrong = checkEveryFrameWork(plan, *machines[i], startPositions[i].first, startPositions[i].second);
    // The counter's old value is 0 for the first failure of a kind, so only that one is kept as
    // the example. A kind without failures gets no entry, and the loop below skips it.
    if (!wrong.empty() && wrongByKind[plan.kind]++ == 0) firstWrong[plan.kind] = plan.object + " " + wrong;
  }
  for (const auto& [kind, n] : wrongByKind)
    problem(
        fmt::format("{} {} machine(s) in an unexpected state or without the effect of their work; first: {}",
                    n, kind, firstWrong[kind]));

  int httpPackRounds = 0;
  for (const PeriodicWatch& w : periodic) {
    // The rounds after warm-up are a difference: 12 rounds at the end and 3 at the warm-up give 9.
    // Fewer than 1 is reported as a stalled machine.
    PeriodicTally t{w.plan->object, w.plan->kind, w.machine->activeStateName(),
                    static_cast<int>(w.lastRounds), static_cast<int>(w.lastRounds - w.roundsAtWarmup)};
    if (t.state == "Failed")
      problem(fmt::format("{} failed: {} (code {})", t.object,
                          w.machine->variables.find("msg")->get<std::string>(),
                          w.machine->variables.find("code")->get<std::string>()));
    if (t.roundsAfterWarmup < 1)
      problem(fmt::format("{} finished no round after warm-up (in \"{}\")", t.object, t.state));
    if (std::string r = checkPeriodicResult(w, *w.machine->owner()); !r.empty()) problem(t.object + ": " + r);
    if (t.kind == "pack-http") httpPackRounds += t.rounds;
    // A web round counts as two transfers.
    if (t.kind == "web") report.webTransfers += 2 * t.rounds;
    report.periodic.push_back(std::move(t));
  }
  report.packRequests = packServer.requests();
  // More requests than rounds is normal, as a download may belong to a round not yet counted. With
  // 5 rounds, 6 requests pass, but 4 mean that a round finished without its own download.
  if (report.packRequests < httpPackRounds)
    problem(fmt::format("{} pack rounds over HTTP, but the server answered {} requests", httpPackRounds,
                        report.packRequests));

  if (report.warnings + report.errors > 0) {
    std::string text =
        fmt::format("the log holds {} warning(s) and {} error(s):", report.warnings, report.errors);
    for (const std::string& l : problemLines) text += "\n      " + l;
    problem(text);
  }
  // Without this, a run with no quiet frame would pass the allocation check merely because nothing
  // was compared.
  if (report.quietFrames == 0)
    problem("no quiet frame after warm-up: the every-frame allocations were not measured");
  if (report.unexpectedQuietFrames > 0) {
    std::string text = fmt::format("{} quiet frame(s) did not allocate {} times; first (frame: allocations):",
                                   report.unexpectedQuietFrames, report.expectedPerQuietFrame);
    for (const auto& [f, n] : report.unexpectedExamples) text += fmt::format(" {}: {}", f, n);
    problem(text);
  }
  if (checkMemory) {
    const MemoryReading& a = report.warm;
    const MemoryReading& b = report.end;
    // VmHWM is a peak that includes loading, so it grows only if the run after warm-up needed more
    // than ever before. VmRSS and the heap, checked next, show what is still held at the end.
    if (grewBeyondAllowance(static_cast<double>(a.hwmKiB), static_cast<double>(b.hwmKiB), kGrowthSlackKiB))
      problem("VmHWM grew from " + mib(static_cast<double>(a.hwmKiB)) + " to " +
              mib(static_cast<double>(b.hwmKiB)));
    if (grewBeyondAllowance(static_cast<double>(a.rssKiB), static_cast<double>(b.rssKiB), kGrowthSlackKiB))
      problem("VmRSS grew from " + mib(static_cast<double>(a.rssKiB)) + " to " +
              mib(static_cast<double>(b.rssKiB)));
    // The heap is counted in bytes and the slack in KiB, hence the division by 1024.
    if (grewBeyondAllowance(static_cast<double>(a.heapBytes) / 1024, static_cast<double>(b.heapBytes) / 1024,
                            kGrowthSlackKiB))
      problem("the heap in use grew from " + mib(static_cast<double>(a.heapBytes) / 1024) + " to " +
              mib(static_cast<double>(b.heapBytes) / 1024));
    // A round holds a pack, its assets and one instance at most: a few objects per periodic machine.
    if (b.liveObjects > a.liveObjects + 8 * static_cast<size_t>(report.periodicMachines))
      problem(fmt::format("engine objects grew from {} to {}", a.liveObjects, b.liveObjects));
  }

  owned.reset();  // engine first, then the servers and the scratch folder
  return report;
}

// ---- the report as text ------------------------------------------------------------------------

std::string formatReport(const SoakReport& r) {
  const SoakConfig& c = r.config;
  std::string out;
  auto line = [&](std::string s) {
    out += s;
    out += '\n';
  };
  line(fmt::format(
      "swkit soak: {} machines ({} every-frame, {} periodic), {} frames of {:.3f} ms, warm-up {} frames, {} "
      "thread(s)",
      r.everyFrameMachines + r.periodicMachines, r.everyFrameMachines, r.periodicMachines, c.frames,
      c.dt * 1000, c.warmup, c.threads));
  std::string kinds;
  for (const auto& [kind, n] : r.countByKind)
    kinds += fmt::format("{}{} {}", kinds.empty() ? "" : ", ", kind, n);
  line("  machines by kind: " + kinds);
  // Dividing by the frame count relies on runSoak having refused a count below 1.
  line(fmt::format("  wall time: load {:.2f} s, frames {:.2f} s ({:.3f} ms per frame)", r.loadSeconds,
                   r.runSeconds, r.runSeconds * 1000 / c.frames));
  line("  memory            frame       VmHWM       VmRSS  heap in use  engine objects  log lines");
  for (const MemoryReading& m : r.readings) {
    // Readings are labelled by frame number; the samples in between get an empty label.
    const char* label = m.frame == r.warm.frame ? "after warm-up" : m.frame == r.end.frame ? "end" : "";
    line(fmt::format("  {:<14} {:>8} {:>11} {:>11} {:>12} {:>15} {:>10}", label, m.frame,
                     mib(static_cast<double>(m.hwmKiB)), mib(static_cast<double>(m.rssKiB)),
                     mib(static_cast<double>(m.heapBytes) / 1024), m.liveObjects, m.logLines));
  }
  // Takes KiB and prints signed MiB: 102400 to 104448 gives "+2.0 MiB".
  auto delta = [](double a, double b) { return fmt::format("{:+.1f} MiB", (b - a) / 1024); };
  // The allowance in the text is written out by hand and must be kept in step with kGrowthFraction
  // and kGrowthSlackKiB. The object counts are made signed before subtracting, so 100 falling to
  // 98 prints -2 instead of wrapping to a huge number.
  line(fmt::format(
      "  growth after warm-up: VmHWM {}, VmRSS {}, heap {}, engine objects {:+} (allowed: 2% + 4 MiB)",
      delta(static_cast<double>(r.warm.hwmKiB), static_cast<double>(r.end.hwmKiB)),
      delta(static_cast<double>(r.warm.rssKiB), static_cast<double>(r.end.rssKiB)),
      delta(static_cast<double>(r.warm.heapBytes) / 1024, static_cast<double>(r.end.heapBytes) / 1024),
      static_cast<long>(r.end.liveObjects) - static_cast<long>(r.warm.liveObjects)));
  line(fmt::format(
      "  allocations per frame after warm-up: {:.2f} in {} quiet frames (expected {}: one UV-array copy "
      "per every-frame SetUVFiltered, nothing else); {} quiet frame(s) off",
      r.quietFrames ? static_cast<double>(r.quietAllocations) / r.quietFrames : 0.0, r.quietFrames,
      r.expectedPerQuietFrame, r.unexpectedQuietFrames));
  // Takes the every-frame allocations off the work frames' total: 500 allocations in 10 work
  // frames with 20 expected in each leave 300, printed as 30.0 per frame. Doubles let the result
  // go below zero.
  const double beyond = static_cast<double>(r.workAllocations) -
                        static_cast<double>(r.expectedPerQuietFrame) * static_cast<double>(r.workFrames);
  line(fmt::format(
      "  periodic-work frames after warm-up: {} of {}, {} allocations ({:.1f} per frame beyond the "
      "every-frame ones)",
      r.workFrames, r.steadyFrames, r.workAllocations, r.workFrames ? beyond / r.workFrames : 0.0));
  std::map<std::string, std::pair<int, int>> rounds;  // kind: (total, after warm-up)
  for (const PeriodicTally& t : r.periodic) {
    // Adds up the machines of one kind, so two of them with 4 and 5 rounds appear as 9.
    rounds[t.kind].first += t.rounds;
    rounds[t.kind].second += t.roundsAfterWarmup;
  }
  std::string text;
  for (const auto& [kind, n] : rounds)
    text += fmt::format("{}{} {} ({} after warm-up)", text.empty() ? "" : ", ", kind, n.first, n.second);
  line("  periodic rounds: " + (text.empty() ? std::string("none") : text));
  line(fmt::format("  pack downloads over HTTP: {}, web transfers: {}, pack instances removed: {}",
                   r.packRequests, r.webTransfers, r.clonesRemoved));
  line(fmt::format("  log: {} info line(s), {} warning(s), {} error(s)", r.infoLines, r.warnings, r.errors));
  if (r.ok()) {
    line("  result: OK");
  } else {
    line("  result: FAILED");
    for (const std::string& p : r.problems) line("    - " + p);
  }
  return out;
}

}  // namespace swkit::soak
