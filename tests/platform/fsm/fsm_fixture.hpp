#pragma once
// A catalog with a recording probe action, and helpers that load a scene from JSON text.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/fsm/basic_actions.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/fsm_traits.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit::test {

/// What the probes saw, in order: "label:hook".
class ProbeLog : public EngineService {
public:
  using EngineService::EngineService;
  std::vector<std::string> lines;
};

/// Records every hook; can finish, send an event or throw in a chosen hook.
class Probe final : public StateAction {
public:
  static constexpr const char* kTypeName = "Probe";
  std::string label;
  std::string finishIn;  ///< hook in which to finish ("enter", "update", ...)
  std::string eventIn;   ///< hook in which to send `event`
  std::string event;
  std::string throwIn;  ///< hook that throws
  bool late = false;    ///< ask for late updates at init
  FloatVar value;       ///< a slot to read in tests

  void rec(const char* hook) {
    engine().service<ProbeLog>().lines.push_back(label + ":" + hook);
    if (throwIn == hook) throw std::runtime_error("probe failed");
    if (eventIn == hook) sendEvent(std::string_view(event));
    if (finishIn == hook) finish();
  }
  void init() override {
    if (late) requestLateUpdate();
    rec("init");
  }
  void enter() override { rec("enter"); }
  void update() override { rec("update"); }
  void lateUpdate() override { rec("lateUpdate"); }
  void fixedStep() override { rec("fixedStep"); }
  void exit() override { rec("exit"); }
  static void describe(Describe<Probe>& d) {
    d.param("label", &Probe::label);
    d.param("finishIn", &Probe::finishIn);
    d.param("eventIn", &Probe::eventIn);
    d.param("event", &Probe::event);
    d.param("throwIn", &Probe::throwIn);
    d.param("late", &Probe::late);
    d.param("value", &Probe::value);
  }
};

inline const Catalog& probeCatalog() {
  static const Catalog c = [] {
    Catalog cat;
    cat.addAction<Probe>();
    return cat;
  }();
  return c;
}

/// An engine with a scene loaded from JSON text.
struct Scene {
  explicit Scene(const std::string& json, const Catalog& cat = probeCatalog()) : engine(&cat) {
    loadScene(engine, cat, parseJson(json, "test.json"), "test.json");
  }
  Engine engine;
  std::vector<std::string>& lines() { return engine.service<ProbeLog>().lines; }
  StateMachine* machine(const char* path, const char* name = "") {
    return Runtime::findMachine(engine.findPath(path), name);
  }
  void step(int frames = 1, float dt = 1.0f / 60) {
    for (int i = 0; i < frames; ++i) engine.step(dt);
  }
};

/// A scene with one object "O" carrying one machine "M" of the given states (JSON array text).
inline std::string oneMachine(const std::string& states, const std::string& extra = "") {
  return R"({"objects":[{"name":"O","components":[{"type":"StateMachine","name":"M",)" + extra +
         R"("states":)" + states + "}]}]}";
}

}  // namespace swkit::test
