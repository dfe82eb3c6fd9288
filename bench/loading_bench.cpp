// Loading a long input timeline and tearing down a large scene, each in time linear in its size.
//
//   BM_TimelineDescending   a scene of 200,000 input entries in descending frame order, loaded
//   BM_TimelineAscending    the same entries in ascending order (the anchor: the order the
//                           timeline keeps anyway): the two cost the same when adding an entry
//                           costs the same whatever the order
//   BM_Teardown/N           the engine freeing N top-level objects (made before the clock starts):
//                           ten times the objects cost about ten times as much
//
// Run with --benchmark_repetitions=3 (the release build: cmake --preset release).

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <memory>
#include <string>

#include "bench/median_reporter.hpp"
#include "catalog/builtin_catalog.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/scene_loader.hpp"

namespace swkit {
namespace {

constexpr int kEntries = 200000;

/// A scene with one object and `kEntries` pointer moves, one per frame, in the given order.
const Json& timelineScene(bool descending) {
  static const auto make = [](bool down) {
    Json input = Json::array();
    for (int i = 0; i < kEntries; ++i) {
      const int frame = down ? kEntries - i : i + 1;
      input.push_back(Json{{"frame", frame}, {"mouse", {frame % 1080, frame % 1920}}});
    }
    return Json{{"objects", Json::array({Json{{"name", "Pointer"}}})}, {"input", std::move(input)}};
  };
  static const Json down = make(true), up = make(false);
  return descending ? down : up;
}

void loadTimeline(benchmark::State& st, bool descending) {
  const Json& doc = timelineScene(descending);
  for (auto _ : st) {
    st.PauseTiming();
    auto engine = std::make_unique<Engine>(&builtinCatalog());
    st.ResumeTiming();
    loadScene(*engine, builtinCatalog(), doc, "bench");
    benchmark::DoNotOptimize(engine->service<InputTimeline>().lastFrame());
    st.PauseTiming();
    engine.reset();
    st.ResumeTiming();
  }
  st.counters["perEntry"] = benchmark::Counter(static_cast<double>(st.iterations()) * kEntries,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TimelineDescending(benchmark::State& st) { loadTimeline(st, true); }
BENCHMARK(BM_TimelineDescending)->Unit(benchmark::kMillisecond);

void BM_TimelineAscending(benchmark::State& st) { loadTimeline(st, false); }
BENCHMARK(BM_TimelineAscending)->Unit(benchmark::kMillisecond);

void BM_Teardown(benchmark::State& st) {
  const auto n = static_cast<int>(st.range(0));
  for (auto _ : st) {
    st.PauseTiming();
    auto engine = std::make_unique<Engine>(&builtinCatalog());
    for (int i = 0; i < n; ++i) engine->createObject(fmt::format("O{}", i));
    st.ResumeTiming();
    engine.reset();
  }
  st.counters["perObject"] = benchmark::Counter(static_cast<double>(st.iterations() * st.range(0)),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Teardown)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace swkit

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  swkit::MedianReporter reporter(swkit::MedianReporter::Key::WithArguments);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_TimelineDescending", "BM_TimelineAscending", "about 1: the order costs nothing");
  reporter.printRatio("BM_Teardown/1000000/iterations:2", "BM_Teardown/100000/iterations:2",
                      "about 10: linear in the objects");
  benchmark::Shutdown();
  return 0;
}
