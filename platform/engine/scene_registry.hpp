#pragma once
// Scene loading by name. The scenes of an app are scene files in one folder, each named after its
// scene ("Demo - Big Scene - Loaded by Script.json"). Asking for a scene by name queues the load;
// at the end of the frame the current scene is replaced: every object is destroyed, then the
// named scene is loaded.
//
// The folder is the setting SWKIT_SCENE_FOLDER when it is set, else the folder "scenes" beside
// the scene file that was loaded first (paths.sceneDir/scenes).
//
// The engine does not know the scene-file format: the scene loader installs `loader` when it
// loads the first scene, with its catalog.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/engine.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

class SceneRegistry final : public EngineService {
public:
  using EngineService::EngineService;
  static SceneRegistry& of(Engine& e) { return e.service<SceneRegistry>(); }

  /// Loads a parsed scene document into the (emptied) engine; throws LoadError on a bad scene.
  using Loader = std::function<void(Engine&, Json& doc, const std::string& fileName)>;
  Loader loader;

  /// The folder of the scene files.
  std::filesystem::path folder() const;
  /// The file of a scene name, or nothing when the name cannot name a file in the folder
  /// (empty, a path separator, "." or "..", a control character).
  std::optional<std::filesystem::path> fileOf(std::string_view name) const;

  /// Queues the scene for the end of this frame. A later request in the same frame wins.
  /// False (with an error in the engine log) when the name is not a scene file name.
  bool loadScene(std::string_view name);
  /// The name queued for the end of this frame (empty when none).
  const std::string& pending() const { return pending_; }
  /// The name of the scene last loaded by name (empty while the first scene runs).
  const std::string& currentScene() const { return current_; }

  void endFrame() override;

private:
  void replaceScene(const std::string& name);
  std::string pending_;
  std::string current_;
};

}  // namespace swkit
