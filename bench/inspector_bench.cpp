// What the inspector costs a frame, on a scene of 1,000 machines that change state every few
// frames (about 170 transitions and events a frame), each with an every-frame action:
//
//   BM_Frame             engine.step with no inspector (no observer set)
//   BM_FrameInspected    engine.step with the inspector's observer and timeline, and a page open
//                        on one machine: a batch built every second frame (30 a second at 60
//                        frames a second, the most the inspector sends) and taken by the page
//
// The closing lines print the ratio of the two, then the heap in use after 10,000 and after
// 100,000 inspected frames (the timeline and the pages' queues are bounded, so it stays flat).

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <cstdio>
#include <map>
#include <string>

#include "catalog/builtin_catalog.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "player/inspector/inspector.hpp"

namespace swkit {
namespace {

constexpr int kMachines = 1000;
constexpr float kDt = 1.0f / 60;

/// Machine i moves between "Run" and "Rest" every 3 to 9 frames; each state has an
/// every-frame action on a variable.
Json scene() {
  Json objects = Json::array();
  for (int i = 0; i < kMachines; ++i) {
    const float wait = static_cast<float>(3 + i % 7) * kDt;
    auto state = [&](const char* name, const char* next) {
      return Json{{"name", name},
                  {"actions", Json::array({Json{{"type", "FloatAdd"},
                                                {"floatVariable", {{"var", "x"}}},
                                                {"add", 1},
                                                {"everyFrame", true},
                                                {"perSecond", true}},
                                           Json{{"type", "Wait"}, {"time", wait}, {"finishEvent", "TICK"}}})},
                  {"transitions", {{"TICK", next}}}};
    };
    Json machine{{"type", "StateMachine"},
                 {"name", "Brain"},
                 {"variables", {{"x", {{"float", 0}}}}},
                 {"states", Json::array({state("Run", "Rest"), state("Rest", "Run")})}};
    objects.push_back(Json{{"name", fmt::format("M{}", i)}, {"components", Json::array({machine})}});
  }
  return Json{{"objects", objects}};
}

struct Rig {
  Rig() {
    loadScene(engine, builtinCatalog(), scene(), "bench");
    for (int i = 0; i < 60; ++i) engine.step(kDt);  // every machine well into its cycle
  }
  Engine engine{&builtinCatalog()};
};

void BM_Frame(benchmark::State& st) {
  Rig rig;
  for (auto _ : st) rig.engine.step(kDt);
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

/// The observer and timeline alone (no page open), for the breakdown.
void BM_FrameObserved(benchmark::State& st) {
  Rig rig;
  InspectorLoad inspector(rig.engine);
  for (auto _ : st) rig.engine.step(kDt);
}
BENCHMARK(BM_FrameObserved)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_FrameInspected(benchmark::State& st) {
  Rig rig;
  InspectorLoad inspector(rig.engine);
  inspector.openPage(0, "M0");
  int n = 0;
  size_t bytes = 0;
  for (auto _ : st) {
    rig.engine.step(kDt);
    if (++n % 2 == 0) {
      inspector.publish();
      bytes += inspector.drain();
    }
  }
  st.counters["batch_bytes"] = benchmark::Counter(static_cast<double>(bytes) / std::max(1, n / 2));
}
BENCHMARK(BM_FrameInspected)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

/// Keeps each benchmark's median time per iteration for the closing ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

/// Heap in use after 10,000 and after 100,000 inspected frames.
void memoryOverRun() {
  Rig rig;
  InspectorLoad inspector(rig.engine);
  inspector.openPage(0, "M0");
  size_t at10k = 0;
  for (int i = 1; i <= 100000; ++i) {
    rig.engine.step(kDt);
    if (i % 2 == 0) {
      inspector.publish();
      inspector.drain();
    }
    if (i == 10000) at10k = mallinfo2().uordblks;
  }
  const size_t at100k = mallinfo2().uordblks;
  std::printf("heap in use, inspected: %.2f MiB at frame 10,000, %.2f MiB at frame 100,000\n", at10k / 1048576.0,
              at100k / 1048576.0);
}

}  // namespace
}  // namespace swkit

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  swkit::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double a = reporter.medians["BM_FrameInspected"], b = reporter.medians["BM_Frame"];
  if (a > 0 && b > 0) std::printf("ratio BM_FrameInspected / BM_Frame: %.3fx\n", a / b);
  double o = reporter.medians["BM_FrameObserved"];
  if (o > 0 && b > 0) std::printf("ratio BM_FrameObserved / BM_Frame: %.3fx\n", o / b);
  swkit::memoryOverRun();
  benchmark::Shutdown();
  return 0;
}
