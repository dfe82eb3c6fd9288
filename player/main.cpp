// swplay: runs swkit scene files headless and lists the catalog.
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "catalog/builtin_catalog.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/version.hpp"
#include "player/core/graph.hpp"
#include "player/core/player.hpp"
#include "player/core/plugins.hpp"
#include "player/live_page/live_page.hpp"

int main(int argc, char** argv) {
  // `swplay inspect SCENE ...` is `swplay run SCENE ... --inspect`, with every option of run.
  std::vector<char*> args(argv, argv + argc);
  std::string run = "run", inspect = "--inspect";
  if (argc > 1 && std::strcmp(argv[1], "inspect") == 0) {
    args[1] = run.data();
    args.push_back(inspect.data());
  }
  CLI::App app{"swplay: run swkit scenes headless"};
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("swplay ") + swkit::kVersion,
                       "Print the swkit version and exit");
  int exitCode = 0;
  // Plugins first: the catalog holds their code and goes before they are closed.
  swkit::PluginSet plugins;
  swkit::Catalog catalog;
  swkit::registerBuiltinFamilies(catalog);
  swkit::addRunCommand(app, catalog, exitCode);
  swkit::addActionsCommand(app, catalog, exitCode);
  swkit::addTestCommand(app, catalog, exitCode);
  swkit::addCheckCommand(app, catalog, exitCode);
  swkit::addStrictOption(*app.get_subcommand("run"), catalog);
  swkit::addPackCommand(app, catalog, exitCode);
  swkit::addRenderCommand(app, catalog, exitCode);
  swkit::addExportCommand(app, catalog, exitCode);
  swkit::addGraphCommand(app, catalog, exitCode);
  swkit::addViewCommand(app, catalog, exitCode);
  app.add_subcommand("inspect", "Run a scene with the inspector page: the same as run SCENE --inspect");
  for (const char* name : {"run", "test", "check", "actions", "view"})
    swkit::addPluginOption(*app.get_subcommand(name), plugins, catalog);
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code();  // a subcommand stopped before running (run --strict found errors, a plugin was
                               // refused)
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  return exitCode;
}
