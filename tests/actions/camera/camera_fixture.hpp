#pragma once
// A small scene harness for the camera actions: builds scenes from JSON, feeds input per frame and
// hands out the actions and objects to look at.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/camera.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit::test {

/// An object in the scene-file schema.
inline Json object(std::string name, Json position = Json::array({0, 0, 0}), Json components = Json::array(),
                   Json rotation = Json::array({0, 0, 0})) {
  return Json{{"name", std::move(name)},
              {"transform", {{"position", std::move(position)}, {"rotation", std::move(rotation)}}},
              {"components", std::move(components)}};
}

/// An action entry: its type first, then the parameters.
inline Json action(std::string type, const Json& params = Json::object()) {
  Json a{{"type", std::move(type)}};
  for (auto& [k, v] : params.items()) a[k] = v;
  return a;
}

/// A state machine named "M" whose first state "Run" holds `actions`; a second state "Other" is
/// reached by "LEAVE" and returns to "Run" by "BACK".
inline Json machine(Json actions, Json variables = Json::object()) {
  return Json{
      {"type", "StateMachine"},
      {"name", "M"},
      {"start", "Run"},
      {"variables", std::move(variables)},
      {"states",
       Json::array(
           {Json{{"name", "Run"}, {"actions", std::move(actions)}, {"transitions", {{"LEAVE", "Other"}}}},
            Json{{"name", "Other"}, {"transitions", {{"BACK", "Run"}}}}})}};
}

class CameraScene {
public:
  Engine engine{&builtinCatalog()};

  /// Loads a scene with the given objects on a screen of `width` x `height` pixels.
  void load(Json objects, int width = 1080, int height = 1920) {
    Json doc{{"screen", {{"width", width}, {"height", height}}}, {"objects", std::move(objects)}};
    loadScene(engine, builtinCatalog(), doc, "test.json");
  }
  /// Runs one frame; `input` runs at that frame's input step (after last frame's flags cleared).
  void step(std::function<void(Input&)> input = {}, float dt = 1.0f / 60.0f) {
    if (input)
      engine.service<InputTimeline>().add(engine.frame() + 1, [input](Engine& e) { input(e.input); });
    engine.step(dt);
  }
  SceneObject& obj(std::string_view path) {
    SceneObject* o = engine.findPath(path);
    if (!o) throw std::runtime_error("no object " + std::string(path));
    return *o;
  }
  StateMachine& machineOn(std::string_view path) { return *Runtime::findMachine(&obj(path), ""); }
  /// The action at `index` of state `state` of the machine on `path`.
  template <class A>
  A& act(std::string_view path, std::string_view state = "Run", size_t index = 0) {
    State* s = machineOn(path).findState(state);
    auto* a = s ? dynamic_cast<A*>(s->actions.at(index)) : nullptr;
    if (!a) throw std::runtime_error("no such action");
    return *a;
  }
  Variable& var(std::string_view path, std::string_view name) {
    Variable* v = machineOn(path).variables.find(name);
    if (!v) throw std::runtime_error("no variable " + std::string(name));
    return *v;
  }
  Vector3 vec3(std::string_view path, std::string_view name) { return var(path, name).raw().v3; }
  void send(std::string_view path, std::string_view event) { machineOn(path).sendEvent(event); }
  /// Info lines of the machine's log, in order.
  std::vector<std::string> infoLines(std::string_view path) {
    std::vector<std::string> out;
    for (const MachineLogEntry& e : machineOn(path).logEntries())
      if (e.level == LogLevel::Info) out.push_back(e.text);
    return out;
  }
};

inline void expectNear(Vector3 actual, Vector3 expected, float tol = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tol) << "x";
  EXPECT_NEAR(actual.y, expected.y, tol) << "y";
  EXPECT_NEAR(actual.z, expected.z, tol) << "z";
}

}  // namespace swkit::test
