// The pointer-to-plane projection step (computeWorldPosition) per call, beside an anchor that does
// the same ray-through-pixel and ray-plane arithmetic inlined, and the plane drag's every-frame hook
// as a state machine runs it, beside an anchor that reads the same variable, builds the same plane,
// projects inline and writes the same three variables directly. Prints the ratios of the median
// CPU times after the runs (run with --benchmark_repetitions=5).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "actions/camera/mouse_3d_plane_drag.hpp"
#include "actions/camera/plane_projection.hpp"
#include "bench/median_reporter.hpp"
#include "catalog/builtin_catalog.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"

namespace {

using namespace swkit;

/// A perspective camera looking down from (0, 10, 0) at a tilt, on a 1080 x 1920 screen, and a
/// machine whose state runs a mouse3dPlaneDrag on it.
struct Rig {
  Engine engine{&builtinCatalog()};
  Camera* camera = nullptr;
  mouse3dPlaneDrag* drag = nullptr;
  Variable* screenPoint = nullptr;
  Rig() {
    Json doc = Json::parse(R"({
      "screen": { "width": 1080, "height": 1920 },
      "objects": [
        { "name": "Cam", "transform": { "position": [0, 10, 0], "rotation": [70, 15, 0] },
          "components": [ { "type": "Camera" } ] },
        { "name": "Ctl", "components": [ { "type": "StateMachine", "name": "M", "start": "Drag",
            "variables": { "sp": { "vector3": [540, 960, 0] }, "world": { "vector3": [0, 0, 0] },
                           "drag": { "vector3": [0, 0, 0] }, "delta": { "vector3": [0, 0, 0] } },
            "states": [ { "name": "Drag", "actions": [ { "type": "mouse3dPlaneDrag", "camera": "Cam",
              "groundPoint": [0, 0, 0], "groundNormal": [0, 1, 0], "screenPoint": { "var": "sp" },
              "worldPointResult": { "var": "world" }, "deltaDragResult": { "var": "drag" },
              "deltaPositionResult": { "var": "delta" } } ] } ] } ] } ] })");
    loadScene(engine, builtinCatalog(), doc, "bench.json");
    engine.step(1.0f / 60.0f);
    camera = engine.findPath("Cam")->component<Camera>();
    StateMachine* m = Runtime::findMachine(engine.findPath("Ctl"), "");
    drag = dynamic_cast<mouse3dPlaneDrag*>(m->findState("Drag")->actions[0]);
    screenPoint = m->variables.find("sp");
  }
};

/// A screen point that changes on every call, so nothing is folded away.
Vector3 pointer(uint32_t i) {
  return {100.0f + static_cast<float>(i & 511u), 300.0f + static_cast<float>((i >> 3) & 511u), 0};
}

void BM_ComputeWorldPosition(benchmark::State& st) {
  Rig r;  // set up outside the timed loop
  const Camera& cam = *r.camera;
  PlaneProjection p;
  p.setPlane({0, 1, 0}, {0, 0, 0});
  uint32_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(p.computeWorldPosition(cam, pointer(i++)));
}
BENCHMARK(BM_ComputeWorldPosition);

// The anchor: the same reads (camera transform, screen, projection settings) and the same
// arithmetic, written out in one function.
void BM_AnchorInlineRayPlane(benchmark::State& st) {
  Rig r;
  const Camera& cam = *r.camera;
  const Engine& e = r.engine;
  const Vector3 n(0, 1, 0);
  const float d = 0;
  uint32_t i = 0;
  for (auto _ : st) {
    Vector3 s = pointer(i++);
    const Transform& t = cam.transform();
    Quaternion rot = t.rotation();
    Vector3 pos = t.position();
    float aspect = static_cast<float>(e.screen.width) / static_cast<float>(e.screen.height);
    float tanHalf = std::tan(cam.verticalFov * 0.5f * 3.14159265358979323846f / 180.0f);
    float nx = s.x / static_cast<float>(e.screen.width) * 2 - 1;
    float ny = s.y / static_cast<float>(e.screen.height) * 2 - 1;
    Vector3 local(nx * tanHalf * aspect, ny * tanHalf, 1);
    Vector3 origin = pos + rot * (local * cam.nearPlane);
    Vector3 dir = rot * glm::normalize(local);
    float q = glm::dot(dir, n);
    float dist = approximately(q, 0) ? 0 : (-glm::dot(origin, n) - d) / q;
    benchmark::DoNotOptimize(origin + dir * dist);
  }
}
BENCHMARK(BM_AnchorInlineRayPlane);

// The whole every-frame hook: plane rebuild from the slots, projection, three output writes.
void BM_PlaneDragUpdate(benchmark::State& st) {
  Rig r;
  uint32_t i = 0;
  for (auto _ : st) {
    r.screenPoint->set<Vector3>(pointer(i++));
    r.drag->update();
  }
}
BENCHMARK(BM_PlaneDragUpdate);

// The whole hook's anchor: the same screen point written, then read back from its variable, the
// plane built from the same constants (normal normalised), the same projection inlined, and the
// three results written straight into their variables.
void BM_AnchorPlaneDragDirect(benchmark::State& st) {
  Rig r;
  const Camera& cam = *r.camera;
  const Engine& e = r.engine;
  StateMachine* m = Runtime::findMachine(r.engine.findPath("Ctl"), "");
  Variable* world = m->variables.find("world");
  Variable* drag = m->variables.find("drag");
  Variable* delta = m->variables.find("delta");
  Vector3 normalIn(0, 1, 0), groundPoint(0);
  const Vector3 start(0);
  Vector3 last(0);
  uint32_t i = 0;
  for (auto _ : st) {
    r.screenPoint->set<Vector3>(pointer(i++));
    // The plane's inputs as values in memory, as the action's slots hold them.
    benchmark::DoNotOptimize(normalIn);
    benchmark::DoNotOptimize(groundPoint);
    const Vector3 n = glm::length(normalIn) > 0 ? glm::normalize(normalIn) : Vector3(0);
    const float d = -glm::dot(n, groundPoint);
    Vector3 s = r.screenPoint->get<Vector3>();
    const Transform& t = cam.transform();
    Quaternion rot = t.rotation();
    Vector3 pos = t.position();
    float aspect = static_cast<float>(e.screen.width) / static_cast<float>(e.screen.height);
    float tanHalf = std::tan(cam.verticalFov * 0.5f * 3.14159265358979323846f / 180.0f);
    float nx = s.x / static_cast<float>(e.screen.width) * 2 - 1;
    float ny = s.y / static_cast<float>(e.screen.height) * 2 - 1;
    Vector3 local(nx * tanHalf * aspect, ny * tanHalf, 1);
    Vector3 origin = pos + rot * (local * cam.nearPlane);
    Vector3 dir = rot * glm::normalize(local);
    float q = glm::dot(dir, n);
    float dist = approximately(q, 0) ? 0 : (-glm::dot(origin, n) - d) / q;
    const Vector3 p = origin + dir * dist;
    delta->set<Vector3>(p - last);
    last = p;
    world->set<Vector3>(p);
    drag->set<Vector3>((world->get<Vector3>() - groundPoint) - start);
  }
}
BENCHMARK(BM_AnchorPlaneDragDirect);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  swkit::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_ComputeWorldPosition", "BM_AnchorInlineRayPlane");
  reporter.printRatio("BM_PlaneDragUpdate", "BM_AnchorPlaneDragDirect");
  reporter.printRatio("BM_PlaneDragUpdate", "BM_AnchorInlineRayPlane");
  benchmark::Shutdown();
  return 0;
}
