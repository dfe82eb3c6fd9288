#include "tools/kb2_server/server_options.hpp"

#include "tools/kb2_server/kb2_store.hpp"

#include <CLI/CLI.hpp>
#include <cstdlib>

namespace swkit::kb2 {

std::optional<std::string> processEnv(const char* name) {
  if (const char* value = std::getenv(name)) {
    return std::string(value);
  }
  return std::nullopt;
}

std::filesystem::path defaultDatabase(const EnvLookup& env) {
  // A relative XDG_DATA_HOME is ignored, as the base-directory rules say.
  if (std::optional<std::string> data = env("XDG_DATA_HOME");
      data && std::filesystem::path(*data).is_absolute())
    return std::filesystem::path(*data) / "swkit" / "kb2.sqlite";
  if (std::optional<std::string> home = env("HOME"); home && std::filesystem::path(*home).is_absolute())
    return std::filesystem::path(*home) / ".local" / "share" / "swkit" / "kb2.sqlite";
  return "kb2.sqlite";
}

ParseOutcome parseServerOptions(const std::vector<std::string>& args, const EnvLookup& env) {
  ServerOptions options;
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::string database = defaultDatabase(env).string();

  CLI::App app("kb2-server: reference endpoint of the web transfers (form posts to /KB2.php)", "kb2-server");
  app.add_option("--host", options.config.host, "Address to listen on")->capture_default_str();
  app.add_option("--port", options.port, "Port to listen on; 0 picks a free port")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_option("--db", database,
                 "SQLite database file holding the stored blocks, or a PostgreSQL database shared "
                 "by several servers: a URI (postgresql://USER@HOST:PORT/DBNAME) or a libpq "
                 "keyword/value string, its password in $PGPASSWORD or a .pgpass file")
      ->capture_default_str();
  app.add_option("--user", user,
                 std::string("User name clients must send (else $") + kUserEnv + ", else \"" +
                     std::string(kDefaultUserName) + "\")");
  app.add_option("--password", password,
                 std::string("Password whose MD5 clients must send (else $") + kPasswordEnv +
                     ", else the built-in default); prefer the environment variable, the command "
                     "line is visible to other users");
  app.add_option("--threads", options.config.threads, "Worker threads")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  app.add_option("--max-body", options.config.maxBodyBytes, "Largest request body in bytes")
      ->capture_default_str();
  app.add_flag("--verbose", options.config.logRequests,
               "Log one line per request to stderr (never the password or its digest)");

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return ParseOutcome{std::nullopt, 0, app.help()};
  } catch (const CLI::ParseError& error) {
    return ParseOutcome{std::nullopt, 2, std::string(error.what()) + "\nRun with --help for the options.\n"};
  }

  if (!user) {
    user = env(kUserEnv);
  }
  if (!password) {
    password = env(kPasswordEnv);
  }
  options.config.userName = user.value_or(std::string(kDefaultUserName));
  options.defaultPassword = !password.has_value();
  options.config.password = password.value_or(std::string(kDefaultPassword));
  if (isPostgresConnection(database)) {
    // The command line is visible to every user of the machine, and the connection text is
    // named in messages: the password stays with libpq's own sources.
    if (connectionHasPassword(database)) {
      return ParseOutcome{std::nullopt, 2,
                          "--db must not carry the PostgreSQL password: put it in PGPASSWORD or "
                          "a .pgpass file\n"};
    }
    if (!connectionParses(database)) {
      return ParseOutcome{std::nullopt, 2,
                          "--db is neither a PostgreSQL URI (postgresql://USER@HOST:PORT/DBNAME) "
                          "nor a valid libpq keyword/value string\n"};
    }
    options.config.postgresConnection = database;
  } else {
    options.config.database = database;
  }
  return ParseOutcome{std::move(options), 0, {}};
}

}  // namespace swkit::kb2
