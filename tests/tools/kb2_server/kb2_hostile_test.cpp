// kb2-server against hostile clients, through real sockets on loopback: header floods, slow and
// idle clients, one connection too many, bodies past their bounds, and a SIGTERM under load.
// Attackers connect from 127.0.0.2 and up, well-behaved clients from 127.0.0.1, so the
// per-address bound of the one does not touch the others.

#include "tools/kb2_server/kb2_server.hpp"

#include "platform/engine/codec/md5.hpp"
#include "platform/save/block_reader.hpp"
#include "platform/save/block_writer.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/tools/kb2_server/kb2_process.hpp"
#include "tests/tools/kb2_server/kb2_test_client.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace swkit::kb2 {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kUser = "KB2";
constexpr const char* kPassword = "hostile-test-password";

std::string digest() { return codec::md5Hex(std::string_view(kPassword)); }

// A url-encoded form post with the given body and extra header lines.
std::string formPost(std::string_view body, std::string_view extraHeaders = "") {
  return fmt::format(
      "POST /KB2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: {}\r\n{}\r\n{}",
      body.size(), extraHeaders, body);
}

// A download of nothing stored: answered "05" once the store was asked.
std::string downloadForm() {
  return fmt::format("username={}&password={}&mode=download&filename=f&tag=t", kUser, digest());
}

// A server in this process with limits small enough to reach in a test.
class Kb2LimitsTest : public ::testing::Test {
protected:
  void start(const HttpLimits& limits) {
    Kb2ServerConfig config;
    config.database = dir_.path() / "kb2.sqlite";
    config.userName = kUser;
    config.password = kPassword;
    config.limits = limits;
    server_ = std::make_unique<Kb2Server>(config);
    server_->start(0);
    client_ = Kb2Client{server_->port(), kUser, kPassword, /*timeoutSeconds=*/5};
  }

  // The whole answer to `request` sent at once from `from`.
  std::string exchange(const std::string& request, const char* from = "127.0.0.2") const {
    RawClient raw(from, server_->port());
    EXPECT_TRUE(raw.connected());
    raw.send(request);
    return raw.read(5s);
  }

  // Waits (bounded: 10 s, for a loaded machine) until the server has `count` connections open.
  void awaitConnections(std::size_t count) const {
    for (int i = 0; i < 2000 && server_->openConnections() != count; ++i) {
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(server_->openConnections(), count);
  }

  test::TempDir dir_;
  std::unique_ptr<Kb2Server> server_;
  Kb2Client client_;
};

TEST_F(Kb2LimitsTest, HeadersPastTheirBoundsAre431AndBodiesPastTheirs413) {
  HttpLimits limits;
  limits.maxHeaderBytes = 4096;
  limits.maxHeaderLines = 20;
  limits.maxBodyBytes = 64 << 10;
  start(limits);
  const auto lines = [](int count, std::size_t width) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      text += fmt::format("X-Line-{}: {}\r\n", i, std::string(width, 'v'));
    }
    return text;
  };
  const std::string body = downloadForm();
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const std::string chunkedPast = fmt::format(
      "POST /KB2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Transfer-Encoding: chunked\r\n\r\n{:x}\r\npad={}\r\n0\r\n\r\n",
      (64 << 10) + 4, std::string(64 << 10, 'a'));
  const Case cases[] = {
      // 15 header lines in all (3 of the request's own): within both bounds.
      {"headers within the bounds", formPost(body, lines(12, 200)), 200},
      {"one header line too many", formPost(body, lines(18, 1)), 431},
      {"header bytes past the bound", formPost(body, lines(2, 2100)), 431},
      {"a body at the bound",
       formPost(fmt::format("{}&pad={}", body, std::string((64 << 10) - body.size() - 5, 'p'))), 200},
      {"a declared body past the bound",
       fmt::format("POST /KB2.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                   "application/x-www-form-urlencoded\r\nContent-Length: {}\r\n\r\n",
                   (64 << 10) + 1),
       413},
      {"a chunked body that grows past the bound", chunkedPast, 413},
      {"not a form",
       "POST /KB2.php HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n\r\nx", 400},
      {"another path", "POST /other HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 404},
      {"another method", "GET /KB2.php HTTP/1.1\r\nHost: x\r\n\r\n", 405},
  };
  for (const Case& c : cases) {
    const auto began = Clock::now();
    const std::string answer = exchange(c.request);
    EXPECT_EQ(statusOf(answer), c.status) << c.what << ": " << answer.substr(0, 300);
    EXPECT_LT(since(began), 2s) << c.what;
    if (c.status == 200) {
      EXPECT_EQ(bodyOf(answer), "05") << c.what;
    }
  }
  // A header that goes on and on is cut off after what the connection's memory holds, not read
  // to its end.
  RawClient flood("127.0.0.2", server_->port());
  flood.send("POST /KB2.php HTTP/1.1\r\nHost: x\r\n");
  std::size_t sent = 0;
  const std::string line = "X-Flood: " + std::string(8000, 'f') + "\r\n";
  for (int i = 0; i < 65000 && !flood.readable() && flood.send(line); ++i) {
    sent += line.size();
  }
  EXPECT_EQ(statusOf(flood.read(5s)), 431);
  EXPECT_LT(sent, std::size_t{32} << 20) << "the server kept reading the flood";
  EXPECT_EQ(client_.download("t"), "05");
}

TEST_F(Kb2LimitsTest, ARequestMustArriveWholeWithinItsTimeNotJustEachPiece) {
  HttpLimits limits;
  limits.requestTimeout = 1500ms;
  start(limits);
  // A header line every 200 ms (each well within any read timeout), a body that trickles in, and
  // a connection that sends nothing: each gets 408 once the request's time is up.
  const std::string body = downloadForm();
  std::vector<std::thread> clients;
  std::vector<std::string> answers(3);
  std::vector<std::chrono::milliseconds> took(3);
  for (int kind = 0; kind < 3; ++kind) {
    clients.emplace_back([&, kind] {
      RawClient raw("127.0.0.2", server_->port());
      const auto began = Clock::now();
      if (kind == 0) {
        raw.send("POST /KB2.php HTTP/1.1\r\nHost: x\r\n");
        for (int i = 0; i < 40 && !raw.readable() && raw.send(fmt::format("X-Slow-{}: a\r\n", i)); ++i) {
          std::this_thread::sleep_for(200ms);
        }
      } else if (kind == 1) {
        const std::string request = formPost(body);
        raw.send(request.substr(0, request.size() - body.size()));
        for (std::size_t i = 0; i < body.size() && !raw.readable() && raw.send(body.substr(i, 1)); ++i) {
          std::this_thread::sleep_for(100ms);
        }
      }
      answers[kind] = raw.read(5s);
      took[kind] = since(began);
    });
  }
  // Meanwhile a well-behaved client is served at once.
  for (int i = 0; i < 10; ++i) {
    const auto began = Clock::now();
    EXPECT_EQ(client_.download("t"), "05");
    EXPECT_LT(since(began), 1s);
    std::this_thread::sleep_for(100ms);
  }
  for (std::thread& client : clients) {
    client.join();
  }
  for (int kind = 0; kind < 3; ++kind) {
    EXPECT_EQ(statusOf(answers[kind]), 408) << kind << ": " << answers[kind];
    EXPECT_NE(bodyOf(answers[kind]).find("within 1500 ms"), std::string::npos) << answers[kind];
    EXPECT_GE(took[kind], 1400ms) << kind;
    EXPECT_LT(took[kind], 2500ms) << kind;
  }
}

TEST_F(Kb2LimitsTest, OneConnectionMoreThanTheBoundsIsAnswered503AtOnce) {
  HttpLimits limits;
  limits.maxConnections = 20;
  limits.maxConnectionsPerAddress = 10;
  limits.requestTimeout = 30s;
  start(limits);
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 10; ++i) {
    idle.push_back(std::make_unique<RawClient>("127.0.0.2", server_->port()));
  }
  awaitConnections(10);
  // One more from the same address is refused at once; another address is still served.
  auto began = Clock::now();
  std::string answer = exchange(formPost(downloadForm()), "127.0.0.2");
  EXPECT_EQ(statusOf(answer), 503) << answer;
  EXPECT_NE(bodyOf(answer).find("too many connections from your address"), std::string::npos) << answer;
  EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos) << answer;
  EXPECT_LT(since(began), 1s);
  EXPECT_EQ(client_.download("t"), "05");
  // The download's client has closed its connection; the server counts it gone before the rest
  // is filled (else one of the ten below meets the total cap while it still counts).
  awaitConnections(10);

  // Filling the rest from another address: one more from anywhere is refused.
  for (int i = 0; i < 10; ++i) {
    idle.push_back(std::make_unique<RawClient>("127.0.0.3", server_->port()));
  }
  awaitConnections(20);
  began = Clock::now();
  answer = exchange(formPost(downloadForm()), "127.0.0.1");
  EXPECT_EQ(statusOf(answer), 503) << answer;
  EXPECT_NE(bodyOf(answer).find("too many connections open"), std::string::npos) << answer;
  EXPECT_LT(since(began), 1s);

  // The idle ones gone, everyone is served again.
  idle.clear();
  awaitConnections(0);
  EXPECT_EQ(client_.download("t"), "05");
  EXPECT_EQ(statusOf(exchange(formPost(downloadForm()), "127.0.0.2")), 200);
}

TEST_F(Kb2LimitsTest, BodiesHeldAtOnceAreBoundedAndTheirMemoryComesBack) {
  HttpLimits limits;
  limits.maxBodyBytes = 64 << 10;
  limits.maxBodyMemory = 100 << 10;
  start(limits);
  const std::string body = fmt::format("{}&pad={}", downloadForm(), std::string(60 << 10, 'p'));
  const std::string request = formPost(body);
  // One request holds 60 KiB of the 100 while its body is still on the way.
  RawClient holding("127.0.0.2", server_->port());
  holding.send(request.substr(0, request.size() - 1000));
  awaitConnections(1);
  std::this_thread::sleep_for(50ms);
  // A second one of the same size does not fit: refused at once, without reading its body.
  const std::string refused = exchange(request.substr(0, request.size() - body.size()), "127.0.0.3");
  EXPECT_EQ(statusOf(refused), 503) << refused;
  // A small one still does.
  EXPECT_EQ(client_.download("t"), "05");
  // The first one finishes and is answered; its share is free again.
  holding.send(request.substr(request.size() - 1000));
  EXPECT_EQ(bodyOf(holding.read(5s)), "05");
  EXPECT_EQ(statusOf(exchange(request, "127.0.0.3")), 200);
}

// What a well-behaved client saw while others attacked.
struct Served {
  int requests = 0;
  int wrong = 0;
  std::chrono::milliseconds slowest{0};
};

TEST(Kb2HostileClients, FloodsSlowAndIdleClientsLeaveOthersServedAndMemoryBounded) {
  if (!std::filesystem::exists(serverProgram())) {
    GTEST_SKIP() << "kb2-server is not built at " << serverProgram();
  }
  const test::TempDir dir;
  // Under AddressSanitizer freed memory waits in a quarantine before it is reused or given
  // back; a small one lets the measurement see what the server itself holds.
  const char* asan = std::getenv("ASAN_OPTIONS");
  Kb2Process server(
      {"--port", "0", "--db", (dir.path() / "kb2.sqlite").string(), "--request-timeout", "2"},
      {std::string("SWKIT_WEB_PASSWORD=") + kPassword,
       std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "quarantine_size_mb=4"});
  ASSERT_GT(server.port(), 0) << server.output();
  const Kb2Client client{server.port(), kUser, kPassword, /*timeoutSeconds=*/5};
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(client.upload("warm" + std::to_string(i), {{"k", "int(1)"}}), "stored");
  }
  const std::size_t baseline = server.residentBytes();

  std::atomic<bool> attacking{true};
  std::atomic<std::size_t> peak{baseline};
  std::mutex seenMutex;
  std::multiset<int> floodAnswers;
  std::multiset<int> slowAnswers;
  std::size_t mostFloodBytes = 0;
  std::chrono::milliseconds slowestCut{0};
  std::vector<std::thread> threads;
  // Four header floods (65,000 lines of 8 kB each at most), again and again.
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      const std::string line = "X-Flood: " + std::string(8000, 'f') + "\r\n";
      for (int round = 0; round < 200 && attacking; ++round) {
        RawClient raw("127.0.0.2", server.port());
        raw.send("POST /KB2.php HTTP/1.1\r\nHost: x\r\n");
        std::size_t sent = 0;
        for (int n = 0; n < 65000 && !raw.readable() && raw.send(line); ++n) {
          sent += line.size();
        }
        const int status = statusOf(raw.read(5s));
        const std::lock_guard lock(seenMutex);
        floodAnswers.insert(status);
        mostFloodBytes = std::max(mostFloodBytes, sent);
      }
    });
  }
  // Eight slow senders, a header line every 200 ms.
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int round = 0; round < 20 && attacking; ++round) {
        RawClient raw("127.0.0.3", server.port());
        const auto began = Clock::now();
        raw.send("POST /KB2.php HTTP/1.1\r\nHost: x\r\n");
        for (int n = 0; n < 50 && !raw.readable() && raw.send(fmt::format("X-Slow-{}: a\r\n", n)); ++n) {
          std::this_thread::sleep_for(200ms);
        }
        const int status = statusOf(raw.read(5s));
        const std::lock_guard lock(seenMutex);
        slowAnswers.insert(status);
        slowestCut = std::max(slowestCut, since(began));
      }
    });
  }
  // A hundred idle connections.
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 100; ++i) {
    idle.push_back(std::make_unique<RawClient>("127.0.0.4", server.port()));
  }
  threads.emplace_back([&] {
    while (attacking) {
      std::size_t now = server.residentBytes();
      std::size_t seen = peak.load();
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {}
      std::this_thread::sleep_for(10ms);
    }
  });

  // Meanwhile a well-behaved client uploads and downloads for five seconds.
  Served served;
  const auto attackBegan = Clock::now();
  for (int n = 0; since(attackBegan) < 5s; ++n) {
    const std::string tag = "good" + std::to_string(n);
    const save::TextDictionary entries{{"n", "int(" + std::to_string(n) + ")"}};
    auto began = Clock::now();
    const std::string stored = client.upload(tag, entries);
    served.slowest = std::max(served.slowest, since(began));
    began = Clock::now();
    const std::string back = client.download(tag);
    served.slowest = std::max(served.slowest, since(began));
    const save::Bytes block = save::encodeDictionaryBlock(tag, entries);
    served.requests += 2;
    served.wrong += stored == "stored" && back == std::string(block.begin(), block.end()) ? 0 : 1;
    std::this_thread::sleep_for(20ms);
  }
  std::vector<std::string> idleAnswers;
  for (const auto& raw : idle) {
    idleAnswers.push_back(raw->read(3s));
  }
  attacking = false;
  for (std::thread& thread : threads) {
    thread.join();
  }

  std::printf(
      "kb2-server resident memory: %.1f MiB before, %.1f MiB at most under attack, %.1f MiB after; "
      "the well-behaved client's slowest answer %lld ms; a flood sent at most %.1f MiB\n",
      static_cast<double>(baseline) / (1 << 20), static_cast<double>(peak.load()) / (1 << 20),
      static_cast<double>(server.residentBytes()) / (1 << 20), static_cast<long long>(served.slowest.count()),
      static_cast<double>(mostFloodBytes) / (1 << 20));
  EXPECT_GT(served.requests, 40);
  EXPECT_EQ(served.wrong, 0);
  EXPECT_LT(served.slowest, 1s);
  EXPECT_FALSE(floodAnswers.empty());
  EXPECT_EQ(floodAnswers.count(431), floodAnswers.size()) << "every flood is answered 431";
  EXPECT_LT(mostFloodBytes, std::size_t{32} << 20) << "a flood was read far past its bound";
  EXPECT_FALSE(slowAnswers.empty());
  EXPECT_EQ(slowAnswers.count(408), slowAnswers.size()) << "every slow client is answered 408";
  EXPECT_LT(slowestCut, 3s);
  for (const std::string& answer : idleAnswers) {
    EXPECT_EQ(statusOf(answer), 408) << answer;
  }
  // The attack made the server hold little, and what it held goes back.
  EXPECT_LT(peak.load(), baseline + (std::size_t{48} << 20)) << "baseline " << baseline;
  std::this_thread::sleep_for(500ms);
  EXPECT_LT(server.residentBytes(), baseline + (std::size_t{16} << 20)) << "baseline " << baseline;
  EXPECT_EQ(server.terminate(10s), 0) << server.output();
}

TEST(Kb2HostileClients, SigtermUnderLoadFinishesWhatIsInFlightAndLosesNoAcknowledgedUpload) {
  if (!std::filesystem::exists(serverProgram())) {
    GTEST_SKIP() << "kb2-server is not built at " << serverProgram();
  }
  const test::TempDir dir;
  const std::string db = (dir.path() / "kb2.sqlite").string();
  const std::vector<std::string> env{std::string("SWKIT_WEB_PASSWORD=") + kPassword};
  std::vector<std::pair<std::string, save::TextDictionary>> acknowledged;
  std::mutex acknowledgedMutex;
  std::string lateAnswer;
  {
    Kb2Process server({"--port", "0", "--db", db}, env);
    ASSERT_GT(server.port(), 0) << server.output();
    const Kb2Client client{server.port(), kUser, kPassword, /*timeoutSeconds=*/10};

    // An upload whose body is half sent when the signal comes, and finished after it.
    const std::string request = formPost(
        urlEncodedForm(save::buildUploadRequest(client.id("late"), save::TextDictionary{{"k", "int(7)"}})));
    RawClient halfway("127.0.0.1", server.port());
    halfway.send(request.substr(0, request.size() - 10));

    std::atomic<bool> running{true};
    std::vector<std::thread> clients;
    for (int c = 0; c < 16; ++c) {
      clients.emplace_back([&, c] {
        for (int n = 0; n < 2000 && running; ++n) {
          const std::string tag = fmt::format("c{}/n{}", c, n);
          const save::TextDictionary entries{{"c", fmt::format("int({})", c)},
                                             {"n", fmt::format("int({})", n)}};
          const httplib::Result result = client.post(save::buildUploadRequest(client.id(tag), entries));
          if (result && result->status == 200 && result->body == "stored") {
            const std::lock_guard lock(acknowledgedMutex);
            acknowledged.emplace_back(tag, entries);
          } else if (!result) {
            return;  // refused: the server no longer accepts connections
          }
        }
      });
    }
    std::this_thread::sleep_for(500ms);
    const auto signalled = Clock::now();
    ::kill(server.pid(), SIGTERM);
    std::this_thread::sleep_for(200ms);
    // It no longer accepts connections, but finishes the request it is reading.
    EXPECT_FALSE(RawClient("127.0.0.1", server.port()).connected());
    halfway.send(request.substr(request.size() - 10));
    lateAnswer = bodyOf(halfway.read(10s));
    running = false;
    for (std::thread& thread : clients) {
      thread.join();
    }
    EXPECT_EQ(server.terminate(20s), 0) << server.output();
    EXPECT_LT(since(signalled), 5s);
  }
  EXPECT_EQ(lateAnswer, "stored");
  EXPECT_GT(acknowledged.size(), 20u);

  // Every acknowledged upload is there after the restart.
  Kb2Process again({"--port", "0", "--db", db}, env);
  ASSERT_GT(again.port(), 0) << again.output();
  const Kb2Client client{again.port(), kUser, kPassword, /*timeoutSeconds=*/10};
  for (const auto& [tag, entries] : acknowledged) {
    const save::Bytes block = save::encodeDictionaryBlock(tag, entries);
    EXPECT_EQ(client.download(tag), std::string(block.begin(), block.end())) << tag;
  }
  EXPECT_EQ(save::readDictionary(bytesOf(client.download("late")), "late"),
            (save::TextDictionary{{"k", "int(7)"}}));
}

}  // namespace
}  // namespace swkit::kb2
