// How cost grows with the size of the scene.
//
//   BM_ScaleFrames/N     a fixed number of frames of the soak's every-frame scene with N machines
//                        (every action family in a fixed mix: deformer members, drag, plane drag
//                        with a transition on every mouse press and release, tracking camera,
//                        stick input against the main camera, widgets, text, samples, UV setter),
//                        driven by the soak's input; one iteration is one frame
//   BM_SceneLoadFile/N   loading a scene file of N objects (tags, transforms, children, every
//                        fourth with a bend deformer and a machine driving it)
//   BM_SoakLoadFile/N    loading the soak scene of N machines (1,000 to 100,000) from its file, as
//                        `swplay run` does: counters perMachine (linear: flat), heapPerMachine and
//                        rssPerMachine after the load (the live heap, and the resident size the
//                        system counts) and rssOverHeap
//   BM_SoakLoadAnchor/N  the same file loaded the plainest way: read once, parsed once into one Json
//                        tree, built by loadScene from the whole tree, the tree freed, the freed
//                        memory handed back
//   BM_ActionLines/N     the same scenes, reading nothing but one byte of each cache line of the
//                        action objects that the frame's update pass reads, in its order
//   BM_RandomLines/N     one byte read from each of 4 Mi random cache lines of an N MiB buffer:
//                        4 MiB stays in the cache, 1536 MiB does not
//
// Counters: machineFrame (time per machine and frame), actionLines (cache lines of action
// objects the update pass reads per machine and frame), heapPerMachine (heap bytes the scene holds
// after its warm-up, per machine), rssPerMachine (resident bytes the process grew by while the
// scene was built: low when the scene reuses pages an earlier one freed), loadSeconds; perObject
// (load time per object) and heapPerObject for the load; perLine (time per random line). Each
// scene is built once (the first time its size runs) and kept, so repetitions continue the same
// run. The closing lines print the ratios: time per machine-frame and memory per machine at
// 100,000 against 1,000 (goal 1.2 for memory; the time ratio informs), the machine's own step per random line
// from cache to memory, load time per object at 10,000 against 1,000 (linear: about 1), and the floor: the
// least the time ratio can be while the frame reads its action objects (what BM_ActionLines adds from 1,000
// to 100,000 machines, over the 1,000 scene's frame).
//
// Run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true. The largest
// scene takes a few GiB and about a minute to build.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/bounded_json.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/engine_internal.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "tests/support/temp_dir.hpp"
#include "tools/soak/soak_input.hpp"
#include "tools/soak/soak_scene.hpp"

namespace swkit {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 60;  // frames per repetition: half an input period, one mouse edge in each
constexpr int kWarmup = 60;

/// Heap bytes in use (every allocation not yet freed), small and large. Unlike the resident size,
/// this does not hide a scene whose allocations reuse pages an earlier scene of the same process
/// freed.
double heapBytes() {
  struct mallinfo2 m = ::mallinfo2();
  return static_cast<double>(m.uordblks + m.hblkhd);
}

/// Resident bytes of the process once freed heap pages went back to the system.
double residentBytes() {
  ::malloc_trim(0);
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE));
}

/// A counter of the time per item, where each iteration handles `items` of them.
benchmark::Counter timePer(double items) {
  return benchmark::Counter(items,
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

/// A run of an action object's cache lines that the update pass reads.
struct ActionRun {
  const unsigned char* at;
  size_t lines;
};

/// The action lines the machines' update pass reads in one frame, in its order: every line of a
/// running action (its step reads its parameters, which fill it) and the first line of a
/// finished one (the pass reads its flags). Each action starts on a line of its own.
std::vector<ActionRun> actionRuns(const Engine& e) {
  std::vector<ActionRun> runs;
  for (SceneObject* o : e.allObjects())
    for (StateMachine* m : o->components<StateMachine>())
      if (const State* s = m->activeState())
        for (const StateAction* a : s->updates)
          runs.push_back({reinterpret_cast<const unsigned char*>(a),
                          a->finished() || !a->type() ? 1 : (a->type()->size + 63) / 64});
  return runs;
}

struct ScaleRig {
  explicit ScaleRig(int machines) {
    double before = residentBytes(), heapBefore = heapBytes();
    auto t0 = Clock::now();
    soak::SoakConfig config;
    config.machines = machines;
    config.periodicCopies = 0;  // no files, network or packs: every machine works every frame
    config.movers = 0;
    {
      soak::SoakScene scene = soak::buildSoakScene(config, builtinCatalog(), {});
      loadScene(engine, builtinCatalog(), scene.doc, "scale.json");
    }
    engine.service<soak::SoakInput>();
    loadSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    for (int i = 0; i < kWarmup; ++i) engine.step(1.0f / 60);
    rssPerMachine = (residentBytes() - before) / machines;
    heapPerMachine = (heapBytes() - heapBefore) / machines;
    actions = actionRuns(engine);  // after the heap is read: the list is the bench's, not the scene's
    double lines = 0;
    for (const ActionRun& r : actions) lines += static_cast<double>(r.lines);
    actionLinesPerMachine = lines / machines;
  }
  Engine engine{&builtinCatalog()};
  double loadSeconds = 0;
  double rssPerMachine = 0;
  double heapPerMachine = 0;
  double actionLinesPerMachine = 0;
  std::vector<ActionRun> actions;
};

ScaleRig& scaleRig(int machines) {
  // The catalog first, so that it outlives the scenes kept here (statics go in reverse order).
  static const Catalog& catalog = builtinCatalog();
  (void)catalog;
  static std::map<int, std::unique_ptr<ScaleRig>> rigs;
  auto& r = rigs[machines];
  if (!r) r = std::make_unique<ScaleRig>(machines);
  return *r;
}

void BM_ScaleFrames(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  ScaleRig& rig = scaleRig(n);
  for (auto _ : st) rig.engine.step(1.0f / 60);
  st.counters["machineFrame"] = timePer(n);
  st.counters["rssPerMachine"] = rig.rssPerMachine;
  st.counters["heapPerMachine"] = rig.heapPerMachine;
  st.counters["loadSeconds"] = rig.loadSeconds;
  st.counters["actionLines"] = rig.actionLinesPerMachine;
}
BENCHMARK(BM_ScaleFrames)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(kFrames)
    ->Unit(benchmark::kMillisecond);

/// The machine's processors, as the player's default --threads counts them.
int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

/// The same frames on T threads (the engine's --threads), timed on the wall clock: the frame's
/// time is what a user waits for. T = 1 runs every pass inline, as BM_ScaleFrames does.
void BM_ScaleThreads(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const int t = static_cast<int>(st.range(1));
  ScaleRig& rig = scaleRig(n);
  rig.engine.setThreads(t);
  for (int i = 0; i < 3; ++i) rig.engine.step(1.0f / 60);  // the pool's threads start, the plan is made
  for (auto _ : st) rig.engine.step(1.0f / 60);
  const detail::PlanFigures plan = detail::EngineInternals::planFigures(rig.engine);
  rig.engine.setThreads(1);
  st.counters["machineFrame"] = timePer(n);
  st.counters["threads"] = t;
  st.counters["pooled"] =
      plan.machines ? static_cast<double>(plan.pooled) / static_cast<double>(plan.machines) : 0;
}
void threadCounts(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 100000}) {
    std::vector<int> counts{1, 2, 4, 8, cores()};
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    for (int t : counts)
      if (t <= cores()) b->Args({n, t});
  }
}
BENCHMARK(BM_ScaleThreads)
    ->Apply(threadCounts)
    ->Iterations(kFrames)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

/// One byte from each action line a frame's update pass reads, in the pass's order, and nothing
/// else: the part of a machine-frame that no change to the rest of the frame can take away while
/// the actions keep their parameters.
void BM_ActionLines(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const std::vector<ActionRun>& runs = scaleRig(n).actions;
  for (auto _ : st) {
    unsigned sum = 0;
    for (const ActionRun& r : runs)
      for (size_t l = 0; l < r.lines; ++l) sum += r.at[l * 64];
    benchmark::DoNotOptimize(sum);
  }
  st.counters["machineFrame"] = timePer(n);
}
BENCHMARK(BM_ActionLines)->Arg(1000)->Arg(100000)->Iterations(kFrames)->Unit(benchmark::kMillisecond);

// ---- the machine's own step from cache to memory ---------------------------------------------------

/// A buffer of `mib` MiB, touched, and a fixed list of random line offsets into it.
struct LineProbe {
  explicit LineProbe(size_t mib) : buffer(mib << 20, 1) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<size_t> line(0, buffer.size() / 64 - 1);
    offsets.resize(1 << 22);
    for (size_t& o : offsets) o = line(rng) * 64;
  }
  std::vector<unsigned char> buffer;
  std::vector<size_t> offsets;
};

/// Reads one byte from each of 4 Mi random lines of a buffer of N MiB, independent loads the
/// processor may overlap as far as it can. Per line, a buffer well inside the last-level cache
/// against one far beyond it is the step a workload meets when it outgrows the cache: the
/// machine's own ratio, to read the scale ratio above against.
void BM_RandomLines(benchmark::State& st) {
  static std::map<int64_t, std::unique_ptr<LineProbe>> probes;
  auto& probe = probes[st.range(0)];
  if (!probe) probe = std::make_unique<LineProbe>(static_cast<size_t>(st.range(0)));
  const unsigned char* data = probe->buffer.data();
  for (auto _ : st) {
    unsigned sum = 0;
    for (size_t o : probe->offsets) sum += data[o];
    benchmark::DoNotOptimize(sum);
  }
  st.counters["perLine"] = timePer(static_cast<double>(probe->offsets.size()));
}
BENCHMARK(BM_RandomLines)->Arg(4)->Arg(1536)->Unit(benchmark::kMillisecond);

// ---- scene load ---------------------------------------------------------------------------------

/// A scene file of `n` objects: roots of four (a root and three children), tagged in turn "Player",
/// "Enemy", "Prop" and "Untagged"; every fourth object carries a bend deformer and a machine whose
/// every-frame bend action drives it.
fs::path sceneFile(int n) {
  static test::TempDir dir;
  fs::path path = dir.path() / fmt::format("scene{}.json", n);
  if (fs::exists(path)) return path;
  const char* tags[] = {"Player", "Enemy", "Prop", "Untagged"};
  Json objects = Json::array();
  for (int i = 0; i < n; i += 4) {
    Json children = Json::array();
    for (int c = 1; c < 4 && i + c < n; ++c)
      children.push_back(
          {{"name", fmt::format("O{}", i + c)}, {"tag", tags[c]}, {"transform", {{"position", {c, 0, 0}}}}});
    Json bend{{"type", "PlicoActionBend"},
              {"targetObject", "owner"},
              {"angle", {{"var", "a"}}},
              {"everyFrame", true}};
    Json machine{{"type", "StateMachine"},
                 {"name", "M"},
                 {"variables", {{"a", {{"float", 30}}}}},
                 {"states", Json::array({{{"name", "S"}, {"actions", Json::array({bend})}}})}};
    objects.push_back({{"name", fmt::format("O{}", i)},
                       {"tag", tags[0]},
                       {"transform", {{"position", {i, 0, 0}}, {"rotation", {0, 45, 0}}}},
                       {"components", Json::array({{{"type", "PlicoBend"}}, machine})},
                       {"children", children}});
  }
  std::ofstream(path) << Json{{"objects", objects}}.dump(1);
  return path;
}

void BM_SceneLoadFile(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const fs::path path = sceneFile(n);
  double heap = 0;
  bool measured = false;
  for (auto _ : st) {
    double before = measured ? 0 : heapBytes();
    auto engine = std::make_unique<Engine>(&builtinCatalog());
    loadSceneFile(*engine, builtinCatalog(), path);
    st.PauseTiming();
    if (!measured) {
      heap = heapBytes() - before;
      measured = true;
    }
    engine.reset();
    st.ResumeTiming();
  }
  st.counters["perObject"] = timePer(n);
  st.counters["heapPerObject"] = heap / n;
}
BENCHMARK(BM_SceneLoadFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// ---- scene files of 1,000 to 100,000 machines --------------------------------------------------

/// The soak scene of `machines` machines as a scene file (every-frame kinds only, as the frames
/// above run; what `swkit_soak --periodic 0 --movers 0 --write-scene` writes): 1.3 kB a machine.
fs::path soakSceneFile(int machines) {
  static test::TempDir dir;
  fs::path path = dir.path() / fmt::format("soak{}.json", machines);
  if (fs::exists(path)) return path;
  soak::SoakConfig config;
  config.machines = machines;
  config.periodicCopies = 0;
  config.movers = 0;
  std::ofstream(path) << soak::buildSoakScene(config, builtinCatalog(), {}).doc.dump() << '\n';
  return path;
}

/// The process's resident bytes as the system counts them (VmRSS).
double vmRssBytes() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) * 1024;
  return 0;
}

/// One way of loading a scene file into an engine.
using FileLoad = void (*)(Engine&, const fs::path&);

/// Loads the soak scene file of N machines into a new engine each iteration (the engine is freed
/// with the clock stopped). After the first load: the live heap (mallinfo2: uordblks + hblkhd) and
/// the resident size (VmRSS) it added, per machine, and the two's ratio.
void soakLoad(benchmark::State& st, FileLoad load) {
  const int n = static_cast<int>(st.range(0));
  const fs::path path = soakSceneFile(n);
  double heap = 0, rss = 0;
  bool measured = false;
  for (auto _ : st) {
    st.PauseTiming();
    ::malloc_trim(0);
    const double heapBefore = heapBytes(), rssBefore = vmRssBytes();
    auto engine = std::make_unique<Engine>(&builtinCatalog());
    st.ResumeTiming();
    load(*engine, path);
    st.PauseTiming();
    if (!measured) {
      heap = (heapBytes() - heapBefore) / n;
      rss = (vmRssBytes() - rssBefore) / n;
      measured = true;
    }
    engine.reset();
    st.ResumeTiming();
  }
  st.counters["perMachine"] = timePer(n);
  st.counters["heapPerMachine"] = heap;
  st.counters["rssPerMachine"] = rss;
  st.counters["rssOverHeap"] = heap > 0 ? rss / heap : 0;
}

/// loadSceneFile, as `swplay run` loads a scene.
void BM_SoakLoadFile(benchmark::State& st) {
  soakLoad(st, [](Engine& e, const fs::path& p) { loadSceneFile(e, builtinCatalog(), p); });
}
BENCHMARK(BM_SoakLoadFile)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

/// The anchor, the same work in the plainest way: the file read once (readSceneText), parsed once
/// into one Json tree (parseBoundedJson, through simdjson), the same objects built from the whole
/// tree by loadScene, the tree freed and the freed memory handed back (malloc_trim), as
/// loadSceneFile does after a load.
void BM_SoakLoadAnchor(benchmark::State& st) {
  soakLoad(st, [](Engine& e, const fs::path& p) {
    {
      const Json doc = parseBoundedJson(readSceneText(p, UINT64_MAX));
      loadScene(e, builtinCatalog(), doc, p.string());
    }
    ::malloc_trim(0);
  });
}
BENCHMARK(BM_SoakLoadAnchor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

/// Keeps the counters of each benchmark (the median when repeated) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (!median && r.run_type != Run::RT_Iteration) continue;
      auto& into = median ? medians[r.run_name.str()] : plain[r.run_name.str()];
      for (const auto& [name, c] : r.counters) into[name] = c.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double counter(const std::string& run, const std::string& name) const {
    for (const auto* m : {&medians, &plain})
      if (auto it = m->find(run); it != m->end())
        if (auto c = it->second.find(name); c != it->second.end()) return c->second;
    return 0;
  }

private:
  std::map<std::string, std::map<std::string, double>> medians, plain;
};

}  // namespace
}  // namespace swkit

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  swkit::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* what, const std::string& a, const std::string& b, const char* goal) {
    double x = reporter.counter(a, what), y = reporter.counter(b, what);
    if (x > 0 && y > 0)
      std::printf("ratio %-14s %-34s / %-34s = %6.2f   (goal %s)\n", what, a.c_str(), b.c_str(), x / y, goal);
  };
  const std::string f = "BM_ScaleFrames/", it = "/iterations:60";
  for (const char* size : {"100", "10000", "100000"})
    ratio("machineFrame", f + size + it, f + "1000" + it,
          std::string(size) == "100000" ? "- (retired: the goal is the frame on every core, BM_ScaleThreads)"
                                        : "-");
  for (const char* size : {"100", "10000", "100000"})
    ratio("heapPerMachine", f + size + it, f + "1000" + it, std::string(size) == "100000" ? "<= 1.2" : "-");
  for (const char* size : {"100", "10000", "100000"})
    ratio("rssPerMachine", f + size + it, f + "1000" + it, "- (see the notes)");
  // The frame on the pool: its time, and the speed-up over one thread, at each thread count.
  std::fflush(stdout);
  for (const char* size : {"1000", "100000"}) {
    const std::string one = std::string("BM_ScaleThreads/") + size + "/1" + it + "/real_time";
    const double base = reporter.counter(one, "machineFrame");
    for (int t : {1, 2, 4, 8, swkit::cores()}) {
      const std::string run =
          std::string("BM_ScaleThreads/") + size + "/" + std::to_string(t) + it + "/real_time";
      const double x = reporter.counter(run, "machineFrame");
      if (x > 0 && base > 0)
        std::printf(
            "threads %-7s machines %2d of %d cores: %8.3f ms a frame, speed-up %5.2fx over 1 thread%s\n",
            size, t, swkit::cores(), x * std::stod(size) * 1e3, base / x,
            std::string(size) == "100000" && t == swkit::cores() ? "   (goal: at most 16.7 ms a frame)"
            : std::string(size) == "1000" && t == swkit::cores() ? "   (goal: at least 1.00x)"
                                                                 : "");
    }
  }
  ratio("perLine", "BM_RandomLines/1536", "BM_RandomLines/4", "- (the machine's step from cache to memory)");
  {
    // The least the time ratio can be while the frame reads its action objects: the 1,000 scene's
    // time per machine-frame plus what reading those lines alone costs more at 100,000 machines.
    double frame = reporter.counter(f + "1000" + it, "machineFrame");
    double near = reporter.counter("BM_ActionLines/1000" + it, "machineFrame");
    double far = reporter.counter("BM_ActionLines/100000" + it, "machineFrame");
    if (frame > 0 && near > 0 && far > 0)
      std::printf(
          "floor machineFrame  1 + (%.3f - %.3f) us of action lines / %.3f us = %6.2f   (what the action "
          "lines alone add, read by themselves)\n",
          far * 1e6, near * 1e6, frame * 1e6, 1 + (far - near) / frame);
  }
  ratio("perObject", "BM_SceneLoadFile/10000", "BM_SceneLoadFile/1000", "about 1: linear");
  ratio("perObject", "BM_SceneLoadFile/100000", "BM_SceneLoadFile/10000", "about 1: linear");
  ratio("heapPerObject", "BM_SceneLoadFile/10000", "BM_SceneLoadFile/1000", "about 1");
  ratio("heapPerObject", "BM_SceneLoadFile/100000", "BM_SceneLoadFile/10000", "about 1");
  // Scene files of 1,000 to 100,000 machines: time per machine flat, against the anchor, and the
  // resident memory a load leaves against its live heap.
  ratio("perMachine", "BM_SoakLoadFile/10000", "BM_SoakLoadFile/1000", "about 1: linear");
  ratio("perMachine", "BM_SoakLoadFile/100000", "BM_SoakLoadFile/10000", "about 1: linear");
  for (const char* size : {"1000", "10000", "100000"})
    ratio("perMachine", std::string("BM_SoakLoadFile/") + size, std::string("BM_SoakLoadAnchor/") + size,
          "- (the anchor: one whole tree)");
  for (const char* run : {"BM_SoakLoadFile/100000", "BM_SoakLoadAnchor/100000"}) {
    const double perMachine = reporter.counter(run, "perMachine");
    const double rss = reporter.counter(run, "rssPerMachine"), heap = reporter.counter(run, "heapPerMachine");
    if (perMachine > 0 && heap > 0)
      std::printf(
          "load  %-26s %6.3f s for 100,000 machines (goal <= 1.5 s); %5.2f kB resident / %5.2f kB heap "
          "a machine = %4.2fx (goal <= 1.3)\n",
          run, perMachine * 1e5, rss / 1e3, heap / 1e3, rss / heap);
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  return 0;
}
