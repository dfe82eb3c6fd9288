// swplay: runs swkit scene files headless and lists the catalog.
#include <CLI/CLI.hpp>

#include "catalog/builtin_catalog.hpp"
#include "player/core/player.hpp"

int main(int argc, char** argv) {
  CLI::App app{"swplay: run swkit scenes headless"};
  app.require_subcommand(1);
  int exitCode = 0;
  const swkit::Catalog& catalog = swkit::builtinCatalog();
  swkit::addRunCommand(app, catalog, exitCode);
  swkit::addActionsCommand(app, catalog, exitCode);
  swkit::addTestCommand(app, catalog, exitCode);
  swkit::addCheckCommand(app, catalog, exitCode);
  swkit::addStrictOption(*app.get_subcommand("run"), catalog);
  swkit::addPackCommand(app, catalog, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code();  // a subcommand stopped before running (run --strict found errors)
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  return exitCode;
}
