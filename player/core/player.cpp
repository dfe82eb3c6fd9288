#include "player/core/player.hpp"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fmt/format.h>

#include "platform/engine/prefs.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_dump.hpp"
#include "platform/fsm/scene_loader.hpp"

extern char** environ;

namespace swkit {

void configureEngine(Engine& engine, const RunOptions& opt) {
  if (opt.saveDir) engine.paths.saveDir = *opt.saveDir;
  if (opt.resourcesDir) engine.paths.resourcesDir = *opt.resourcesDir;
  if (opt.cacheDir) engine.paths.cacheDir = *opt.cacheDir;
  if (!opt.settingsFile.empty()) {
    std::ifstream in(opt.settingsFile);
    if (!in) throw LoadError(opt.settingsFile.string(), "", "cannot open the settings file");
    std::stringstream ss;
    ss << in.rdbuf();
    Json j = parseJson(ss.str(), opt.settingsFile.string());
    if (!j.is_object()) throw LoadError(opt.settingsFile.string(), "", "expected a JSON object of settings");
    for (auto& [k, v] : j.items()) {
      if (!v.is_string()) throw LoadError(opt.settingsFile.string(), "/" + k, "expected a string");
      engine.settings[k] = v.get<std::string>();
    }
  }
  // The environment wins over the settings file.
  for (char** e = environ; e && *e; ++e) {
    std::string_view kv(*e);
    if (!kv.starts_with("SWKIT_")) continue;
    auto eq = kv.find('=');
    if (eq == std::string_view::npos) continue;
    engine.settings[std::string(kv.substr(0, eq))] = std::string(kv.substr(eq + 1));
  }
}

std::string formatLogLine(const LogEntry& e) {
  return fmt::format("[frame {}] {} {}: {}", e.frame, levelName(e.level), e.source, e.text);
}

int runScene(const Catalog& catalog, const RunOptions& opt, std::ostream& out, std::ostream& err) {
  Engine engine(&catalog);
  std::ofstream trace;
  try {
    configureEngine(engine, opt);
    if (!opt.trace.empty()) {
      trace.open(opt.trace, std::ios::trunc);
      if (!trace) throw LoadError(opt.trace.string(), "", "cannot write the trace file");
      Runtime::of(engine).tracer = [&trace](const Json& j) { trace << j.dump() << '\n'; };
    }
    engine.log.listen([&](const LogEntry& e) {
      if (!opt.quiet) out << formatLogLine(e) << '\n';
      if (trace.is_open())
        trace << Json{{"frame", e.frame}, {"type", "log"}, {"level", levelName(e.level)}, {"source", e.source},
                      {"text", e.text}}.dump()
              << '\n';
    });
    SceneRunSettings run = loadSceneFile(engine, catalog, opt.scene);
    int frames = opt.frames.value_or(run.frames > 0 ? run.frames : 0);
    if (frames <= 0) {
      auto* tl = engine.findService<InputTimeline>();
      frames = std::max(120, tl ? tl->lastFrame() + 30 : 0);
    }
    float dt = opt.dt.value_or(run.dt > 0 ? run.dt : 1.0f / 60.0f);
    for (int i = 0; i < frames; ++i) engine.step(dt);
    // Preferences set during the run go to the database file itself before the player exits.
    if (auto* prefs = engine.findService<Preferences>()) prefs->flush();
    if (!opt.dump.empty()) {
      std::ofstream d(opt.dump, std::ios::trunc);
      if (!d) throw LoadError(opt.dump.string(), "", "cannot write the dump file");
      d << dumpScene(engine).dump(2) << '\n';
    }
  } catch (const LoadError& e) {
    err << "error: " << e.what() << '\n';
    return 1;
  }
  out.flush();
  return 0;
}

void addRunCommand(CLI::App& app, const Catalog& catalog, int& exitCode) {
  auto* cmd = app.add_subcommand("run", "Load a scene file and run it frame by frame");
  auto opt = std::make_shared<RunOptions>();
  auto frames = std::make_shared<int>(0);
  auto dt = std::make_shared<float>(0);
  auto save = std::make_shared<std::string>();
  auto res = std::make_shared<std::string>();
  auto cache = std::make_shared<std::string>();
  auto trace = std::make_shared<std::string>();
  auto dump = std::make_shared<std::string>();
  auto settings = std::make_shared<std::string>();
  auto quiet = std::make_shared<bool>(false);
  auto scene = std::make_shared<std::string>();
  cmd->add_option("scene", *scene, "Scene file (JSON)")->required();
  auto* fo = cmd->add_option("--frames", *frames, "Frames to run (default: the scene's, else past its input timeline)")
                 ->check(CLI::PositiveNumber);
  auto* dto = cmd->add_option("--dt", *dt, "Seconds per frame (default 1/60)")->check(CLI::PositiveNumber);
  cmd->add_option("--trace", *trace, "Write events, state changes and log lines as JSON lines");
  cmd->add_option("--dump", *dump, "Write the final state of objects, components and machines as JSON");
  auto* so = cmd->add_option("--save-dir", *save, "Save folder (default ./save)");
  auto* ro = cmd->add_option("--resources-dir", *res, "Read-only resource folder (default ./resources)");
  auto* co = cmd->add_option("--cache-dir", *cache, "Download cache folder (default ./cache)");
  cmd->add_option("--settings", *settings, "JSON file of settings (SWKIT_* environment variables override it)");
  cmd->add_flag("--quiet,-q", *quiet, "Do not print log lines");
  cmd->callback([=, &catalog, &exitCode] {
    RunOptions o;
    o.scene = *scene;
    if (*fo) o.frames = *frames;
    if (*dto) o.dt = *dt;
    o.trace = *trace;
    o.dump = *dump;
    if (*so) o.saveDir = *save;
    if (*ro) o.resourcesDir = *res;
    if (*co) o.cacheDir = *cache;
    o.settingsFile = *settings;
    o.quiet = *quiet;
    exitCode = runScene(catalog, o, std::cout, std::cerr);
  });
}

}  // namespace swkit
