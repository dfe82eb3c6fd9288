#pragma once
// A scene loaded from JSON text through the built-in catalog, with the events its machines sent.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit::test {

class UiScene {
public:
  explicit UiScene(const std::string& json) : engine(&builtinCatalog()) {
    Runtime::of(engine).tracer = [this](const Json& j) {
      // FINISHED of action-less states is noise here; the tests look at the events actions send.
      if (j["type"] == "event" && j["event"] != "FINISHED") events.push_back(j["event"].get<std::string>());
    };
    loadScene(engine, builtinCatalog(), Json::parse(json), "test.json");
  }
  void step(int frames = 1, float dt = 1.0f / 60.0f) {
    for (int i = 0; i < frames; ++i) engine.step(dt);
  }
  SceneObject& object(std::string_view path) {
    SceneObject* o = engine.findPath(path);
    if (!o) throw std::runtime_error("no object " + std::string(path));
    return *o;
  }
  template <class T>
  T& component(std::string_view path) {
    T* c = object(path).component<T>();
    if (!c) throw std::runtime_error("no component on " + std::string(path));
    return *c;
  }
  StateMachine& machine(std::string_view path) { return component<StateMachine>(path); }
  std::string state(std::string_view path) { return machine(path).activeStateName(); }
  Variable& variable(std::string_view path, std::string_view name) {
    Variable* v = machine(path).variables.find(name);
    if (!v) throw std::runtime_error("no variable " + std::string(name));
    return *v;
  }
  /// The first action of a machine's state, as its class.
  template <class A>
  A& action(std::string_view path, std::string_view stateName, size_t index = 0) {
    State* s = machine(path).findState(stateName);
    if (!s || index >= s->actions.size()) throw std::runtime_error("no action");
    A* a = dynamic_cast<A*>(s->actions[index]);
    if (!a) throw std::runtime_error("action of another class");
    return *a;
  }
  /// Log lines with exactly this text.
  size_t logCount(std::string_view text) const {
    size_t n = 0;
    for (const LogEntry& e : engine.log.recent())
      if (e.text == text) ++n;
    return n;
  }

  Engine engine;
  std::vector<std::string> events;
};

}  // namespace swkit::test
