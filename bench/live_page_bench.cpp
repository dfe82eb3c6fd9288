// What the live page costs a frame, on two scenes of 1,000 machines:
//
//   BM_Frame               examples/bend.json a thousand times (an every-frame sweep and bend in
//                          each machine, a state change every 1 to 2 seconds), no live page
//   BM_FrameObserved       the same with the live page's observer and timeline attached
//   BM_FrameWatched        the same with a page open on one machine: a batch built every second
//                          frame (30 a second at 60 frames a second, the most the live page sends)
//                          and taken by the page
//   BM_Busy...             the same three on machines that change state every 3 to 9 frames
//                          (about 170 state changes and as many events a frame)
//   BM_Paired, BM_BusyPaired  the watched frame and the plain one of each scene in alternating
//                          blocks of 20 frames within one benchmark (the live page stops and
//                          resumes recording between blocks); counter "ratio" is the watched
//                          blocks' CPU time over the plain ones'. The two halves of a pair run
//                          milliseconds apart, so a neighbour's load on a shared machine weighs on
//                          both alike, where separate benchmarks seconds apart can differ by 20%.
//   BM_BusyObservedPaired  the same with recording on and no page: what recording costs alone
//   BM_ViewPaired          the bend scene with a page and its 3D view open, against the plain frame
//   BM_MeshViewPaired      the bend scene with a pipe under every bend (as examples/bend.json has),
//                          a page and its 3D view open: the view follows 1,000 bending meshes
//   BM_MeshPaired          the same scene with a page open and no view
//   BM_SceneWhole          what GET /api/scene cost the engine thread when it wrote the whole
//                          description there (the bend scene: about 553 KB)
//   BM_SceneKept           what it costs now: the machines' shapes and the objects kept, each
//                          machine's state and values and the status written
//   BM_RealTime, BM_RealTimeSceneLoads/100, /0
//                          the bend scene in real time (60 frames a second, four seconds) under
//                          the live page and its server, with no client, and with a client that
//                          loads the scene every 100 ms or back to back: counters "late" (frames
//                          that started more than 2 ms after their time), "worst_late_ms" and
//                          "longest_gap_ms" (the longest time between two frames' ends)
//
// The closing lines print each ratio to its unwatched frame; the goal (at most 1.10) is the bend
// scene's, the busy scene being a stress far beyond what scenes do. With SWKIT_BENCH_MEMORY set, the
// heap in use after 10,000 and after 100,000 watched busy frames follows (the timeline and the
// pages' queues are bounded, so it stays flat).

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <malloc.h>
#include "bench/median_reporter.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "catalog/builtin_catalog.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "player/core/frame_loop.hpp"
#include "player/live_page/live_page.hpp"
#include "player/live_page/recorder.hpp"
#include "player/live_page/wire.hpp"

namespace swkit {
namespace {

constexpr int kMachines = 1000;
constexpr float kDt = 1.0f / 60;

/// A two-state machine: each state runs `work` and waits `wait` seconds, then moves on (TICK).
Json machineOf(Json work, float wait) {
  auto state = [&](const char* name, const char* next) {
    Json actions = work;
    actions.push_back(Json{{"type", "Wait"}, {"time", wait}, {"finishEvent", "TICK"}});
    return Json{{"name", name}, {"actions", std::move(actions)}, {"transitions", {{"TICK", next}}}};
  };
  return Json{{"type", "StateMachine"},
              {"name", "Brain"},
              {"variables", {{"angle", {{"float", 0}}}, {"direction", {{"float", 15}}}}},
              {"states", Json::array({state("Run", "Rest"), state("Rest", "Run")})}};
}

Json sweep() {
  return Json{{"type", "FloatAdd"},
              {"floatVariable", {{"var", "angle"}}},
              {"add", 45},
              {"everyFrame", true},
              {"perSecond", true}};
}

/// examples/bend.json a thousand times: each machine sweeps a variable and bends its object's
/// deformer with it every frame, and changes state every 1 to 2 seconds. With `meshes`, a pipe
/// under every bend, as examples/bend.json has (fewer segments: 272 vertices each).
Json bendScene(bool meshes = false) {
  Json objects = Json::array();
  for (int i = 0; i < kMachines; ++i) {
    Json bend{{"type", "PlicoActionBend"},
              {"angle", {{"var", "angle"}}},
              {"direction", {{"var", "direction"}}},
              {"doRegion", true},
              {"from", -0.5},
              {"to", 0.5},
              {"everyFrame", true}};
    Json comps = Json::array(
        {Json{{"type", "PlicoBend"}}, machineOf(Json::array({sweep(), bend}), 1.0f + 0.1f * (i % 11))});
    if (meshes)
      comps.insert(comps.begin(), Json{{"type", "MeshFilter"},
                                       {"mesh",
                                        {{"primitive", "Pipe"},
                                         {"segments", 16},
                                         {"rings", 6},
                                         {"radius", 0.12},
                                         {"innerRadius", 0.09},
                                         {"height", 1.5}}}});
    objects.push_back(Json{{"name", fmt::format("M{}", i)}, {"components", std::move(comps)}});
  }
  return Json{{"objects", objects}};
}

/// Busy machines: each changes state every 3 to 9 frames (about 170 state changes and as many
/// events a frame), with little else to do.
Json busyScene() {
  Json objects = Json::array();
  for (int i = 0; i < kMachines; ++i)
    objects.push_back(
        Json{{"name", fmt::format("M{}", i)},
             {"components", Json::array({machineOf(Json::array({sweep()}), (3 + i % 7) * kDt)})}});
  return Json{{"objects", objects}};
}

struct Rig {
  explicit Rig(const Json& scene) {
    loadScene(engine, builtinCatalog(), scene, "bench");
    for (int i = 0; i < 60; ++i) engine.step(kDt);  // every machine well into its cycle
  }
  Engine engine{&builtinCatalog()};
};

/// One rig per scene, built on first use and shared by its three frame benchmarks: the frames
/// with and without the live page then run over the same objects in the same memory, so the
/// ratios do not depend on where one scene's heap happened to land against another's. An
/// live page attaches for its benchmark's run and detaches after it.
Rig& bendRig() {
  static Rig rig(bendScene());
  return rig;
}
Rig& meshRig() {
  static Rig rig(bendScene(true));
  return rig;
}
Rig& busyRig() {
  static Rig rig(busyScene());
  return rig;
}

void frames(benchmark::State& st, Rig& rig) {
  for (auto _ : st) rig.engine.step(kDt);
}

void observed(benchmark::State& st, Rig& rig) {
  LivePageLoad livePage(rig.engine);
  for (auto _ : st) rig.engine.step(kDt);
}

void watched(benchmark::State& st, Rig& rig) {
  LivePageLoad livePage(rig.engine);
  livePage.openPage(0, "M0");
  int n = 0;
  size_t bytes = 0;
  for (auto _ : st) {
    rig.engine.step(kDt);
    if (++n % 2 == 0) {
      livePage.publish();
      bytes += livePage.drain();
    }
  }
  st.counters["batch_bytes"] = benchmark::Counter(static_cast<double>(bytes) / std::max(1, n / 2));
}

void paired(benchmark::State& st, Rig& rig, bool withPage, bool withView = false) {
  LivePageLoad livePage(rig.engine);
  livePage.openPage(0, "M0");
  if (withView) {
    // The view's first batch (every mesh, whole) and its first passes are what opening it costs
    // once; the pair measures the run after it.
    livePage.openView();
    for (int i = 0; i < 3000; ++i) {
      rig.engine.step(kDt);
      if (i % 2 == 0) {
        livePage.publish();
        livePage.drain();
      }
    }
  }
  int n = 0;
  pairedBlocks(
      st, 20,
      [&] {
        livePage.setRecording(true);
        rig.engine.step(kDt);
        if (withPage && ++n % 2 == 0) {
          livePage.publish();
          livePage.drain();
        }
      },
      [&] {
        livePage.setRecording(false);
        rig.engine.step(kDt);
      });
}

/// One batch for one page after `frames` frames of `scene` (the breakdown of ...Watched).
void batches(benchmark::State& st, const Json& scene, int frames) {
  Rig rig(scene);
  LivePageLoad livePage(rig.engine);
  livePage.openPage(0, "M0");
  for (auto _ : st) {
    st.PauseTiming();
    for (int i = 0; i < frames; ++i) rig.engine.step(kDt);
    st.ResumeTiming();
    livePage.publish();
    benchmark::DoNotOptimize(livePage.drain());
  }
}
/// What GET /api/scene cost the engine's thread when it built the whole description there: the
/// scene as JSON and its text (about 566 KB for the bend scene).
void BM_SceneWhole(benchmark::State& st) {
  Rig& rig = bendRig();
  live_page::Recorder recorder(rig.engine);
  for (auto _ : st)
    benchmark::DoNotOptimize(live_page::jsonText(live_page::sceneJson(recorder, rig.engine, true, {}, kDt)));
}
BENCHMARK(BM_SceneWhole)->Unit(benchmark::kMillisecond);

/// What GET /api/scene costs the engine's thread now: each machine's states, transitions, events
/// and variables and the list of objects kept from the first request (the objects walked for their
/// key), each machine's state and values and the status written.
void BM_SceneKept(benchmark::State& st) {
  Rig& rig = bendRig();
  live_page::Recorder recorder(rig.engine);
  live_page::SceneDescription description;
  description.text(recorder, rig.engine, true, {}, kDt);
  for (auto _ : st) benchmark::DoNotOptimize(description.text(recorder, rig.engine, true, {}, kDt));
}
BENCHMARK(BM_SceneKept)->Unit(benchmark::kMillisecond);

/// A free loopback port (the system's pick, let go again for the live page to take).
int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

/// GET `path` from the live page at `port`; the answer's size in bytes (0: no answer, or one
/// that is not a 200).
size_t httpGet(int port, const char* path) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  size_t got = 0;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    const std::string req =
        fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nConnection: close\r\n\r\n", path, port);
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
      char buf[65536];
      bool ok = false;
      for (ssize_t r; (r = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
        if (got == 0) ok = r >= 12 && std::string_view(buf, 12) == "HTTP/1.1 200";
        got += static_cast<size_t>(r);
      }
      if (!ok) got = 0;
    }
  }
  ::close(fd);
  return got;
}

/// The bend scene run in real time (60 frames a second) under the live page with its server for
/// four seconds, with a client loading the page's scene (GET /api/scene, about 553 KB) every
/// `everyMs` milliseconds (0: back to back, as fast as answers come; -1: never): the frames that
/// started more than 2 ms late, the worst of them, and the longest time from one frame's end to
/// the next one's (16.7 ms when none is late).
void pacedRun(benchmark::State& st, int everyMs) {
  const bool loading = everyMs >= 0;
  Rig& rig = bendRig();
  constexpr double kSeconds = 4;
  for (auto _ : st) {
    // SIGTERM ends the run: blocked on every thread, the client's too, so that it stays pending
    // until the run's loop takes it.
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &old);
    LiveOptions opt;
    opt.inspect = opt.realtime = true;
    opt.port = freePort();
    std::atomic<size_t> loads{0}, bytes{0};
    std::thread client([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSeconds);
      while (std::chrono::steady_clock::now() < until) {
        if (const size_t n = loading ? httpGet(opt.port, "/api/scene") : 0; n > 0) {
          bytes += n;
          ++loads;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(loading ? everyMs : 5));
      }
      ::kill(::getpid(), SIGTERM);
    });
    using Clock = std::chrono::steady_clock;
    Clock::time_point last{};
    double longest = 0;
    int framesRun = 0;
    std::ostringstream out;
    runLivePage(
        rig.engine, opt, 1 << 30, kDt,
        [&] {
          const Clock::time_point now = Clock::now();
          // The first frames come while the server starts and the client connects.
          if (++framesRun > 10)
            longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
          last = now;
        },
        out);
    client.join();
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // "realtime: N frames, K late (worst X ms)"
    int frames = 0, late = 0;
    double worst = 0;
    const std::string summary = out.str().substr(out.str().rfind("realtime:"));
    std::sscanf(summary.c_str(), "realtime: %d frames, %d late (worst %lf ms)", &frames, &late, &worst);
    st.counters["frames"] = frames;
    st.counters["late"] = late;
    st.counters["worst_late_ms"] = worst;
    st.counters["longest_gap_ms"] = longest;
    st.counters["scene_loads"] = static_cast<double>(loads.load());
    st.counters["scene_kb"] =
        loads ? static_cast<double>(bytes.load()) / 1024.0 / static_cast<double>(loads.load()) : 0;
  }
}
void BM_RealTime(benchmark::State& st) { pacedRun(st, -1); }
void BM_RealTimeSceneLoads(benchmark::State& st) { pacedRun(st, static_cast<int>(st.range(0))); }
BENCHMARK(BM_RealTime)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RealTimeSceneLoads)->Arg(100)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Batch(benchmark::State& st) { batches(st, bendScene(), 1); }
void BM_BusyBatch(benchmark::State& st) { batches(st, busyScene(), 2); }
BENCHMARK(BM_Batch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BusyBatch)->Unit(benchmark::kMicrosecond);

void BM_Frame(benchmark::State& st) { frames(st, bendRig()); }
void BM_FrameObserved(benchmark::State& st) { observed(st, bendRig()); }
void BM_FrameWatched(benchmark::State& st) { watched(st, bendRig()); }
void BM_BusyFrame(benchmark::State& st) { frames(st, busyRig()); }
void BM_BusyFrameObserved(benchmark::State& st) { observed(st, busyRig()); }
void BM_BusyFrameWatched(benchmark::State& st) { watched(st, busyRig()); }
void BM_Paired(benchmark::State& st) { paired(st, bendRig(), true); }
void BM_BusyPaired(benchmark::State& st) { paired(st, busyRig(), true); }
void BM_BusyObservedPaired(benchmark::State& st) { paired(st, busyRig(), false); }
void BM_ViewPaired(benchmark::State& st) { paired(st, bendRig(), true, true); }
void BM_MeshPaired(benchmark::State& st) { paired(st, meshRig(), true); }
void BM_MeshViewPaired(benchmark::State& st) { paired(st, meshRig(), true, true); }
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameObserved)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameWatched)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_BusyFrameObserved)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_BusyFrameWatched)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_Paired)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_BusyPaired)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_BusyObservedPaired)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_ViewPaired)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_MeshPaired)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_MeshViewPaired)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

/// Heap in use after 10,000 and after 100,000 watched frames of the busy scene.
void memoryOverRun() {
  Rig rig(busyScene());
  LivePageLoad livePage(rig.engine);
  livePage.openPage(0, "M0");
  size_t at10k = 0;
  for (int i = 1; i <= 100000; ++i) {
    rig.engine.step(kDt);
    if (i % 2 == 0) {
      livePage.publish();
      livePage.drain();
    }
    if (i == 10000) at10k = mallinfo2().uordblks;
  }
  const size_t at100k = mallinfo2().uordblks;
  std::printf("heap in use, busy scene inspected: %.2f MiB at frame 10,000, %.2f MiB at frame 100,000\n",
              static_cast<double>(at10k) / 1048576.0, static_cast<double>(at100k) / 1048576.0);
}

}  // namespace
}  // namespace swkit

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  swkit::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_FrameWatched", "BM_Frame", "<= 1.10");
  reporter.printRatio("BM_FrameObserved", "BM_Frame");
  reporter.printRatio("BM_BusyFrameWatched", "BM_BusyFrame");
  reporter.printRatio("BM_BusyFrameObserved", "BM_BusyFrame");
  reporter.printPaired("BM_Paired", "inspected / plain blocks", "<= 1.10");
  reporter.printPaired("BM_BusyPaired", "inspected / plain blocks");
  reporter.printPaired("BM_BusyObservedPaired", "recorded, no page / plain blocks");
  reporter.printPaired("BM_ViewPaired", "a page and its 3D view / plain blocks", "<= 1.10");
  reporter.printPaired("BM_MeshPaired", "1,000 pipes, a page / plain blocks");
  reporter.printPaired("BM_MeshViewPaired", "1,000 pipes, a page and its 3D view / plain blocks", "<= 1.10");
  if (std::getenv("SWKIT_BENCH_MEMORY")) swkit::memoryOverRun();
  benchmark::Shutdown();
  return 0;
}
