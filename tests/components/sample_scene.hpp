/*
 * Construction hands the engine its catalog and then loads the parsed text into it, so a test can
 * step frames straight away and look objects up by path. Load errors leave the constructor as
 * exceptions.
 */
#pragma once
// A scene loaded from JSON text with the built-in catalog, and small helpers to reach into it.

#include <string>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit::test {

struct SampleScene {
  explicit SampleScene(const std::string& json) : engine(&builtinCatalog()) {
    loadScene(engine, builtinCatalog(), parseJson(json, "test.json"), "test.json");
  }
  Engine engine;

  void step(int frames = 1, float dt = 1.0f / 60) {
    for (int i = 0; i < frames; ++i) engine.step(dt);
  }
  SceneObject* object(const char* path) const { return engine.findPath(path); }
  template <class T>
  T* component(const char* path) const {
    // A path that finds no object gives null, which a test can assert on.
    SceneObject* o = object(path);
    return o ? o->component<T>() : nullptr;
  }
  StateMachine* machine(const char* path) const { return Runtime::findMachine(object(path), ""); }
  bool logged(std::string_view text) const { return engine.log.contains(text); }
};

}  // namespace swkit::test
