// The pointer-to-plane projection step (computeWorldPosition) per call, beside an anchor that does
// the same ray-through-pixel and ray-plane arithmetic inlined, and the plane drag's every-frame hook
// as a state machine runs it. Prints the ratios to the anchor after the runs.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "actions/camera/mouse_3d_plane_drag.hpp"
#include "actions/camera/plane_projection.hpp"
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

class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> realTime;
  void ReportRuns(const std::vector<Run>& runs) override {
    // Plain runs, or the mean when repetitions are aggregated.
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
        realTime[run.run_name.str()] = run.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.realTime;
  double anchor = t.count("BM_AnchorInlineRayPlane") ? t["BM_AnchorInlineRayPlane"] : 0;
  if (anchor > 0) {
    for (const char* name : {"BM_ComputeWorldPosition", "BM_PlaneDragUpdate"})
      if (t.count(name)) std::printf("ratio %s / BM_AnchorInlineRayPlane = %.2f\n", name, t[name] / anchor);
  }
  benchmark::Shutdown();
  return 0;
}
