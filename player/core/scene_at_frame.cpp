/*
 * Loads a scene into an engine held by the object and steps that engine forward to a requested
 * frame. load() sets the engine up and takes the step length and default frame from the scene.
 * runTo() advances with that step, so load() has to come first.
 */
#include "player/core/scene_at_frame.hpp"

#include <ostream>

#include "platform/fsm/catalog.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "player/core/player.hpp"
#include "player/core/run_loop.hpp"

namespace swkit {

void SceneRoots::addOptions(CLI::App& cmd) {
  cmd.add_option("--save-dir", saveDir, "Save folder (default ./save)")->type_name("D");
  cmd.add_option("--resources-dir", resourcesDir,
                 "Read-only resource folder, mesh files included (default ./resources)")
      ->type_name("D");
  cmd.add_option("--cache-dir", cacheDir, "Download cache folder (default ./cache)")->type_name("D");
}

SceneAtFrame::SceneAtFrame(const Catalog& catalog, std::ostream& err)
    : catalog_(catalog), err_(err), engine_(&catalog) {}

void SceneAtFrame::load(const std::filesystem::path& scene, const SceneRoots& roots) {
  RunOptions opt;
  opt.scene = scene;
  // An empty root keeps the default that RunOptions already holds.
  if (!roots.saveDir.empty()) opt.saveDir = roots.saveDir;
  if (!roots.resourcesDir.empty()) opt.resourcesDir = roots.resourcesDir;
  if (!roots.cacheDir.empty()) opt.cacheDir = roots.cacheDir;
  configureEngine(engine_, opt);
  // Attached before loadSceneFile so that warnings logged during loading are written too.
  engine_.log.listen([this](const LogEntry& e) {
    if (e.level == LogLevel::Warning || e.level == LogLevel::Error) err_ << formatLogLine(e) << '\n';
  });
  SceneRunSettings run = loadSceneFile(engine_, catalog_, scene);
  // A dt of zero or less keeps the current step, initially 1/60.
  if (run.dt > 0) dt_ = run.dt;
  defaultFrame_ = run.frames > 0 ? run.frames : 0;
}

void SceneAtFrame::runTo(int frame) {
  // Frames only go forward: at frame 30, runTo(10) returns at once.
  if (engine_.frame() >= frame) return;
  RunBounds b;
  b.lastFrame = frame;
  runFrames(engine_, dt_, b, nullptr);
}

bool parentFolderExists(const std::filesystem::path& file) {
  // With an error code, a failed lookup yields false instead of throwing.
  std::error_code ec;
  std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  return std::filesystem::is_directory(folder, ec);
}

}  // namespace swkit
