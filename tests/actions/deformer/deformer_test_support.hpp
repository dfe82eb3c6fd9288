#pragma once
// Shared helpers of the deformer action tests: load a scene document into an engine with the
// built-in catalog, step it, and look at machines, components and the log.

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_dump.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit::test {

/// A loaded scene with every log line recorded.
class DeformerScene {
public:
  explicit DeformerScene(const Json& doc, std::string name = "test.json") {
    engine.log.listen([this](const LogEntry& e) { lines.push_back(e); });
    loadScene(engine, builtinCatalog(), doc, name);
  }

  Engine engine{&builtinCatalog()};
  std::vector<LogEntry> lines;

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.step(1.0f / 60);
  }
  SceneObject& object(std::string_view path) {
    SceneObject* o = engine.findPath(path);
    EXPECT_NE(o, nullptr) << "no object " << path;
    return *o;
  }
  template <class T>
  T& component(std::string_view path) {
    T* c = object(path).component<T>();
    EXPECT_NE(c, nullptr) << "no " << T::kTypeName << " on " << path;
    return *c;
  }
  StateMachine& machine(std::string_view path = "Brain") { return component<StateMachine>(path); }
  Variable& variable(std::string_view name, std::string_view path = "Brain") {
    Variable* v = machine(path).variables.find(name);
    EXPECT_NE(v, nullptr) << "no variable " << name;
    return *v;
  }
  template <class T>
  void set(std::string_view name, const T& value, std::string_view path = "Brain") {
    variable(name, path).set<T>(value);
  }
  /// The n-th action of the active state.
  template <class A>
  A& action(size_t n = 0, std::string_view path = "Brain") {
    State* s = machine(path).activeState();
    EXPECT_NE(s, nullptr);
    return *static_cast<A*>(s->actions.at(n));
  }
  /// Declared fields of a component as the dump shows them.
  Json fields(const Component& c) const { return dumpComponent(c)["fields"]; }
  /// Log lines with exactly this text (and level).
  size_t count(std::string_view text, LogLevel level) const {
    size_t n = 0;
    for (const LogEntry& e : lines)
      if (e.text == text && e.level == level) ++n;
    return n;
  }
  size_t count(LogLevel level) const {
    size_t n = 0;
    for (const LogEntry& e : lines)
      if (e.level == level) ++n;
    return n;
  }
};

/// An object entry of a scene document.
inline Json object(std::string name, Json components) {
  return Json{{"name", std::move(name)}, {"components", std::move(components)}};
}

/// A machine component on "Brain" with the given variables and states.
inline Json machine(Json variables, Json states, std::string start = {}) {
  Json m{{"type", "StateMachine"},
         {"name", "Machine"},
         {"variables", std::move(variables)},
         {"states", std::move(states)}};
  if (!start.empty()) m["start"] = start;
  return m;
}

}  // namespace swkit::test
