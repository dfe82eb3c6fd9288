#include "ui_bridge/load_big_scene_click.hpp"

#include "platform/engine/engine.hpp"
#include "platform/engine/scene_registry.hpp"

namespace swkit {

void LoadBigSceneClick::onClick() {
  // Notifications reach disabled components too; a disabled loader stays quiet.
  if (!enabled()) return;
  SceneRegistry::of(engine()).loadScene(kSceneName);
}

void LoadBigSceneClick::describe(Describe<LoadBigSceneClick>& d) {
  d.category("Samples").description("Loads the scene \"Demo - Big Scene - Loaded by Script\" when clicked.");
}

}  // namespace swkit
