/*
 * Turns the command line and environment of kb2-server into either settings to run with or an exit
 * status and a text to print. The option library writes straight into a ServerOptions and a few
 * locals. Once parsing has succeeded, the locals are converted, the login falls back to the
 * environment and then to the built-in values, and the database text is sorted into PostgreSQL or
 * SQLite. The parser reads variables through the EnvLookup it is handed, so a caller can supply
 * another environment than the process's own.
 */
#include "tools/kb2_server/server_options.hpp"

#include "tools/kb2_server/kb2_store.hpp"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdlib>

namespace swkit::kb2 {
namespace {

// Rounds to the nearest millisecond instead of cutting off: 1.2346 s gives 1235 ms, where a plain
// cast would give 1234. The smallest timeout the options accept, 0.05 s, gives 50 ms, so the
// result never becomes zero.
std::chrono::milliseconds millisecondsOf(double seconds) {
  return std::chrono::milliseconds(static_cast<long long>(std::llround(seconds * 1000.0)));
}

}  // namespace

std::optional<std::string> processEnv(const char* name) {
  if (const char* value = std::getenv(name)) {
    // Copied at once, because a later change to the environment may invalidate getenv's pointer. A
    // variable set to nothing comes back as an empty string, not as none.
    return std::string(value);
  }
  return std::nullopt;
}

std::filesystem::path defaultDatabase(const EnvLookup& env) {
  // A relative XDG_DATA_HOME is ignored, as the base-directory rules say.
  if (std::optional<std::string> data = env("XDG_DATA_HOME");
      data && std::filesystem::path(*data).is_absolute())
    return std::filesystem::path(*data) / "swkit" / "kb2.sqlite";
  // An empty or relative HOME falls through to the working folder. main() calls this function
  // again and compares the result with the chosen database to decide whether to create the folder,
  // so equal environments must give equal paths.
  if (std::optional<std::string> home = env("HOME"); home && std::filesystem::path(*home).is_absolute())
    return std::filesystem::path(*home) / ".local" / "share" / "swkit" / "kb2.sqlite";
  return "kb2.sqlite";
}

ParseOutcome parseServerOptions(const std::vector<std::string>& args, const EnvLookup& env) {
  ServerOptions options;
  // These stay empty when their option is absent, which is how the fallbacks after parsing tell
  // "not given" from a given value.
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
  // A reference into options, so parsing fills the limits in place. The two timeouts go through
  // local doubles, since users give seconds and the settings hold milliseconds: 5000 ms is offered
  // as 5.
  HttpLimits& limits = options.config.limits;
  double requestTimeout = static_cast<double>(limits.requestTimeout.count()) / 1000.0;
  double databaseTimeout = static_cast<double>(options.config.databaseTimeout.count()) / 1000.0;
  app.add_option("--threads", options.config.threads,
                 "Worker threads answering from the database (on PostgreSQL also the connection pool)")
      ->check(CLI::Range(1, 1024))
      ->capture_default_str();
  app.add_option("--max-body", limits.maxBodyBytes, "Largest request body in bytes (413 past it)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 40))
      ->capture_default_str();
  app.add_option("--max-body-memory", limits.maxBodyMemory,
                 "Request bodies held at once over all connections, in bytes (503 past it)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 44))
      ->capture_default_str();
  app.add_option("--max-header-bytes", limits.maxHeaderBytes,
                 "Request line and headers in bytes (431 past it)")
      ->check(CLI::Range(std::size_t{256}, std::size_t{1} << 20))
      ->capture_default_str();
  app.add_option("--max-headers", limits.maxHeaderLines, "Header lines of a request (431 past it)")
      ->check(CLI::Range(std::size_t{1}, std::size_t{10000}))
      ->capture_default_str();
  app.add_option("--request-timeout", requestTimeout,
                 "Seconds from connecting to having sent the whole request (408 past it)")
      ->check(CLI::Range(0.05, 3600.0))
      ->capture_default_str();
  app.add_option("--max-connections", limits.maxConnections, "Connections open at once (503 past it)")
      ->check(CLI::Range(1u, 1000000u))
      ->capture_default_str();
  app.add_option("--max-connections-per-address", limits.maxConnectionsPerAddress,
                 "Connections open at once from one client address (503 past it)")
      ->check(CLI::Range(1u, 1000000u))
      ->capture_default_str();
  app.add_option("--db-timeout", databaseTimeout,
                 "Seconds a request may spend on the database, connecting included (\"01\" past it)")
      ->check(CLI::Range(0.05, 3600.0))
      ->capture_default_str();
  app.add_flag("--verbose", options.config.logRequests,
               "Log one line per request to stderr (never the password or its digest)");

  // CLI11's vector overload takes arguments from the back, so it needs them in reverse order.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp is itself a ParseError, so it must be caught first; otherwise --help would end
    // with status 2 as a usage error.
    return ParseOutcome{std::nullopt, 0, app.help()};
  } catch (const CLI::ParseError& error) {
    return ParseOutcome{std::nullopt, 2, std::string(error.what()) + "\nRun with --help for the options.\n"};
  }

  limits.requestTimeout = millisecondsOf(requestTimeout);
  options.config.databaseTimeout = millisecondsOf(databaseTimeout);

  if (!user) {
    user = env(kUserEnv);
  }
  if (!password) {
    password = env(kPasswordEnv);
  }
  options.config.userName = user.value_or(std::string(kDefaultUserName));
  // Checked after the fallback, so a name from the environment meets the same limit as one from
  // --user.
  if (const auto problem = nameProblem("user name", options.config.userName, kMaxUserNameBytes)) {
    return ParseOutcome{std::nullopt, 2, "--user: " + *problem + "\n"};
  }
  // Records where the password came from, not what it is: giving the default text explicitly
  // leaves this false.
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
    // Has to stay beside the password test, which answers false for text libpq cannot parse.
    if (!connectionParses(database)) {
      return ParseOutcome{std::nullopt, 2,
                          "--db is neither a PostgreSQL URI (postgresql://USER@HOST:PORT/DBNAME) "
                          "nor a valid libpq keyword/value string\n"};
    }
    // A non-empty postgresConnection also tells main() to leave the SQLite folder alone.
    options.config.postgresConnection = database;
  } else {
    options.config.database = database;
  }
  return ParseOutcome{std::move(options), 0, {}};
}

}  // namespace swkit::kb2
