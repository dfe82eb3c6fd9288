// kb2-server: listens for the form posts of the web transfers and keeps the uploaded blocks in
// SQLite or PostgreSQL. Prints "listening on HOST:PORT" as its first line, then serves until
// SIGINT or SIGTERM, on which it stops accepting, finishes the requests in flight and exits.

#include "tools/kb2_server/kb2_server.hpp"
#include "tools/kb2_server/kb2_store.hpp"
#include "tools/kb2_server/server_options.hpp"

#include "platform/version.hpp"

#include <fmt/format.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv) {
  using namespace swkit::kb2;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (std::find(args.begin(), args.end(), "--version") != args.end()) {
    std::printf("kb2-server %s\n", swkit::kVersion);
    return 0;
  }
  ParseOutcome parsed = parseServerOptions(args, processEnv);
  if (!parsed.options) {
    std::fputs(parsed.message.c_str(), parsed.exitCode == 0 ? stdout : stderr);
    return parsed.exitCode;
  }
  ServerOptions& options = *parsed.options;

  // Block the stop signals in every thread; this one waits for them below.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  // Request bodies of 128 KiB and more get pages of their own, given back to the system when the
  // request is done: without a fixed threshold the allocator raises it after each such body and
  // keeps later ones on a heap that it seldom shrinks.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
  // One descriptor per connection, and a few for the database and the event loop.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  if (options.defaultPassword) {
    std::fprintf(stderr,
                 "kb2-server: warning: using the built-in default password; set %s or "
                 "--password\n",
                 kPasswordEnv);
  }
  const std::string host = options.config.host;
  try {
    // The default database's folder is made on first use; a folder --db names must exist.
    if (options.config.postgresConnection.empty() && options.config.database == defaultDatabase(processEnv) &&
        options.config.database.has_parent_path())
      std::filesystem::create_directories(options.config.database.parent_path());
    Kb2Server server(std::move(options.config));
    server.start(options.port);
    std::printf("listening on %s:%d\n", host.c_str(), server.port());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stopSignals, &signal);
    // Drains: no new connection is accepted, the requests in flight are answered.
    server.stop();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kb2-server: %s\n", error.what());
    return 1;
  }
  return 0;
}
