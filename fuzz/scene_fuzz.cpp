// Any bytes as a scene file: a load error or a scene that runs a few frames, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "catalog/builtin_catalog.hpp"
#include "platform/fsm/scene_loader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  const swkit::Catalog& catalog = swkit::builtinCatalog();
  swkit::Engine engine(&catalog);
  engine.paths.saveDir = "/nonexistent/fuzz-save";
  engine.paths.cacheDir = "/nonexistent/fuzz-cache";
  engine.paths.resourcesDir = "/nonexistent/fuzz-resources";
  try {
    swkit::loadScene(engine, catalog, swkit::parseJson(text, "fuzz.json"), "fuzz.json");
  } catch (const swkit::LoadError&) {
    return 0;
  }
  for (int i = 0; i < 5; ++i) engine.step(1.0f / 60);
  return 0;
}
