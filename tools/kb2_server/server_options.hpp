#pragma once

#include "tools/kb2_server/kb2_server.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swkit::kb2 {

// Built-in defaults of the login settings, the same as the client's settings; a deployment
// sets its own through --user/--password or the environment.
inline constexpr std::string_view kDefaultUserName = "KB2";
inline constexpr std::string_view kDefaultPassword = "Tk3rVm8xQa2Lp7J";
// Environment variables read when the options are not given.
inline constexpr const char* kUserEnv = "SWKIT_WEB_USER";
inline constexpr const char* kPasswordEnv = "SWKIT_WEB_PASSWORD";
// Port listened on when --port is not given.
inline constexpr int kDefaultPort = 8787;

// The command line of kb2-server, parsed.
struct ServerOptions {
  // Settings for the server.
  Kb2ServerConfig config;
  // Port to listen on; 0 picks a free one.
  int port = kDefaultPort;
  // True when the password is the built-in default (worth a warning).
  bool defaultPassword = false;
};

// Looks an environment variable up; none when unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The environment of the process.
std::optional<std::string> processEnv(const char* name);

// The SQLite database when --db names none: kb2.sqlite in the user's data folder
// ($XDG_DATA_HOME/swkit, else ~/.local/share/swkit), as swplay keeps its saves, so a server started
// in a checkout leaves nothing there; without either, kb2.sqlite in the working folder.
std::filesystem::path defaultDatabase(const EnvLookup& env);

// What parsing the command line gave: options to run with, or an exit (for --help or a usage
// error) with its status and the text to print.
struct ParseOutcome {
  // The options, when the server is to run.
  std::optional<ServerOptions> options;
  // Exit status when it is not to run.
  int exitCode = 0;
  // Help or error text to print when it is not to run (stdout for status 0, else stderr).
  std::string message;
};

// Parses the arguments (without the program name). User name and password come from --user and
// --password, else from SWKIT_WEB_USER and SWKIT_WEB_PASSWORD, else the built-in defaults.
ParseOutcome parseServerOptions(const std::vector<std::string>& args, const EnvLookup& env);

}  // namespace swkit::kb2
