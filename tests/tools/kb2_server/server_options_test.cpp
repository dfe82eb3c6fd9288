/*
 * Checks how the command line and environment become server settings, then runs the built program
 * once to see the same rules hold in a live process. The parser takes its environment as a
 * function, so its tests pass in made-up variables. A refused command line shows as an outcome
 * without options, with exit code 2. The last test starts the server, sends it forms over HTTP,
 * stops it and only then searches what it printed.
 */
#include "tools/kb2_server/server_options.hpp"
#include "tools/kb2_server/kb2_store.hpp"

#include "platform/engine/codec/md5.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <filesystem>
#include <map>
#include "tests/support/temp_dir.hpp"
#include "tests/tools/kb2_server/kb2_process.hpp"

namespace swkit::kb2 {
namespace {

// The lambda owns the map, so the lookup stays valid after this function returns. An unset name
// gives nullopt, which keeps it distinct from a variable set to an empty string.
EnvLookup fakeEnv(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    const auto it = values.find(name);
    if (it == values.end()) {
      return std::nullopt;
    }
    return it->second;
  };
}

// Each parse starts afresh, so the three blocks show the layers in turn: built-in defaults,
// environment over defaults, options over environment.
TEST(ServerOptions, DefaultsEnvironmentAndOptions) {
  ParseOutcome parsed = parseServerOptions({}, fakeEnv({}));
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->config.host, "127.0.0.1");
  EXPECT_EQ(parsed.options->port, kDefaultPort);
  EXPECT_EQ(parsed.options->config.database, "kb2.sqlite");
  EXPECT_EQ(parsed.options->config.userName, "KB2");
  EXPECT_EQ(parsed.options->config.password, "Tk3rVm8xQa2Lp7J");
  EXPECT_TRUE(parsed.options->defaultPassword);

  // A password from the environment also turns defaultPassword off.
  parsed =
      parseServerOptions({}, fakeEnv({{"SWKIT_WEB_USER", "envuser"}, {"SWKIT_WEB_PASSWORD", "envpass"}}));
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->config.userName, "envuser");
  EXPECT_EQ(parsed.options->config.password, "envpass");
  EXPECT_FALSE(parsed.options->defaultPassword);

  // The environment is the same as in the block above, so reading "opt" rather than "envuser"
  // proves that options win. Port 0 must be accepted as a value and not replaced by the default.
  parsed = parseServerOptions({"--port", "0", "--db", "/tmp/x.sqlite", "--user", "opt", "--password",
                               "optpass", "--host", "0.0.0.0", "--verbose"},
                              fakeEnv({{"SWKIT_WEB_USER", "envuser"}, {"SWKIT_WEB_PASSWORD", "envpass"}}));
  ASSERT_TRUE(parsed.options);
  EXPECT_EQ(parsed.options->port, 0);
  EXPECT_EQ(parsed.options->config.database, "/tmp/x.sqlite");
  EXPECT_EQ(parsed.options->config.userName, "opt");
  EXPECT_EQ(parsed.options->config.password, "optpass");
  EXPECT_EQ(parsed.options->config.host, "0.0.0.0");
  EXPECT_TRUE(parsed.options->config.logRequests);
}

TEST(ServerOptions, TheDefaultDatabaseIsInTheUsersDataFolder) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* database;
  };
  // An absolute XDG_DATA_HOME wins over HOME. A relative one is passed over, as the XDG rules ask,
  // and HOME is used. With neither set, the bare file name is left, which is relative to the
  // working directory.
  for (const Case& c :
       {Case{{{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}}, "/d/swkit/kb2.sqlite"},
        Case{{{"HOME", "/h"}}, "/h/.local/share/swkit/kb2.sqlite"},
        Case{{{"XDG_DATA_HOME", "relative"}, {"HOME", "/h"}}, "/h/.local/share/swkit/kb2.sqlite"},
        Case{{}, "kb2.sqlite"}}) {
    ParseOutcome parsed = parseServerOptions({}, fakeEnv(c.env));
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->config.database, c.database);
  }
}

TEST(ServerOptions, BoundsAndTimeouts) {
  ParseOutcome parsed = parseServerOptions({}, fakeEnv({}));
  ASSERT_TRUE(parsed.options);
  const HttpLimits defaults;
  // 32 shifted left by 20 is 33554432 bytes, or 32 MiB.
  EXPECT_EQ(parsed.options->config.limits.maxBodyBytes, std::size_t{32} << 20);
  EXPECT_EQ(parsed.options->config.limits.requestTimeout, defaults.requestTimeout);
  EXPECT_EQ(parsed.options->config.databaseTimeout, std::chrono::milliseconds(5000));

  // Timeouts are given in seconds, fractions allowed, and kept in milliseconds: 2.5 becomes 2500
  // and 0.25 becomes 250.
  parsed = parseServerOptions({"--max-body", "1000", "--max-body-memory", "5000", "--max-header-bytes",
                               "2048", "--max-headers", "7", "--request-timeout", "2.5", "--max-connections",
                               "50", "--max-connections-per-address", "5", "--db-timeout", "0.25"},
                              fakeEnv({}));
  ASSERT_TRUE(parsed.options) << parsed.message;
  const HttpLimits& limits = parsed.options->config.limits;
  EXPECT_EQ(limits.maxBodyBytes, 1000u);
  EXPECT_EQ(limits.maxBodyMemory, 5000u);
  EXPECT_EQ(limits.maxHeaderBytes, 2048u);
  EXPECT_EQ(limits.maxHeaderLines, 7u);
  EXPECT_EQ(limits.requestTimeout, std::chrono::milliseconds(2500));
  EXPECT_EQ(limits.maxConnections, 50u);
  EXPECT_EQ(limits.maxConnectionsPerAddress, 5u);
  EXPECT_EQ(parsed.options->config.databaseTimeout, std::chrono::milliseconds(250));

  // Zero and negative limits are refused instead of being read as "no limit". The user name fails
  // when it is 300 characters long, and when it holds the byte 0xFF, which never occurs in valid
  // UTF-8.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--request-timeout", "0"},
                                               {"--db-timeout", "-1"},
                                               {"--max-connections", "0"},
                                               {"--max-body", "0"},
                                               {"--user", std::string(300, 'u')},
                                               {"--user", "bad\xff"}}) {
    const ParseOutcome bad = parseServerOptions(args, fakeEnv({}));
    EXPECT_FALSE(bad.options) << args.front();
    EXPECT_EQ(bad.exitCode, 2) << args.front() << ": " << bad.message;
  }
}

TEST(ServerOptions, HelpAndUsageErrors) {
  ParseOutcome help = parseServerOptions({"--help"}, fakeEnv({}));
  // Help leaves the options empty just as an error does, so a caller has to tell the two apart by
  // the exit code.
  EXPECT_FALSE(help.options);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.message.find("--port"), std::string::npos);
  EXPECT_EQ(help.message.find("Tk3rVm8xQa2Lp7J"), std::string::npos) << "help shows no password";

  // A port above 65535, a port that is not a number, an unknown option and a stray argument each
  // end as usage errors.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--port", "70000"}, {"--port", "x"}, {"--unknown"}, {"extra"}}) {
    const ParseOutcome bad = parseServerOptions(args, fakeEnv({}));
    EXPECT_FALSE(bad.options) << args.front();
    EXPECT_EQ(bad.exitCode, 2) << args.front();
  }
}

TEST(ServerOptions, DbSelectsSqliteOrPostgresql) {
  struct Case {
    std::string db;
    bool postgres;
  };
  // An equals sign alone does not select PostgreSQL: in /tmp/a=b.sqlite and ./host=x the text
  // before it is a path, not a keyword. Blanks around a keyword and its "=" are allowed.
  const Case cases[] = {
      {"kb2.sqlite", false},
      {"/var/lib/kb2/blocks.sqlite", false},
      {"/tmp/a=b.sqlite", false},
      {"./host=x", false},
      {"postgresql://kb2@db.internal:5432/kb2", true},
      {"postgres://kb2@10.0.0.5/kb2?sslmode=require", true},
      {"host=db.internal port=5432 dbname=kb2 user=kb2", true},
      {"  dbname = kb2", true},
  };
  for (const Case& c : cases) {
    const ParseOutcome parsed = parseServerOptions({"--db", c.db}, fakeEnv({}));
    ASSERT_TRUE(parsed.options) << c.db << ": " << parsed.message;
    // The connection text is kept exactly as given, leading blanks included, while database stays
    // at its default. For a file it is the other way round, with an empty postgresConnection.
    EXPECT_EQ(parsed.options->config.postgresConnection, c.postgres ? c.db : "") << c.db;
    EXPECT_EQ(parsed.options->config.database, c.postgres ? "kb2.sqlite" : c.db) << c.db;
  }
}

TEST(ServerOptions, APostgresqlPasswordOnTheCommandLineIsRefusedAndNeverShown) {
  // The password can sit in the user part of a URL, in a keyword, in a quoted value with a blank,
  // or in a URL query.
  for (const std::string db :
       {"postgresql://kb2:s3cret-pw@db/kb2", "host=db password=s3cret-pw", "host=db password='s3cret-pw x'",
        "postgresql://kb2@db/kb2?password=s3cret-pw"}) {
    EXPECT_TRUE(connectionHasPassword(db)) << db;
    // Searching for the first part alone also catches a password that is only partly masked.
    EXPECT_EQ(maskedConnection(db).find("s3cret"), std::string::npos) << maskedConnection(db);
    EXPECT_NE(maskedConnection(db).find("password=****"), std::string::npos) << maskedConnection(db);
    const ParseOutcome parsed = parseServerOptions({"--db", db}, fakeEnv({}));
    EXPECT_FALSE(parsed.options) << db;
    EXPECT_EQ(parsed.exitCode, 2) << db;
    EXPECT_EQ(parsed.message.find("s3cret"), std::string::npos) << parsed.message;
  }
  EXPECT_FALSE(connectionHasPassword("postgresql://kb2@db/kb2"));
  // The masked form is rewritten as keywords even when the input was a URL, which is why the
  // checks above can look for password=**** in each case.
  EXPECT_EQ(maskedConnection("postgresql://kb2@db:5433/kb2"), "user=kb2 dbname=kb2 host=db port=5433");

  // An unknown keyword is already refused while the options are parsed.
  const ParseOutcome broken = parseServerOptions({"--db", "host=db nonsense=1"}, fakeEnv({}));
  EXPECT_FALSE(broken.options);
  EXPECT_EQ(broken.exitCode, 2);
}

// Runs the kb2-server program with a free port and reads what it prints.
TEST(Kb2ServerProgram, PrintsItsPortServesAndNeverShowsThePassword) {
  if (!std::filesystem::exists(serverProgram())) {
    GTEST_SKIP() << "kb2-server is not built at " << serverProgram();
  }
  const test::TempDir dir;
  const std::string password = "Pr0gram-Secret";
  // The form carries the MD5 hex digest of the password, not the password, so the output is
  // searched for both.
  const std::string digest = codec::md5Hex(std::string_view(password));
  Kb2Process server({"--port", "0", "--db", (dir.path() / "kb2.sqlite").string(), "--verbose"},
                    {"SWKIT_WEB_PASSWORD=" + password});
  // The first line names the port.
  ASSERT_GT(server.port(), 0) << server.output();

  httplib::Client client("127.0.0.1", server.port());
  httplib::MultipartFormDataItems wrong{{"filename", "f", "", ""},
                                        {"tag", "t", "", ""},
                                        {"username", "KB2", "", ""},
                                        {"password", "bad", "", ""},
                                        {"mode", "download", "", ""}};
  const httplib::Result denied = client.Post("/KB2.php", wrong);
  ASSERT_TRUE(denied);
  EXPECT_EQ(denied->body, "02");
  httplib::MultipartFormDataItems right = wrong;
  // Index 3 is the password field, so this depends on the field order of the list above. The same
  // request now gets past the login and is answered 05, as nothing was stored in the new database.
  right[3].content = digest;
  const httplib::Result missing = client.Post("/KB2.php", right);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->body, "05");

  // The server is stopped before its output is read, so the search below covers the whole run.
  EXPECT_EQ(server.terminate(std::chrono::seconds(20)), 0);
  const std::string printed = server.output();
  // Finding the user name proves that the requests were logged; without it, the absence checks
  // that follow would also pass on empty output.
  EXPECT_NE(printed.find("user=\"KB2\""), std::string::npos) << printed;
  EXPECT_EQ(printed.find(password), std::string::npos) << printed;
  EXPECT_EQ(printed.find(digest), std::string::npos) << printed;
  EXPECT_EQ(printed.find("warning"), std::string::npos) << "no default-password warning";
}

}  // namespace
}  // namespace swkit::kb2
