#pragma once
// swplay render and swplay export: pictures and mesh files of a scene at chosen frames, both
// drawn from the scene's draw list (platform/render). Exit status: 0 written, 1 the scene did not
// load or nothing could be drawn, 2 a usage error (checked before the scene is loaded, so nothing
// is written then).

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "player/core/scene_at_frame.hpp"

namespace swkit {

class Catalog;

/// What both commands are given: a scene, the frame to run it to, where the result goes.
struct SceneFrameArgs {
  std::filesystem::path scene;
  std::string output;        ///< the file (or, for pictures, the folder) written
  std::optional<int> frame;  ///< --frame N (default: the scene's last frame, else 0)
  SceneRoots roots;
};

struct RenderArgs : SceneFrameArgs {
  std::string frames;  ///< --frames A:B[:STEP], inclusive
  std::string camera;  ///< --camera NAME: the object (name or path) whose camera looks
  std::string size;    ///< --size WxH (default: the scene's screen)
};

/// `output` is FILE.gltf, FILE.glb or FILE.obj.
struct ExportArgs : SceneFrameArgs {};

/// The words of a command built on SceneFrameArgs: its name and line of help, and the help of its
/// --frame and -o options.
struct SceneFrameCommand {
  const char* name;
  const char* description;
  const char* frameHelp;
  const char* outputHelp;
  const char* outputType;
};

/// Adds the command with the scene, --frame, -o and the three folders; `own` adds the command's
/// own options (listed after --frame) bound to the same `args`. When the command is given, `args`
/// holds what was given and `run` is called.
void addSceneFrameCommand(CLI::App& app, const SceneFrameCommand& words, SceneFrameArgs& args,
                          const std::function<void(CLI::App&)>& own, std::function<void()> run);

/// Loads `args.scene` into `scene`; false, with the load error written to `err`, when it does not.
bool loadSceneOrReport(SceneAtFrame& scene, const SceneFrameArgs& args, std::ostream& err);

/// Writes "error: WHY" and gives the exit status of a usage error (2).
int usageError(std::ostream& err, const std::string& why);

int renderPictures(const Catalog& catalog, const RenderArgs& args, std::ostream& out, std::ostream& err);
int exportMeshFile(const Catalog& catalog, const ExportArgs& args, std::ostream& out, std::ostream& err);

/// --size text "WxH": each side 1..16384; false with `why` set otherwise.
bool parsePictureSize(const std::string& text, int& width, int& height, std::string& why);
/// --frames text "A:B" or "A:B:STEP": 0 <= A <= B, STEP >= 1; false with `why` set otherwise.
bool parseFrameRange(const std::string& text, int& first, int& last, int& step, std::string& why);

}  // namespace swkit
