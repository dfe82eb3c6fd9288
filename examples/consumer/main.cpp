// A program of its own that uses swkit: a catalog of the built-in families plus Spin, one scene
// that uses both, run frame by frame through the engine.
//   consumer [SCENE] [FRAMES]
#include <cstdio>
#include <string>

#include <swkit/swkit.hpp>
#include "platform/deformer/plico_bend.hpp"

#include "spin.hpp"

int main(int argc, char** argv) {
  const std::string scene = argc > 1 ? argv[1] : "spin.json";
  const int frames = argc > 2 ? std::stoi(argv[2]) : 120;

  swkit::Catalog catalog;
  swkit::registerBuiltinFamilies(catalog);
  catalog.addAction<game::Spin>();

  swkit::Engine engine(&catalog);
  engine.log.listen([](const swkit::LogEntry& e) {
    std::printf("[frame %d] %s: %s\n", e.frame, e.source.c_str(), e.text.c_str());
  });
  try {
    swkit::loadSceneFile(engine, catalog, scene);
  } catch (const swkit::LoadError& e) {
    std::fprintf(stderr, "error: %s\n", e.what());
    return 1;
  }
  for (int i = 0; i < frames; ++i) engine.step(1.0f / 60.0f);

  swkit::SceneObject* top = engine.find("Top");
  if (!top) return 1;
  auto* machine = top->component<swkit::StateMachine>();
  auto* bend = top->component<swkit::PlicoBend>();
  std::printf("state %s, bend %.1f, turned %.1f\n", machine->activeStateName().c_str(), bend->angle,
              machine->variables.find("turned")->get<float>());
  return 0;
}
