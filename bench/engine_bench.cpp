// The engine's look-ups in a scene of 10,000 objects, and a frame of machines that look up by tag
// beside the same frame without look-ups.
//
//   BM_TagLookup/k        every object carrying a tag that k objects carry, through the tag index
//   BM_TagWalk/k          the same answer from a walk over the whole scene (what a look-up cost
//                         before the index): the index's cost follows k, the walk's the scene
//   BM_FindByName         the first object of a name (the last object in scene order: a full walk)
//   BM_MainCamera         Camera::mainCamera, beside BM_MainCameraWalk (the walk it replaced)
//   BM_FrameTagLookups    engine.step with 1,000 machines framing 4 objects found by their tag
//   BM_FrameNoLookups     the same frame with the 4 objects given in each action's targets array
//   BM_FramePaired        the two frames in alternating blocks of 20 (counter "ratio")
//
// The closing lines print the ratios; the goal is BM_FrameTagLookups at most 1.2x
// BM_FrameNoLookups (read from the paired row). Run with --benchmark_repetitions=5
// --benchmark_enable_random_interleaving=true.

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include "bench/median_reporter.hpp"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/scene_loader.hpp"

namespace swkit {
namespace {

constexpr int kObjects = 10000;

/// 1,000 roots of 10 objects (a root and 9 children); "T<k>" is carried by k objects spread over
/// the scene, for k in 1, 10, 100, 1000.
struct LookupRig {
  Engine engine;
  LookupRig() {
    SceneObject* root = nullptr;
    for (int i = 0; i < kObjects; ++i) {
      SceneObject* o = engine.createObject(fmt::format("O{}", i), i % 10 == 0 ? nullptr : root);
      if (i % 10 == 0) root = o;
      // Distinct last digits (1, 3, 5, 7) keep the four tags apart.
      if (i % 10 == 1) o->setTag("T1000");
      if (i % 100 == 3) o->setTag("T100");
      if (i % 1000 == 5) o->setTag("T10");
      if (i == 4567) o->setTag("T1");
    }
    SceneObject* cam = engine.findPath("O9990/O9999");
    cam->setTag(Camera::kMainCameraTag);
    cam->addComponent<Camera>();
  }
};

LookupRig& lookupRig() {
  static LookupRig r;
  return r;
}

void BM_TagLookup(benchmark::State& st) {
  const Engine& e = lookupRig().engine;
  const std::string tag = fmt::format("T{}", st.range(0));
  for (auto _ : st) {
    int n = 0;
    e.forEachTagged(tag, [&](SceneObject&) { return ++n, false; });
    benchmark::DoNotOptimize(n);
  }
  st.counters["perTagged"] = benchmark::Counter(static_cast<double>(st.iterations() * st.range(0)),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TagLookup)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void BM_TagWalk(benchmark::State& st) {
  const Engine& e = lookupRig().engine;
  const std::string tag = fmt::format("T{}", st.range(0));
  for (auto _ : st) {
    int n = 0;
    e.forEachActiveObject([&](SceneObject& o) { return n += o.tag() == tag, false; });
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_TagWalk)->Arg(1)->Arg(10)->Arg(100)->Arg(1000);

void BM_FindByName(benchmark::State& st) {
  const Engine& e = lookupRig().engine;
  for (auto _ : st) benchmark::DoNotOptimize(e.find("O9999"));
}
BENCHMARK(BM_FindByName);

void BM_MainCamera(benchmark::State& st) {
  const Engine& e = lookupRig().engine;
  for (auto _ : st) benchmark::DoNotOptimize(Camera::mainCamera(e));
}
BENCHMARK(BM_MainCamera);

void BM_MainCameraWalk(benchmark::State& st) {
  const Engine& e = lookupRig().engine;
  for (auto _ : st) {
    Camera* found = nullptr;
    e.forEachActiveObject([&](SceneObject& o) {
      if (o.tag() != Camera::kMainCameraTag) return false;
      for (Component* c : o.components())
        if (auto* cam = dynamic_cast<Camera*>(c); cam && !c->destroying() && c->enabled())
          return found = cam, true;
      return false;
    });
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_MainCameraWalk);

// ---- a frame of machines ----------------------------------------------------------------------

constexpr int kMachines = 1000;
constexpr int kTracked = 4;

/// 10,000 objects: an orthographic camera, 4 objects tagged "Player", 1,000 machines with one
/// every-frame TargetsTrackingOrthoCamera each (by tag, or with the 4 objects in its array) and
/// plain objects for the rest.
Json frameScene(bool byTag) {
  Json objects = Json::array();
  objects.push_back({{"name", "Cam"},
                     {"transform", {{"position", {0, 0, -10}}}},
                     {"components", Json::array({{{"type", "Camera"}, {"orthographic", true}}})}});
  Json targets = Json::array();
  for (int i = 0; i < kTracked; ++i) {
    std::string name = fmt::format("P{}", i);
    objects.push_back({{"name", name}, {"tag", "Player"}, {"transform", {{"position", {i * 3, i - 2, 0}}}}});
    targets.push_back(name);
  }
  for (int m = 0; m < kMachines; ++m) {
    Json action{{"type", "TargetsTrackingOrthoCamera"}, {"target", "Cam"}, {"updateTypeSelect", "Update"}};
    if (byTag) {
      action["tag"] = "Player";
      action["useTag"] = true;
    } else
      action["targets"] = targets;
    Json machine{{"type", "StateMachine"},
                 {"name", "M"},
                 {"states", Json::array({{{"name", "S"}, {"actions", Json::array({action})}}})}};
    objects.push_back({{"name", fmt::format("Brain{}", m)}, {"components", Json::array({machine})}});
  }
  while (objects.size() < kObjects) objects.push_back({{"name", fmt::format("F{}", objects.size())}});
  return Json{{"screen", {{"width", 1920}, {"height", 1080}}}, {"objects", objects}};
}

struct FrameRig {
  explicit FrameRig(bool byTag) {
    loadScene(engine, builtinCatalog(), frameScene(byTag), "bench");
    engine.step(1.0f / 60);
  }
  Engine engine{&builtinCatalog()};
};

void BM_FrameTagLookups(benchmark::State& st) {
  FrameRig rig(true);
  for (auto _ : st) rig.engine.step(1.0f / 60);
}
BENCHMARK(BM_FrameTagLookups)->Unit(benchmark::kMicrosecond);

void BM_FrameNoLookups(benchmark::State& st) {
  FrameRig rig(false);
  for (auto _ : st) rig.engine.step(1.0f / 60);
}
BENCHMARK(BM_FrameNoLookups)->Unit(benchmark::kMicrosecond);

// The two frames in alternating blocks of 20 within one benchmark: counter "ratio" is the
// look-up frame's CPU time over the array frame's (the steadier measure on a shared machine).
void BM_FramePaired(benchmark::State& st) {
  FrameRig byTag(true), byArray(false);
  pairedBlocks(
      st, 20, [&] { byTag.engine.step(1.0f / 60); }, [&] { byArray.engine.step(1.0f / 60); });
}
BENCHMARK(BM_FramePaired)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace swkit

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  swkit::MedianReporter reporter(swkit::MedianReporter::Key::WithArguments);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (int k : {1, 10, 100, 1000})
    reporter.printRatio(fmt::format("BM_TagLookup/{}", k), fmt::format("BM_TagWalk/{}", k));
  // O(objects with the tag): ten times the objects cost about ten times as much.
  reporter.printRatio("BM_TagLookup/1000", "BM_TagLookup/1");
  reporter.printRatio("BM_TagLookup/1000", "BM_TagLookup/100", "about 10: linear in k");
  reporter.printRatio("BM_MainCamera", "BM_MainCameraWalk");
  reporter.printRatio("BM_FrameTagLookups", "BM_FrameNoLookups", "<= 1.2");
  reporter.printPaired("BM_FramePaired", "tag look-ups / targets array, paired blocks", "<= 1.2");
  benchmark::Shutdown();
  return 0;
}
