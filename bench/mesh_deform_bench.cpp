// What deforming meshes costs, beside the same work written by hand.
//
//   BM_DeformedMesh    deformedMesh() of a 10,000-vertex grid (with triangles) under a bend, a twist
//                      and a noise, the bend's angle changed before each read so that every read
//                      computes: the walk over the settings, the copy of the mesh's arrays, each
//                      kind's bounds, kernel and check, and the normals from the triangles
//   BM_HandLoop        the anchor: the same formulas as plain loops over the same arrays (copy,
//                      bounds, bend, bounds, twist, noise, normals), nothing else
//   BM_DeformedPaired  the two in alternating blocks within one benchmark: counter "ratio" is
//                      deformedMesh's CPU time over the hand loop's (the steadier measure)
//   BM_SceneFrames/0   a frame of the soak's 1,000-machine scene as it is
//   BM_SceneFrames/1   the same scene with a mesh and a bend on every object, nobody reading
//   BM_ScenePaired     the two scenes' frames in alternating blocks: "ratio" is with over without
//
// Run with --benchmark_repetitions=5: the closing lines print the median ratios.

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/median_reporter.hpp"
#include "catalog/builtin_catalog.hpp"
#include "platform/deformer/deform_kernels_internal.hpp"
#include "platform/deformer/deformed_mesh.hpp"
#include "platform/deformer/plico_bend.hpp"
#include "platform/deformer/plico_modifiers.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/engine/scene_object.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "tools/soak/soak_input.hpp"
#include "tools/soak/soak_scene.hpp"

namespace swkit {
namespace {

constexpr int kSide = 100;  // 100 x 100 = 10,000 vertices
constexpr float kTwistDeg = 120, kNoiseScale = 0.3f;
const Vector3 kStrength(0.02f, 0.05f, 0.02f);

/// The grid: x in [-0.5, 0.5], y in [0, 2], z = 0, two triangles per cell.
struct Grid {
  Engine engine;
  SceneObject* object = nullptr;
  Mesh* mesh = nullptr;
  PlicoBend* bend = nullptr;
  Grid() {
    object = engine.createObject("Sheet");
    mesh = MeshLibrary::of(engine).create("sheet");
    std::vector<Vector3> v;
    std::vector<uint32_t> t;
    for (int j = 0; j < kSide; ++j)
      for (int i = 0; i < kSide; ++i) {
        v.emplace_back(-0.5f + static_cast<float>(i) / (kSide - 1),
                       2.0f * static_cast<float>(j) / (kSide - 1), 0.0f);
        if (i > 0 && j > 0) {
          const auto a = static_cast<uint32_t>((j - 1) * kSide + i - 1), b = a + 1, c = a + kSide, d = c + 1;
          t.insert(t.end(), {a, c, b, b, c, d});
        }
      }
    mesh->setVertices(v);
    mesh->setTriangles(t);
    object->addComponent<MeshFilter>()->sharedMesh = Ref<Mesh>(mesh);
    bend = object->addComponent<PlicoBend>();
    bend->axis = PlicoAxis::Y;
    auto* twist = object->addComponent<PlicoTwist>();
    twist->axis = PlicoAxis::Y;
    twist->angle = kTwistDeg;
    auto* noise = object->addComponent<PlicoNoise>();
    noise->Scale = kNoiseScale;
    noise->Strength = kStrength;
  }
};

Grid& grid() {
  static Grid g;
  return g;
}

float nextAngle() {
  static int i = 0;
  return (++i & 1) ? 40.0f : 41.0f;
}

void deformedRead() {
  Grid& g = grid();
  g.bend->angle = nextAngle();
  benchmark::DoNotOptimize(deformedMesh(*g.object)->vertices.data());
}

/// The anchor's arrays (kept, like the deformed mesh's).
struct HandArrays {
  std::vector<Vector3> v, n;
  std::vector<Vector2> uv;
};

void bounds(const std::vector<Vector3>& v, Vector3& lo, Vector3& hi) {
  lo = hi = v[0];
  for (const Vector3& p : v) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
}

void handLoop() {
  static HandArrays out;
  Grid& g = grid();
  const float angle = nextAngle();
  out.v.assign(g.mesh->vertexView().begin(), g.mesh->vertexView().end());
  out.uv.assign(g.mesh->uvView().begin(), g.mesh->uvView().end());
  Vector3 lo, hi;
  // Bend along y towards x: curvature k = angle / height.
  bounds(out.v, lo, hi);
  const float k = angle * detail::kDegToRad / (hi.y - lo.y);
  for (Vector3& p : out.v) {
    const float a = k * p.y, s = std::sin(a), c = std::cos(a), h = std::sin(a * 0.5f);
    const float x = 2 * h * h / k + p.x * c;
    p.y = s / k - p.x * s;
    p.x = x;
  }
  // Twist about y: the angle grows with y over the height.
  bounds(out.v, lo, hi);
  const float perY = kTwistDeg * detail::kDegToRad / (hi.y - lo.y);
  for (Vector3& p : out.v) {
    const float a = perY * p.y, s = std::sin(a), c = std::cos(a);
    const float x = c * p.x - s * p.z;
    p.z = s * p.x + c * p.z;
    p.x = x;
  }
  // Noise: three independent fields at q / scale.
  bounds(out.v, lo, hi);
  for (Vector3& p : out.v) {
    const Vector3 x = p * (1 / kNoiseScale);
    p += kStrength *
         Vector3(detail::gradientNoise(x, 1), detail::gradientNoise(x, 2), detail::gradientNoise(x, 3));
  }
  computeNormals(out.v, g.mesh->triangleView(), out.n);
  benchmark::DoNotOptimize(out.v.data());
}

void BM_DeformedMesh(benchmark::State& st) {
  for (auto _ : st) deformedRead();
}
BENCHMARK(BM_DeformedMesh)->Unit(benchmark::kMicrosecond);

void BM_HandLoop(benchmark::State& st) {
  for (auto _ : st) handLoop();
}
BENCHMARK(BM_HandLoop)->Unit(benchmark::kMicrosecond);

void BM_DeformedPaired(benchmark::State& st) { pairedBlocks(st, 20, deformedRead, handLoop); }
BENCHMARK(BM_DeformedPaired)->Unit(benchmark::kMillisecond)->Iterations(20);

// ---- the 1,000-machine scene with a deformer on every object --------------------------------------

struct SceneRig {
  explicit SceneRig(bool deformers) {
    soak::SoakConfig config;
    config.machines = 1000;
    config.periodicCopies = 0;
    config.movers = 0;
    {
      soak::SoakScene scene = soak::buildSoakScene(config, builtinCatalog(), {});
      loadScene(engine, builtinCatalog(), scene.doc, "scale.json");
    }
    engine.service<soak::SoakInput>();
    if (deformers) {
      Mesh* cube = MeshLibrary::of(engine).find("Cube");
      std::vector<SceneObject*> all;
      engine.forEachActiveObject([&](SceneObject& o) {
        all.push_back(&o);
        return false;
      });
      for (SceneObject* o : all) {
        if (!o->component<MeshFilter>()) o->addComponent<MeshFilter>()->sharedMesh = Ref<Mesh>(cube);
        auto* b = o->addComponent<PlicoBend>();
        b->angle = 30;
        b->axis = PlicoAxis::Y;
      }
      objects = all.size();
    }
    for (int i = 0; i < 60; ++i) engine.step(1.0f / 60);
  }
  Engine engine{&builtinCatalog()};
  size_t objects = 0;
};

SceneRig& sceneRig(bool deformers) {
  static const Catalog& catalog = builtinCatalog();
  (void)catalog;
  static std::unique_ptr<SceneRig> rigs[2];
  auto& r = rigs[deformers ? 1 : 0];
  if (!r) r = std::make_unique<SceneRig>(deformers);
  return *r;
}

void BM_SceneFrames(benchmark::State& st) {
  SceneRig& rig = sceneRig(st.range(0) != 0);
  for (auto _ : st) rig.engine.step(1.0f / 60);
  st.counters["objectsWithADeformer"] = static_cast<double>(rig.objects);
}
BENCHMARK(BM_SceneFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ScenePaired(benchmark::State& st) {
  SceneRig& with = sceneRig(true);
  SceneRig& without = sceneRig(false);
  pairedBlocks(
      st, 10, [&] { with.engine.step(1.0f / 60); }, [&] { without.engine.step(1.0f / 60); });
  st.counters["computations"] = static_cast<double>(MeshDeformation::of(with.engine).computations());
}
BENCHMARK(BM_ScenePaired)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace swkit

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  swkit::MedianReporter reporter(swkit::MedianReporter::Key::WithArguments);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_DeformedMesh", "BM_HandLoop", "<= 1.2");
  reporter.printPaired("BM_DeformedPaired/iterations:20", "deformedMesh / hand loop blocks", "<= 1.2");
  reporter.printRatio("BM_SceneFrames/1", "BM_SceneFrames/0", "<= 1.02");
  reporter.printPaired("BM_ScenePaired/iterations:30", "frames with / without a deformer on every object",
                       "<= 1.02");
  benchmark::Shutdown();
  return 0;
}
