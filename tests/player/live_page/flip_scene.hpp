#pragma once
// The scene the live page's tests record: machines that change state every frame, and a live
// page with a page open on one of them.

#include <fmt/format.h>

#include <optional>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "player/live_page/live_page.hpp"

namespace swkit::test {

inline constexpr float kDt = 1.0f / 60;

/// `n` objects M0..M(n-1), each with a machine that goes A -> B -> A... one state a frame.
inline Json flippingScene(int n) {
  Json objects = Json::array();
  for (int i = 0; i < n; ++i) {
    auto state = [](const char* name, const char* next) {
      return Json{{"name", name},
                  {"actions", Json::array({Json{{"type", "Wait"}, {"time", 0.001}, {"finishEvent", "GO"}}})},
                  {"transitions", {{"GO", next}}}};
    };
    objects.push_back(Json{
        {"name", fmt::format("M{}", i)},
        {"components", Json::array({Json{{"type", "StateMachine"},
                                         {"name", "Brain"},
                                         {"states", Json::array({state("A", "B"), state("B", "A")})}}})}});
  }
  return Json{{"objects", objects}};
}

inline StateMachine& machineOf(Engine& e, const std::string& path) {
  return *Runtime::findMachine(e.findPath(path), "");
}

/// `n` flipping machines one frame in, and a live page with a page open on machine `page`
/// that has been sent its first batch (returned).
struct FlipRig {
  FlipRig(int n, int page) {
    loadScene(engine, builtinCatalog(), flippingScene(n), "flip.json");
    engine.step(kDt);
    livePage.emplace(engine);
    livePage->openPage(page, fmt::format("M{}", page));
    livePage->publish();
    first = Json::parse(livePage->take().at(0));
  }
  Engine engine{&builtinCatalog()};
  std::optional<LivePageLoad> livePage;
  Json first;
};

}  // namespace swkit::test
