#pragma once
// Helpers of the persistence tests: a temporary folder, scenes loaded from JSON text with the
// builtin catalog, and machine-log look-ups.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit::test {

/// An engine whose save and resource folders are temporary, with a scene loaded from JSON text.
struct PersistScene {
  explicit PersistScene(const std::string& json,
                        std::map<std::string, std::string, std::less<>> settings = {})
      : engine(&builtinCatalog()) {
    engine.paths.saveDir = folder / "save";
    engine.paths.resourcesDir = folder / "resources";
    engine.paths.cacheDir = folder / "cache";
    engine.settings = std::move(settings);
    loadScene(engine, builtinCatalog(), parseJson(json, "test.json"), "test.json");
  }
  TempDir folder;
  Engine engine;

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) engine.step(1.0f / 60);
  }
  StateMachine* machine(const char* path = "O", const char* name = "") {
    return Runtime::findMachine(engine.findPath(path), name);
  }
  /// Texts of the machine's log lines, "level: text".
  std::vector<std::string> logLines(const char* path = "O") {
    std::vector<std::string> out;
    for (const auto& e : machine(path)->logEntries())
      out.push_back(std::string(levelName(e.level)) + ": " + e.text);
    return out;
  }
  bool logged(std::string_view text, const char* path = "O") {
    for (const auto& e : machine(path)->logEntries())
      if (e.text == text) return true;
    return false;
  }
};

}  // namespace swkit::test
