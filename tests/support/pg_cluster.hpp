#pragma once
// A throwaway PostgreSQL cluster for tests: initdb in a scratch folder, its own free port on
// 127.0.0.1 and its own socket folder, run as `nobody` when the tests run as root (initdb and
// postgres refuse root). Stopped and removed by the destructor, so also when a test fails; the
// postmaster is told to quit if the test process dies first.
//
// Two roles: "postgres", the superuser, reached without a password over the socket folder (for
// the tests' own set-up), and "kb2", the servers' role, reached over TCP with a password
// (scram-sha-256) that libpq reads from the cluster's password file.

#include "tests/support/loopback_port.hpp"
#include "tests/support/temp_dir.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace swkit::test {

class PgCluster {
public:
  /// Creates the cluster and starts it. Throws std::runtime_error (with the server's log) when
  /// PostgreSQL is not installed or does not start.
  PgCluster() {
    bin_ = findBinaries();
    if (::geteuid() == 0) {
      const passwd* user = ::getpwnam("nobody");
      if (user == nullptr) throw std::runtime_error("pg cluster: no user 'nobody' to run PostgreSQL as");
      uid_ = user->pw_uid;
      gid_ = user->pw_gid;
      asOtherUser_ = true;
    }
    std::filesystem::create_directory(dir_ / "sock");
    writeFile(dir_ / "superuser-password", "unused-superuser-password\n", 0600);
    giveToServerUser(dir_.path());
    giveToServerUser(dir_ / "sock");
    giveToServerUser(dir_ / "superuser-password");
    // The servers' client side (this process) reads this one.
    writeFile(passFile(), "*:*:*:kb2:" + password_ + "\n", 0600);

    run({(bin_ / "initdb").string(), "-D", data().string(), "-U", "postgres", "-E", "UTF8", "--locale=C",
         "--no-sync", "--auth-local=trust", "--auth-host=scram-sha-256",
         "--pwfile=" + (dir_ / "superuser-password").string()},
        "initdb");
    port_ = freeLoopbackPort();
    start();
    admin("postgres", "CREATE ROLE kb2 LOGIN PASSWORD '" + password_ + "'");
  }

  ~PgCluster() {
    try {
      stop();
    } catch (...) {}
  }
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

  /// Starts the postmaster (again, after stop()) on the cluster's port and waits until it
  /// accepts connections.
  void start() {
    if (postmaster_ > 0) return;
    const std::vector<std::string> args{(bin_ / "postgres").string(),
                                        "-D",
                                        data().string(),
                                        "-p",
                                        std::to_string(port_),
                                        "-k",
                                        (dir_ / "sock").string(),
                                        "-c",
                                        "listen_addresses=127.0.0.1",
                                        "-c",
                                        "fsync=off",
                                        "-c",
                                        "full_page_writes=off",
                                        "-c",
                                        "synchronous_commit=off",
                                        "-c",
                                        "max_connections=150",
                                        "-c",
                                        "shared_buffers=16MB"};
    postmaster_ = spawn(args, /*quitWithParent=*/true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (PQping(adminConnection("postgres").c_str()) != PQPING_OK) {
      int status = 0;
      if (::waitpid(postmaster_, &status, WNOHANG) == postmaster_) {
        postmaster_ = -1;
        throw std::runtime_error("pg cluster: postgres exited at start:\n" + log());
      }
      if (std::chrono::steady_clock::now() > deadline) {
        stop();
        throw std::runtime_error("pg cluster: postgres did not start in 30 s:\n" + log());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  /// Stops the postmaster (fast shutdown: sessions are ended, nothing waits for clients) and
  /// waits for it; kills it when it does not go in time. Does nothing when stopped.
  void stop() {
    if (postmaster_ <= 0) return;
    ::kill(postmaster_, SIGINT);
    if (!waitFor(postmaster_, std::chrono::seconds(20))) {
      ::kill(postmaster_, SIGQUIT);
      if (!waitFor(postmaster_, std::chrono::seconds(5))) {
        ::kill(postmaster_, SIGKILL);
        waitFor(postmaster_, std::chrono::seconds(5));
      }
    }
    postmaster_ = -1;
  }

  bool running() const { return postmaster_ > 0; }
  int port() const { return port_; }
  const std::string& password() const { return password_; }
  /// The password file of the role "kb2" (libpq's "passfile").
  std::filesystem::path passFile() const { return dir_ / "kb2.pgpass"; }

  /// Creates a new empty database owned by "kb2" and gives its name.
  std::string createDatabase() {
    const std::string name = "kb2_test_" + std::to_string(++databases_);
    admin("postgres", "CREATE DATABASE " + name + " OWNER kb2");
    return name;
  }

  /// How a server reaches `database`: TCP on 127.0.0.1 as "kb2", the password from the
  /// password file (never in the text).
  std::string connection(const std::string& database) const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=" + database +
           " user=kb2 passfile=" + passFile().string() + " connect_timeout=5";
  }

  /// The same as a URI, for a program that gets the password from PGPASSWORD.
  std::string uri(const std::string& database) const {
    return "postgresql://kb2@127.0.0.1:" + std::to_string(port_) + "/" + database;
  }

  /// The superuser over the socket folder.
  std::string adminConnection(const std::string& database) const {
    return "host=" + (dir_ / "sock").string() + " port=" + std::to_string(port_) + " dbname=" + database +
           " user=postgres connect_timeout=5";
  }

  /// Runs SQL as the superuser in `database`; gives the first field of the first row ("" when
  /// none). Throws on failure.
  std::string admin(const std::string& database, const std::string& sql) const {
    PGconn* conn = PQconnectdb(adminConnection(database).c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
      const std::string message = PQerrorMessage(conn);
      PQfinish(conn);
      throw std::runtime_error("pg cluster: cannot connect: " + message);
    }
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    std::string value;
    if (status == PGRES_TUPLES_OK && PQntuples(result) > 0 && PQnfields(result) > 0) {
      value = PQgetvalue(result, 0, 0);
    }
    const std::string message = PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(conn);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      throw std::runtime_error("pg cluster: " + sql + ": " + message);
    }
    return value;
  }

  /// What the server wrote to its log so far.
  std::string log() const {
    std::ifstream in(dir_ / "postgres.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

private:
  std::filesystem::path data() const { return dir_ / "data"; }

  static std::filesystem::path findBinaries() {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      const std::string version = entry.path().filename().string();
      if (!version.empty() && std::all_of(version.begin(), version.end(), ::isdigit) &&
          std::filesystem::exists(entry.path() / "bin" / "initdb")) {
        found.push_back(entry.path() / "bin");
      }
    }
    if (found.empty()) {
      throw std::runtime_error("pg cluster: no PostgreSQL under /usr/lib/postgresql (run scripts/setup)");
    }
    // The newest major version.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return std::stoi(a.parent_path().filename().string()) < std::stoi(b.parent_path().filename().string());
    });
    return found.back();
  }

  /// The system's temporary folder, unless the server user could not reach it or the socket
  /// path would grow past the system's limit of 107 bytes: then /tmp.
  static std::filesystem::path scratchBase() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    if (base.string().size() > 48) return "/tmp";
    if (::geteuid() == 0) {
      for (std::filesystem::path at = base; !at.empty() && at != at.root_path(); at = at.parent_path()) {
        struct stat info {};
        if (::stat(at.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return "/tmp";
      }
    }
    return base;
  }

  static void writeFile(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    {
      std::ofstream out(path);
      out << text;
    }
    ::chmod(path.c_str(), mode);
  }

  void giveToServerUser(const std::filesystem::path& path) const {
    if (asOtherUser_ && ::chown(path.c_str(), uid_, gid_) != 0) {
      throw std::runtime_error("pg cluster: cannot hand " + path.string() + " to nobody");
    }
  }

  static bool waitFor(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid || done < 0) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  /// Starts a PostgreSQL program as the server user, its output appended to the log.
  pid_t spawn(const std::vector<std::string>& args, bool quitWithParent) const {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string logPath = (dir_ / "postgres.log").string();
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("pg cluster: cannot fork");
    if (child == 0) {
      // Only async-signal-safe calls from here on.
      if (asOtherUser_ && (::setgroups(0, nullptr) != 0 || ::setresgid(gid_, gid_, gid_) != 0 ||
                           ::setresuid(uid_, uid_, uid_) != 0)) {
        ::_exit(126);
      }
      // After the user change, which would clear it: the postmaster quits (and ends its
      // sessions) when the test process goes without stopping it.
      if (quitWithParent && (::prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || ::getppid() != parent)) {
        ::_exit(125);
      }
      const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      const int null = ::open("/dev/null", O_RDONLY);
      if (log < 0 || null < 0) ::_exit(124);
      ::dup2(null, STDIN_FILENO);
      ::dup2(log, STDOUT_FILENO);
      ::dup2(log, STDERR_FILENO);
      if (::chdir("/") != 0) ::_exit(123);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return child;
  }

  /// Runs a PostgreSQL program to its end; throws with the log when it fails.
  void run(const std::vector<std::string>& args, const char* what) const {
    const pid_t child = spawn(args, /*quitWithParent=*/false);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      throw std::runtime_error(std::string("pg cluster: ") + what + " failed (status " +
                               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "):\n" + log());
    }
  }

  TempDir dir_{scratchBase()};
  std::filesystem::path bin_;
  bool asOtherUser_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int port_ = 0;
  pid_t postmaster_ = -1;
  int databases_ = 0;
  const std::string password_ =
      "kb2-test-" + std::to_string(::getpid()) + "-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000003);
};

}  // namespace swkit::test
