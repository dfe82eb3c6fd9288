#pragma once
// swplay's command line: every subcommand on one CLI11 app, the synopsis that README.md shows
// (written from the same option list, so the two cannot drift apart), and the message for a
// word that is not a subcommand.

#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace swkit {

class Catalog;
class PluginSet;

/// Subcommands that load a scene or a pack source, and so take --plugin.
inline constexpr std::string_view kPluginSubcommands[] = {
    "run", "inspect", "edit", "view", "test", "check", "graph", "actions", "pack", "render", "export"};

/// Adds every subcommand of swplay to `app`; the one that runs sets `exitCode`. `plugins` holds
/// what --plugin loads into `catalog` (declare it before the catalog: see PluginSet).
void addSwplayCommands(CLI::App& app, Catalog& catalog, PluginSet& plugins, int& exitCode);

/// The synopsis of every subcommand: "swplay run SCENE [--frames N] ...", wrapped at 100
/// columns, then one line per option that excludes others.
std::string synopsis(const CLI::App& app);

/// For a first argument that is not a subcommand (nor an option), the error to print:
/// 'unknown subcommand "runn"; did you mean "run"?' and the list of subcommands. Empty when
/// `word` is a subcommand or an option.
std::string unknownSubcommand(const CLI::App& app, std::string_view word);

}  // namespace swkit
