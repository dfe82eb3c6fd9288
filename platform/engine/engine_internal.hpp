#pragma once
// What the engine's own tests and benchmarks read of its inside; not part of the public surface.

#include <cstddef>
#include <string_view>

#include "platform/engine/engine.hpp"

namespace swkit::detail {

struct EngineInternals {
  /// Number of objects the tag index holds under `tag` (live or not taking part).
  static size_t taggedCount(const Engine& e, std::string_view tag) { return e.taggedCount(tag); }
  /// Where some component reaches may have changed (a machine entered a state): the engine plans
  /// its next pass again.
  static void markPlanStale(Engine& e) { e.markPlanStale(); }
  /// What the last planned update pass put on the pool.
  static PlanFigures planFigures(const Engine& e) { return e.planFigures(); }
};

}  // namespace swkit::detail
