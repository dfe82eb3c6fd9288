#pragma once
// A scene loaded as `swplay run` loads it and run on to the frames a picture or a mesh export
// asks for. The scene's warnings and errors go to the error stream, as "[frame N] ..." lines.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "platform/engine/engine.hpp"

namespace swkit {

class Catalog;

/// The roots a command that loads a scene takes (--save-dir, --resources-dir, --cache-dir).
struct SceneRoots {
  std::string saveDir, resourcesDir, cacheDir;
  /// Adds the three options to the command.
  void addOptions(CLI::App& cmd);
};

class SceneAtFrame {
public:
  SceneAtFrame(const Catalog& catalog, std::ostream& err);
  /// Loads the scene; throws LoadError.
  void load(const std::filesystem::path& scene, const SceneRoots& roots);
  /// Runs frames until the engine stands at `frame` (frame 0: as loaded). A frame already passed
  /// stays as it is.
  void runTo(int frame);
  /// The frame the scene's own run ends at (its "run" frames), else 0.
  int defaultFrame() const { return defaultFrame_; }
  Engine& engine() { return engine_; }

private:
  const Catalog& catalog_;
  std::ostream& err_;
  Engine engine_;
  float dt_ = 1.0f / 60.0f;
  int defaultFrame_ = 0;
};

/// Whether the folder a file is to be written in exists ("." for a bare name).
bool parentFolderExists(const std::filesystem::path& file);

}  // namespace swkit
