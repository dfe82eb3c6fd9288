// kb2-server on PostgreSQL: the schema, several servers on one database, a database that goes
// away and comes back, and the kb2-server program with --db.

#include "tools/kb2_server/kb2_server.hpp"
#include "tools/kb2_server/kb2_store.hpp"

#include "platform/save/block_reader.hpp"
#include "platform/save/block_writer.hpp"
#include "tests/support/http_server.hpp"
#include "tests/support/pg_cluster.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/tools/kb2_server/kb2_process.hpp"
#include "tests/tools/kb2_server/kb2_test_client.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <latch>
#include <set>
#include <sstream>
#include <thread>

namespace swkit::kb2 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kUser = "KB2";
constexpr const char* kPassword = "test-password";

class Kb2PostgresTest : public ::testing::Test {
protected:
  // Ends the cluster after the last test of the suite instead of leaving it to the destruction of
  // static objects at program exit.
  static void TearDownTestSuite() { cluster_.reset(); }

  void SetUp() override {
    if (!cluster_) {
      cluster_ = std::make_unique<test::PgCluster>();
    }
    database_ = cluster_->createDatabase();
  }

  // Valid only after SetUp, which creates the cluster and fills database_. Two calls within one
  // test name the same database, which is how several servers come to share it.
  Kb2ServerConfig config(int threads = 8) const {
    Kb2ServerConfig config;
    config.postgresConnection = cluster_->connection(database_);
    config.userName = kUser;
    config.password = kPassword;
    config.threads = threads;
    return config;
  }

  // Port 0 lets the system pick a free port, so servers can run side by side; clientOf reads the
  // real one from server.port().
  std::unique_ptr<Kb2Server> startServer(int threads = 8) const {
    auto server = std::make_unique<Kb2Server>(config(threads));
    server->start(0);
    return server;
  }

  static Kb2Client clientOf(const Kb2Server& server) { return Kb2Client{server.port(), kUser, kPassword}; }

  // Gives the bytes a download of this one block must return, encoded by the save code directly so
  // that the server's answer can be compared byte for byte.
  static std::string blockOf(const std::string& tag, const save::TextDictionary& entries) {
    const save::Bytes block = save::encodeDictionaryBlock(tag, entries);
    return std::string(block.begin(), block.end());
  }

  static inline std::unique_ptr<test::PgCluster> cluster_;
  std::string database_;
};

TEST_F(Kb2PostgresTest, ServersStartedTogetherCreateTheSchemaOnceAndAnotherVersionIsRefused) {
  // Four servers on a fresh database at the same moment: one creates the tables, the others
  // find them.
  std::vector<std::unique_ptr<Kb2Server>> servers(4);
  std::vector<std::string> failures(servers.size());
  {
    std::latch go(static_cast<std::ptrdiff_t>(servers.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < servers.size(); ++i) {
      threads.emplace_back([&, i] {
        go.arrive_and_wait();
        try {
          servers[i] = std::make_unique<Kb2Server>(config(2));
        } catch (const std::exception& error) {
          failures[i] = error.what();
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
  }
  for (const std::string& failure : failures) {
    EXPECT_EQ(failure, "");
  }
  EXPECT_EQ(cluster_->admin(database_, "SELECT count(*) || ':' || min(version) FROM kb2_schema"), "1:1");
  servers.clear();

  cluster_->admin(database_, "UPDATE kb2_schema SET version = 2");
  try {
    Kb2Server refused(config());
    ADD_FAILURE() << "a database of schema version 2 was accepted";
  } catch (const Kb2StoreError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("schema version 2"), std::string::npos) << message;
    EXPECT_NE(message.find("uses version 1"), std::string::npos) << message;
    EXPECT_EQ(message.find(cluster_->password()), std::string::npos) << message;
  }
}

TEST_F(Kb2PostgresTest, TwoServersOnOneDatabaseServeTheSameData) {
  const std::array<std::unique_ptr<Kb2Server>, 2> servers{startServer(), startServer()};
  const std::array<Kb2Client, 2> clients{clientOf(*servers[0]), clientOf(*servers[1])};

  // 200 clients, each uploading its own table through one server and reading it back through
  // the other at once.
  constexpr int kClients = 200;
  std::vector<std::string> failures(kClients);
  {
    std::latch go(kClients);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i) {
      threads.emplace_back([&, i] {
        const std::string tag = "Client" + std::to_string(i) + "/Save/hashTable/t";
        const save::TextDictionary entries{{"client", "int(" + std::to_string(i) + ")"},
                                           {"name", "string(c" + std::to_string(i) + ")"}};
        go.arrive_and_wait();
        const std::string stored = clients[i % 2].upload(tag, entries);
        const std::string back = clients[(i + 1) % 2].download(tag);
        if (stored != "stored" || back != blockOf(tag, entries)) {
          failures[i] = stored + " / " + back;
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
  }
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(failures[i], "") << "client " << i;
  }
  EXPECT_EQ(save::blockTags(bytesOf(clients[1].download(std::nullopt))).size(), std::size_t{kClients});

  // 50 clients store under one key at once: what stays is exactly one of their blocks, whole.
  constexpr int kRacers = 50;
  const std::string tag = "Race/Save/hashTable/t";
  std::set<std::string> candidates;
  for (int i = 0; i < kRacers; ++i) {
    candidates.insert(blockOf(tag, {{"writer", "int(" + std::to_string(i) + ")"},
                                    {"payload", std::string(2000 + i, static_cast<char>('a' + i % 26))}}));
  }
  std::atomic<int> stored{0};
  {
    std::latch go(kRacers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRacers; ++i) {
      threads.emplace_back([&, i] {
        const save::TextDictionary entries{
            {"writer", "int(" + std::to_string(i) + ")"},
            {"payload", std::string(2000 + i, static_cast<char>('a' + i % 26))}};
        go.arrive_and_wait();
        if (clients[i % 2].upload(tag, entries, "race.txt") == "stored") {
          ++stored;
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
  }
  EXPECT_EQ(stored.load(), kRacers);
  const std::string first = clients[0].download(tag, "race.txt");
  EXPECT_EQ(clients[1].download(tag, "race.txt"), first);
  EXPECT_EQ(candidates.count(first), 1u) << "the stored block is none of the uploaded ones";
  EXPECT_EQ(save::blockTags(bytesOf(clients[1].download(std::nullopt, "race.txt"))),
            std::vector<std::string>{tag});
}

// Tests that stop the suite's cluster, or make it stop answering; each starts it again first.
class Kb2PostgresOutage : public Kb2PostgresTest {
protected:
  void SetUp() override {
    if (cluster_ && !cluster_->running()) {
      cluster_->start();
    }
    Kb2PostgresTest::SetUp();
  }
};

TEST_F(Kb2PostgresOutage, RequestsGet01WhileTheDatabaseIsDownAndSucceedOnceItIsBack) {
  Kb2ServerConfig config = this->config(4);
  Kb2Server server(config);
  server.start(0);
  Kb2Client client{server.port(), kUser, kPassword, /*timeoutSeconds=*/15};
  ASSERT_EQ(client.upload("kept", {{"k", "int(1)"}}), "stored");

  // Clients keep uploading while the database stops under them.
  constexpr int kClients = 8;
  std::atomic<bool> stopped{false};
  std::atomic<int> refusedAfterStop{0};
  std::vector<std::string> unexpected(kClients);
  std::vector<Clock::duration> slowest(kClients, Clock::duration::zero());
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      // Until each client has sent ten requests to the stopped database (bounded in count).
      for (int n = 0, afterStop = 0; afterStop < 10 && n < 2000; ++n) {
        const bool isAfterStop = stopped.load();
        afterStop += isAfterStop ? 1 : 0;
        const auto began = Clock::now();
        const httplib::Result result = client.post(save::buildUploadRequest(
            client.id("t" + std::to_string(i)), save::TextDictionary{{"n", std::to_string(n)}}));
        slowest[i] = std::max(slowest[i], Clock::now() - began);
        const std::string body = result ? result->body : "no answer: " + httplib::to_string(result.error());
        if (body != "stored" && body != "01") {
          unexpected[i] = body;
        }
        if (isAfterStop && body == "01") {
          ++refusedAfterStop;
        }
        std::this_thread::sleep_for(5ms);
      }
    });
  }
  std::this_thread::sleep_for(100ms);
  cluster_->stop();
  stopped = true;
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(unexpected[i], "") << "client " << i;
    EXPECT_LT(slowest[i], 10s) << "client " << i;
  }
  EXPECT_EQ(refusedAfterStop.load(), kClients * 10);

  // Back up: the same server stores again once its next connect attempt comes (at most a
  // second apart while the database is down), and what it stored before is still there.
  cluster_->start();
  const auto restarted = Clock::now();
  std::string again;
  for (int n = 0; n < 40 && again != "stored"; ++n) {
    again = client.upload("again", {{"k", "int(2)"}});
    if (again != "stored") {
      std::this_thread::sleep_for(100ms);
    }
  }
  EXPECT_EQ(again, "stored");
  EXPECT_LT(Clock::now() - restarted, 2s);
  EXPECT_EQ(save::readDictionary(bytesOf(client.download("kept")), "kept"),
            (save::TextDictionary{{"k", "int(1)"}}));

  // A restart while the server is idle: its pooled sessions were ended, and the next requests
  // notice that before using them.
  cluster_->stop();
  cluster_->start();
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(client.upload("after-restart", {{"k", std::to_string(i)}}), "stored") << i;
  }
}

// Runs the kb2-server program; gives its exit status and everything it printed.
struct ProgramRun {
  // Stays -1 if the pipe cannot be made, and is -1 too when the program is ended by a signal, so
  // it differs from every real exit status.
  int status = -1;
  std::string printed;
};

// Starts kb2-server with `args` and PGPASSWORD set; when `served` is given it is called with
// the port once the server listens, and the server is then stopped with SIGTERM.
ProgramRun runServer(const std::vector<std::string>& args, const std::string& pgPassword,
                     const std::function<void(int port)>& served = {}) {
  Kb2Process server(args, {"PGPASSWORD=" + pgPassword, std::string("SWKIT_WEB_PASSWORD=") + kPassword});
  if (served && server.port() > 0) {
    served(server.port());
  } else if (served) {
    ADD_FAILURE() << "no port line: " << server.output();
  }
  ProgramRun run;
  run.status = server.port() > 0 ? server.terminate(20s) : server.status();
  run.printed = server.output();
  return run;
}

TEST_F(Kb2PostgresTest, TheProgramTakesItsDatabaseFromDbAndItsPasswordFromTheEnvironment) {
  if (!std::filesystem::exists(serverProgram())) {
    GTEST_SKIP() << "kb2-server is not built at " << serverProgram();
  }
  const std::string secret = cluster_->password();

  const ProgramRun served =
      runServer({"--port", "0", "--db", cluster_->uri(database_), "--verbose"}, secret, [](int port) {
        const Kb2Client client{port, kUser, kPassword};
        EXPECT_EQ(client.upload("t", {{"k", "v"}}), "stored");
        EXPECT_EQ(client.download("missing"), "05");
      });
  EXPECT_EQ(served.status, 0) << served.printed;
  EXPECT_EQ(cluster_->admin(database_, "SELECT count(*) FROM kb2_blocks"), "1");

  // A password in --db is refused before anything connects, and not repeated.
  const std::string withPassword =
      "postgresql://kb2:" + secret + "@127.0.0.1:" + std::to_string(cluster_->port()) + "/" + database_;
  const ProgramRun refused = runServer({"--port", "0", "--db", withPassword}, "");
  EXPECT_EQ(refused.status, 2) << refused.printed;
  EXPECT_NE(refused.printed.find("PGPASSWORD"), std::string::npos) << refused.printed;

  // A database that does not answer ends the server at start.
  const ProgramRun down =
      runServer({"--port", "0", "--db",
                 "host=127.0.0.1 port=" + std::to_string(test::closedPort()) + " dbname=kb2 user=kb2"},
                secret);
  EXPECT_EQ(down.status, 1) << down.printed;
  EXPECT_NE(down.printed.find("cannot connect to the PostgreSQL database"), std::string::npos)
      << down.printed;

  for (const ProgramRun* run : {&served, &refused, &down}) {
    EXPECT_EQ(run->printed.find(secret), std::string::npos) << run->printed;
  }
}

// Every process of the cluster: the postmaster and its children.
std::vector<pid_t> processesOf(const test::PgCluster& cluster) {
  const pid_t postmaster =
      std::stoi(cluster.admin("postgres", "SELECT split_part(pg_read_file('postmaster.pid'), E'\\n', 1)"));
  std::vector<pid_t> found{postmaster};
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    std::getline(stat, text);
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
      continue;
    }
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == postmaster) {
      found.push_back(std::stoi(name));
    }
  }
  return found;
}

// Stops every process of a cluster with SIGSTOP until thawed (or destroyed): a database that
// holds its connections open and answers nothing.
class Frozen {
public:
  explicit Frozen(const test::PgCluster& cluster) : processes_(processesOf(cluster)) {
    for (const pid_t pid : processes_) {
      ::kill(pid, SIGSTOP);
    }
  }
  ~Frozen() { thaw(); }
  Frozen(const Frozen&) = delete;
  Frozen& operator=(const Frozen&) = delete;
  void thaw() {
    for (const pid_t pid : processes_) {
      ::kill(pid, SIGCONT);
    }
    processes_.clear();
  }

private:
  std::vector<pid_t> processes_;
};

TEST_F(Kb2PostgresOutage, ADatabaseThatStopsAnsweringGets01WithinTheDeadlineAndRecovers) {
  Kb2ServerConfig config = this->config(4);
  config.databaseTimeout = 2s;
  Kb2Server server(config);
  server.start(0);
  const Kb2Client client{server.port(), kUser, kPassword, /*timeoutSeconds=*/15};
  ASSERT_EQ(client.upload("kept", {{"k", "int(1)"}}), "stored");

  // Clients keep uploading while the database stops answering under them, and after it is back.
  constexpr int kClients = 8;
  enum Phase { Before, Stalled, After };
  std::atomic<int> phase{Before};
  std::atomic<bool> done{false};
  struct Seen {
    std::string unexpected;
    std::chrono::milliseconds slowest{0};
    int refusedWhileStalled = 0;
    Clock::time_point lastRefused;
    std::string lastAnswer;
  };
  std::vector<Seen> seen(kClients);
  std::vector<std::thread> threads;
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      for (int n = 0; n < 5000 && !done; ++n) {
        const int sentIn = phase.load();
        const auto began = Clock::now();
        const httplib::Result result = client.post(save::buildUploadRequest(
            client.id("t" + std::to_string(i)), save::TextDictionary{{"n", std::to_string(n)}}));
        seen[i].slowest = std::max(seen[i].slowest, since(began));
        const std::string body = result ? result->body : "no answer: " + httplib::to_string(result.error());
        if (body != "stored" && body != "01") {
          seen[i].unexpected = body;
        }
        if (body == "01") {
          seen[i].lastRefused = Clock::now();
          seen[i].refusedWhileStalled += sentIn == Stalled ? 1 : 0;
        }
        seen[i].lastAnswer = body;
        std::this_thread::sleep_for(5ms);
      }
    });
  }
  std::this_thread::sleep_for(300ms);
  Clock::time_point thawed;
  {
    Frozen frozen(*cluster_);
    phase = Stalled;
    // A request that needs no database is answered at once all the while.
    const auto stalled = Clock::now();
    while (since(stalled) < 5s) {
      const auto began = Clock::now();
      save::WebIdentifier wrong = client.id("t");
      wrong.password = "wrong";
      EXPECT_EQ(client.answer(save::buildUploadRequest(wrong, save::TextDictionary{{"k", "v"}})), "02");
      EXPECT_LT(since(began), 1s);
      std::this_thread::sleep_for(200ms);
    }
    frozen.thaw();
    thawed = Clock::now();
    phase = After;
  }
  std::this_thread::sleep_for(3s);
  done = true;
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(seen[i].unexpected, "") << "client " << i;
    // The deadline counts from the moment the request had arrived; a little more for the way.
    EXPECT_LT(seen[i].slowest, 3s) << "client " << i;
    EXPECT_GT(seen[i].refusedWhileStalled, 0) << "client " << i;
    // Back to storing within two seconds of the database answering again.
    EXPECT_LT(seen[i].lastRefused - thawed, 2s) << "client " << i;
    EXPECT_EQ(seen[i].lastAnswer, "stored") << "client " << i;
  }
  EXPECT_EQ(save::readDictionary(bytesOf(client.download("kept")), "kept"),
            (save::TextDictionary{{"k", "int(1)"}}));
}

TEST_F(Kb2PostgresOutage, ReconnectAttemptsWhileTheDatabaseIsDownAreSpacedOut) {
  Kb2ServerConfig config = this->config(4);
  Kb2Server server(config);
  server.start(0);
  const Kb2Client client{server.port(), kUser, kPassword, /*timeoutSeconds=*/15};
  ASSERT_EQ(client.upload("kept", {{"k", "int(1)"}}), "stored");
  cluster_->stop();

  // In the database's place, something that takes each connection and drops it, counting them.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int yes = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(cluster_->port()));
  ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 64), 0);
  std::atomic<bool> counting{true};
  std::atomic<int> attempts{0};
  std::thread counter([&] {
    while (counting) {
      pollfd ready{listener, POLLIN, 0};
      if (::poll(&ready, 1, 20) > 0) {
        const int accepted = ::accept(listener, nullptr, nullptr);
        if (accepted >= 0) {
          ++attempts;
          ::close(accepted);
        }
      }
    }
  });

  // Eight clients as fast as they are answered, for two seconds: each gets "01" at once.
  std::atomic<int> requests{0};
  std::atomic<int> other{0};
  std::vector<std::thread> clients;
  const auto began = Clock::now();
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&, i] {
      for (int n = 0; n < 100000 && since(began) < 2s; ++n) {
        const std::string answer = client.upload("t" + std::to_string(i), {{"n", std::to_string(n)}});
        ++requests;
        other += answer == "01" ? 0 : 1;
      }
    });
  }
  for (std::thread& thread : clients) {
    thread.join();
  }
  counting = false;
  counter.join();
  ::close(listener);
  EXPECT_EQ(other.load(), 0);
  EXPECT_GT(requests.load(), 200);
  // Each pooled connection tries once, then one attempt at 50 ms, 100 ms, ... and at most one a
  // second: a handful, not one per request.
  EXPECT_LE(attempts.load(), 16) << requests.load() << " requests";
  EXPECT_GE(attempts.load(), 3);
}

}  // namespace
}  // namespace swkit::kb2
