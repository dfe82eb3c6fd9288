// swplay: runs swkit scene files headless and lists the catalog.
#include <iostream>

#include <CLI/CLI.hpp>

#include "catalog/builtin_catalog.hpp"
#include "platform/fsm/catalog.hpp"
#include "player/core/command_line.hpp"
#include "player/core/plugins.hpp"

int main(int argc, char** argv) {
  CLI::App app{"swplay: run swkit scenes headless"};
  int exitCode = 0;
  // Plugins first: the catalog holds their code and goes before they are closed.
  swkit::PluginSet plugins;
  swkit::Catalog catalog;
  swkit::registerBuiltinFamilies(catalog);
  swkit::addSwplayCommands(app, catalog, plugins, exitCode);
  if (argc > 1)
    if (std::string unknown = swkit::unknownSubcommand(app, argv[1]); !unknown.empty()) {
      std::cerr << "swplay: " << unknown << '\n';
      return 2;
    }
  try {
    app.parse(argc, argv);
  } catch (const CLI::RuntimeError& e) {
    return e.get_exit_code();  // a subcommand stopped before running (run --strict found errors, a plugin was
                               // refused)
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }
  return exitCode;
}
