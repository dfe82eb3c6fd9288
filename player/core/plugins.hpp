#pragma once
// Loading plugins (platform/fsm/plugin.hpp) into the program's catalog: swplay run|test|check|actions|view
// --plugin LIB.so. A plugin is loaded whole or not at all: one built against another swkit, one
// without the entry point, or one whose registration fails leaves the catalog as it was.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace swkit {

class Catalog;

/// Why a plugin was refused; the message names the file.
class PluginError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// The plugins a program loaded. They stay loaded while this object lives: declare it before the
/// catalog they registered into, so that the catalog (whose type declarations hold plugin code)
/// goes first.
class PluginSet {
public:
  PluginSet() = default;
  ~PluginSet();
  PluginSet(const PluginSet&) = delete;
  PluginSet& operator=(const PluginSet&) = delete;

  /// Loads the library at `path` and registers its types into `catalog`; throws PluginError and
  /// changes nothing when the plugin is refused. Returns the plugin's name.
  std::string load(const std::filesystem::path& path, Catalog& catalog);
  size_t size() const { return handles_.size(); }

private:
  std::vector<void*> handles_;
};

/// Adds `--plugin LIB.so` (repeatable) to a subcommand. The plugins load once the subcommand's
/// options are read, before it runs; a refused plugin prints "error: ..." and ends swplay with 1.
void addPluginOption(CLI::App& cmd, PluginSet& plugins, Catalog& catalog);

}  // namespace swkit
