// The deformer actions' frame path beside direct writes.
//
//   BM_BendActions       engine.step with 10,000 every-frame bend actions (one type, in order)
//   BM_BendAnchor        a direct loop making the same writes from the same slot values
//   BM_BendApplyStep     the apply step (guard, gate, writes) in a plain loop, for the breakdown
//   BM_MixedActions      engine.step with 10,000 every-frame actions of all 52 members, interleaved
//   BM_MixedAnchor       the same writes, grouped by member, without guard, gate or dispatch
//   BM_BendPaired, BM_MixedPaired  each action path and its anchor in alternating blocks of 10
//                        frames within one benchmark; counter "ratio" is the action path's CPU
//                        time over the anchor's (the steadier measure on a shared machine)
//
// The action path and its anchor share one scene (the same objects in the same memory).
// The frame benchmarks count heap allocations in their timed frames (allocsPerFrame; the first
// frame, where every action enters, runs before). The closing lines print the ratio of each action
// path to its anchor, from CPU time (the machine is shared: a run that waits for a processor would
// count its wait in real time) and the allocations per frame.

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include "bench/median_reporter.hpp"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actions/deformer/modifiers.hpp"
#include "actions/deformer/path_surface.hpp"
#include "actions/deformer/warps.hpp"
#include "catalog/builtin_catalog.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "tests/support/alloc_counter.hpp"

namespace swkit {
namespace {

constexpr int kActions = 10000;
constexpr int kPerMachine = 100;

/// "D17", "Brain3": object names (fmt rather than operator+, which GCC 12 warns about here).
std::string named(const char* prefix, int i) { return fmt::format("{}{}", prefix, i); }

Json obj(std::string name, Json components) {
  return Json{{"name", std::move(name)}, {"components", std::move(components)}};
}

/// 10,000 actions in 100 machines of 100; action i drives the deformer on object "D<i>".
/// Float slots are bound to a variable, the rest keep their stored values.
Json sceneOf(const std::vector<std::string>& types) {
  const Catalog& cat = builtinCatalog();
  Json objects = Json::array();
  for (int i = 0; i < kActions; ++i) {
    const TypeInfo* t = cat.find(types[static_cast<size_t>(i) % types.size()]);
    objects.push_back(obj(named("D", i), Json::array({{{"type", t->field("targetObject")->mustCarry}}})));
  }
  for (int m = 0; m < kActions / kPerMachine; ++m) {
    Json actions = Json::array();
    for (int k = 0; k < kPerMachine; ++k) {
      int i = m * kPerMachine + k;
      const TypeInfo* t = cat.find(types[static_cast<size_t>(i) % types.size()]);
      Json a{{"type", t->name}, {"targetObject", named("D", i)}, {"everyFrame", true}};
      for (const FieldDesc& f : t->fields)
        if (f.kind == "FloatVar") a[f.name] = Json{{"var", "f"}};
      actions.push_back(std::move(a));
    }
    Json machine{{"type", "StateMachine"},
                 {"name", "M"},
                 {"variables", {{"f", {{"float", 1}}}}},
                 {"states", Json::array({{{"name", "S"}, {"actions", actions}}})}};
    objects.push_back(obj(named("Brain", m), Json::array({machine})));
  }
  return Json{{"objects", objects}};
}

struct Rig {
  explicit Rig(const std::vector<std::string>& types) {
    loadScene(engine, builtinCatalog(), sceneOf(types), "bench");
    engine.step(1.0f / 60);  // entry: every action finds its deformer
  }
  Engine engine{&builtinCatalog()};
  /// Every action in storage order, with the deformer its first entry found.
  template <class A>
  std::vector<std::pair<A*, typename A::Deformer*>> actionsOf() {
    std::vector<std::pair<A*, typename A::Deformer*>> out;
    for (SceneObject* o : engine.roots())
      if (auto* m = o->component<StateMachine>())
        for (StateAction* a : m->activeState()->actions)
          if (auto* typed = dynamic_cast<A*>(a)) out.emplace_back(typed, typed->mod.get());
    return out;
  }
};

const std::vector<std::string>& allMembers() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const auto& t : builtinCatalog().all())
      if (t->role == TypeRole::Action && t->name.starts_with("PlicoAction")) n.push_back(t->name);
    return n;
  }();
  return names;
}

/// One rig per scene, built on first use and shared by the action path and its anchor: both then
/// run over the same objects in the same memory, so the ratio does not depend on where one
/// scene's heap happened to land against another's.
Rig& bendRig() {
  static Rig rig({"PlicoActionBend"});
  return rig;
}
Rig& mixedRig() {
  static Rig rig(allMembers());
  return rig;
}

// ---- one type ---------------------------------------------------------------------------------------

/// Frames of the rig, with the allocations they make.
void runFrames(benchmark::State& st, Rig& rig) {
  test::AllocationWindow allocations;
  for (auto _ : st) rig.engine.step(1.0f / 60);
  st.counters["allocsPerFrame"] =
      static_cast<double>(allocations.count()) / static_cast<double>(st.iterations());
  st.SetItemsProcessed(st.iterations() * kActions);
}

void BM_BendActions(benchmark::State& st) {
  Rig& rig = bendRig();
  runFrames(st, rig);
}
BENCHMARK(BM_BendActions)->Unit(benchmark::kMicrosecond);

/// The anchor's frame: the bend fields written straight from the actions' slots.
void bendAnchorPass(const std::vector<std::pair<PlicoActionBend*, PlicoActionBend::Deformer*>>& pairs) {
  for (auto& [a, b] : pairs) {
    b->ModEnabled = a->modenabled;
    b->Offset = a->offset.value();
    b->gizmoPos = a->gizmoPos.value();
    b->gizmoRot = a->gizmoRot.value();
    b->gizmoScale = a->gizmoScale.value();
    b->axis = a->axis;
    b->angle = a->angle.value();
    b->dir = a->direction.value();
    b->to = a->to.value();
    b->from = a->from.value();
    b->doRegion = a->doRegion.value();
  }
  benchmark::ClobberMemory();
}

void BM_BendAnchor(benchmark::State& st) {
  Rig& rig = bendRig();
  auto pairs = rig.actionsOf<PlicoActionBend>();
  for (auto _ : st) bendAnchorPass(pairs);
  st.SetItemsProcessed(st.iterations() * kActions);
}
BENCHMARK(BM_BendAnchor)->Unit(benchmark::kMicrosecond);

/// The apply step alone (guard, gate, writes) called in a plain loop: the difference to the
/// anchor is the guard and gate, the difference to BM_BendActions the machine and frame loop.
void BM_BendApplyStep(benchmark::State& st) {
  Rig& rig = bendRig();
  auto pairs = rig.actionsOf<PlicoActionBend>();
  for (auto _ : st) {
    for (auto& [a, b] : pairs) a->DoBend();
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * kActions);
}
BENCHMARK(BM_BendApplyStep)->Unit(benchmark::kMicrosecond);

// ---- a mix of every member ------------------------------------------------------------------------------

void BM_MixedActions(benchmark::State& st) {
  Rig& rig = mixedRig();
  runFrames(st, rig);
}
BENCHMARK(BM_MixedActions)->Unit(benchmark::kMicrosecond);

/// Direct writes of one member's fields for all its actions.
struct AnchorGroup {
  virtual ~AnchorGroup() = default;
  virtual void run() = 0;
  virtual size_t size() const = 0;
};
template <class A>
struct TypedGroup final : AnchorGroup {
  std::vector<std::pair<A*, typename A::Deformer*>> pairs;
  void run() override {
    for (auto& [a, d] : pairs) a->writeFields(*d);
  }
  size_t size() const override { return pairs.size(); }
};

template <class... A>
std::vector<std::unique_ptr<AnchorGroup>> groupsOf(Rig& rig) {
  std::vector<std::unique_ptr<AnchorGroup>> out;
  (
      [&] {
        auto g = std::make_unique<TypedGroup<A>>();
        g->pairs = rig.actionsOf<A>();
        out.push_back(std::move(g));
      }(),
      ...);
  return out;
}

/// Every member's anchor group, covering all the actions of the mixed rig.
std::vector<std::unique_ptr<AnchorGroup>> mixedGroups(Rig& rig) {
  return groupsOf<PlicoActionBend, PlicoActionTwist, PlicoActionTaper, PlicoActionSkew, PlicoActionStretch,
                  PlicoActionSqueeze, PlicoActionRadialSkew, PlicoActionCylindrify, PlicoActionSpherify,
                  PlicoActionBubble, PlicoActionBulge, PlicoActionGlobe, PlicoActionHump, PlicoActionMelt,
                  PlicoActionCrumple, PlicoActionPush, PlicoActionNoise, PlicoActionVertNoise,
                  PlicoActionSinusCurve, PlicoActionRipple, PlicoActionWave, PlicoActionWaving,
                  PlicoActionTreeBend, PlicoActionPageFlip, PlicoActionBendWarp, PlicoActionBubbleWarp,
                  PlicoActionCylindrifyWarp, PlicoActionGlobeWarp, PlicoActionHumpWarp, PlicoActionMeltWarp,
                  PlicoActionNoiseWarp, PlicoActionRippleWarp, PlicoActionSinusCurveWarp, PlicoActionSkewWarp,
                  PlicoActionSqueezeWarp, PlicoActionStretchWarp, PlicoActionTaperWarp, PlicoActionTwistWarp,
                  PlicoActionWaveWarp, PlicoActionWavingWarp, PlicoActionZStretchWarp, PlicoActionWarpBind,
                  PlicoActionAttractor, PlicoActionConform, PlicoActionCurveDeform, PlicoActionDisplace,
                  PlicoActionDisplaceLimits, PlicoActionPathDeform, PlicoActionWorldPathDeform,
                  PlicoActionPointCache, PlicoActionUVAdjust, PlicoActionUVTiles>(rig);
}

void mixedAnchorPass(const std::vector<std::unique_ptr<AnchorGroup>>& groups) {
  for (auto& g : groups) g->run();
  benchmark::ClobberMemory();
}

void BM_MixedAnchor(benchmark::State& st) {
  Rig& rig = mixedRig();
  auto groups = mixedGroups(rig);
  size_t covered = 0;
  for (auto& g : groups) covered += g->size();
  if (covered != kActions) st.SkipWithError("the anchor does not cover every member");
  for (auto _ : st) mixedAnchorPass(groups);
  st.SetItemsProcessed(st.iterations() * kActions);
}
BENCHMARK(BM_MixedAnchor)->Unit(benchmark::kMicrosecond);

// ---- each pair inside one benchmark -------------------------------------------------------------

constexpr int kPairBlock = 10;

void BM_BendPaired(benchmark::State& st) {
  Rig& rig = bendRig();
  auto pairs = rig.actionsOf<PlicoActionBend>();
  pairedBlocks(
      st, kPairBlock, [&] { rig.engine.step(1.0f / 60); }, [&] { bendAnchorPass(pairs); });
}
BENCHMARK(BM_BendPaired)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

void BM_MixedPaired(benchmark::State& st) {
  Rig& rig = mixedRig();
  auto groups = mixedGroups(rig);
  pairedBlocks(
      st, kPairBlock, [&] { rig.engine.step(1.0f / 60); }, [&] { mixedAnchorPass(groups); });
}
BENCHMARK(BM_MixedPaired)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

/// The shared reporter, plus the most allocations per frame any run of a benchmark made.
class RatioReporter : public MedianReporter {
public:
  std::map<std::string, double> allocs;

private:
  void onRun(const std::string& name, const Run& r) override {
    if (auto it = r.counters.find("allocsPerFrame"); it != r.counters.end())
      allocs[name] = std::max(allocs[name], it->second.value);
  }
};

}  // namespace
}  // namespace swkit

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  swkit::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("BM_BendActions", "BM_BendAnchor", "<= 1.25");
  reporter.printRatio("BM_BendApplyStep", "BM_BendAnchor");
  reporter.printRatio("BM_MixedActions", "BM_MixedAnchor", "<= 1.6");
  reporter.printPaired("BM_BendPaired", "frames / anchor blocks", "<= 1.25");
  reporter.printPaired("BM_MixedPaired", "frames / anchor blocks", "<= 1.6");
  for (const auto& [name, n] : reporter.allocs)
    std::printf("allocations per frame in %s: %g\n", name.c_str(), n);
  benchmark::Shutdown();
  return 0;
}
