#pragma once
// Running a scene file the way swplay does: load, step frame by frame, print the log, write the
// trace and the dump. Tests use the same code.

#include <filesystem>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/engine/engine.hpp"
#include "player/core/frame_loop.hpp"
#include "player/core/run_loop.hpp"

namespace swkit {

class Catalog;

struct RunOptions {
  std::filesystem::path scene;
  std::optional<int> frames;    ///< frames to run (default: the scene's, else past its timeline)
  std::optional<float> dt;      ///< seconds per frame (default: the scene's, else 1/60)
  std::filesystem::path trace;  ///< JSON-lines trace, when set
  std::filesystem::path dump;   ///< final-state dump, when set
  std::optional<std::filesystem::path> saveDir, resourcesDir, cacheDir;
  std::filesystem::path settingsFile;  ///< JSON object of settings, when set
  bool quiet = false;                  ///< print no log lines and no closing summary
  LiveOptions live;                    ///< real-time pacing, variable trace, live page (runs without --until)
  /// Conditions that end the run (any one); --frames is then an upper bound, unbounded by default.
  std::vector<UntilCondition> until;
  /// Conditions that end the run as failed (any one; exit status 4); checked before `until`.
  std::vector<UntilCondition> failOn;
  double timeout = 60;  ///< with conditions: wall-clock bound in seconds
  bool watch = false;   ///< restart from frame 0 when the scene file changes
  /// Threads for the machines' passes; 0: the machine's cores. The results are those of 1.
  int threads = 0;
};

/// Adds --threads to `run` or `test`.
void addThreadsOption(CLI::App& cmd, int& threads);

/// Exit status of a run whose conditions were not met before the timeout or the frame bound.
inline constexpr int kExitNotMet = 3;
/// Exit status of a run that a --fail-on condition ended.
inline constexpr int kExitFailOn = 4;

/// Prepares an engine the way the player does: roots, settings (file, then SWKIT_* environment).
void configureEngine(Engine& engine, const RunOptions& opt);
/// The settings of a run: the settings file's, then the SWKIT_* environment's over them.
std::map<std::string, std::string, std::less<>> runSettings(const RunOptions& opt);
/// Formats a log line as the player prints it: "[frame 12] warning Source: text".
std::string formatLogLine(const LogEntry& e);
/// Runs a scene; returns the exit status (0 ran or a condition was met, 1 load error, 3 the
/// conditions were not met, 4 a failure condition was met). Log lines and the closing summary
/// ("ran 120 frames; ...") go to `out`, errors to `err`. With `watch`, runs until SIGINT or
/// SIGTERM and returns 0.
int runScene(const Catalog& catalog, const RunOptions& opt, std::ostream& out, std::ostream& err);

/// What `swplay actions --json` prints: every listed type with its parameters, each with its
/// declarations and its default as a scene file writes it.
Json catalogListing(const Catalog& catalog);

/// Subcommands of swplay; each adds itself to the app and sets `exitCode` when it runs.
void addRunCommand(CLI::App& app, const Catalog& catalog, int& exitCode);
void addActionsCommand(CLI::App& app, const Catalog& catalog, int& exitCode);
/// `test SCENARIO...` (player/core/scenario.hpp).
void addTestCommand(CLI::App& app, const Catalog& catalog, int& exitCode);
/// `check SCENE...`, and `--strict` on the run subcommand (player/core/validator.hpp).
void addCheckCommand(CLI::App& app, const Catalog& catalog, int& exitCode);
void addStrictOption(CLI::App& run, const Catalog& catalog);
void addPackCommand(CLI::App& app, const Catalog& catalog, int& exitCode);
/// `render SCENE ... -o FILE.png|DIR/` and `export SCENE ... -o FILE.gltf|.glb|.obj`
/// (player/core/picture_commands.hpp).
void addRenderCommand(CLI::App& app, const Catalog& catalog, int& exitCode);
void addExportCommand(CLI::App& app, const Catalog& catalog, int& exitCode);
/// Builds a content pack from a source file (swplay pack); returns the exit status (0 written, 1 error).
int buildPack(const Catalog& catalog, const std::filesystem::path& source,
              const std::filesystem::path& output, std::ostream& out, std::ostream& err);

}  // namespace swkit
