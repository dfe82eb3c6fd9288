// The live page's server over real sockets, with routes of its own and small bounds: what it
// serves, what it hands the engine's thread, and how it refuses what passes a bound.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "player/live_page/server.hpp"
#include "player/live_page/web_assets.hpp"

namespace swkit {
namespace {

using namespace std::chrono_literals;
using live_page::Hub;
using live_page::Reply;
using live_page::Server;
using live_page::ServerLimits;

TEST(LivePageServer, ParsesTheMediaTypeInsteadOfSearchingIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"application/json", "application/json"},
      {"application/json; charset=utf-8", "application/json"},
      {" Application/JSON ;charset=UTF-8", "application/json"},
      {"text/plain; charset=application/json", "text/plain"},
      {"text/plain, application/json", "text/plain, application/json"},
      {"", ""},
  };
  for (const auto& [given, type] : cases) EXPECT_EQ(live_page::mediaType(given), type) << given;
}

/// A socket connected to the server on loopback; closed with it.
class Client {
public:
  explicit Client(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { ::close(fd_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;
  bool connected() const { return connected_; }
  void send(std::string_view text) { (void)::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }
  /// What arrives within `timeout`, until the server closes or `until` has arrived.
  std::string read(std::chrono::milliseconds timeout, std::string_view until = {}) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end &&
           (until.empty() || got.find(until) == std::string::npos)) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

private:
  int fd_;
  bool connected_ = false;
};

int statusOf(const std::string& answer) {
  return answer.starts_with("HTTP/1.1 ") ? std::stoi(answer.substr(9, 3)) : 0;
}

/// A server with small bounds, and an engine thread that answers the hub's jobs while `answering`.
struct ServerRig {
  explicit ServerRig(ServerLimits limits = small()) {
    live_page::Routes routes;
    routes.scene = [] { return Reply{200, R"({"machines":[]})"}; };
    routes.graphDot = [](int id) { return live_page::badRequest("unknown machine " + std::to_string(id)); };
    routes.layout = [](const std::string& dot) { return dot; };
    routes.control = [](const Json& body) { return Reply{200, live_page::jsonText(body)}; };
    server.emplace(hub, std::move(routes), "", 0, limits);
    port = server->start();
    engine = std::thread([this] {
      while (!done) {
        if (answering) hub.serviceJobs();
        std::this_thread::sleep_for(5ms);
      }
    });
  }
  ~ServerRig() {
    done = true;
    engine.join();
    hub.stop();
    server->stop();
  }
  static ServerLimits small() {
    ServerLimits l;
    l.requestTimeout = 300ms;
    l.maxConnections = 6;
    l.maxConnectionsPerAddress = 6;
    l.maxStreams = 2;
    l.replyTimeout = 300ms;
    return l;
  }
  std::string get(std::string_view path, std::string_view extra = {}) {
    Client c(port);
    c.send(fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nConnection: close\r\n{}\r\n", path, port,
                       extra));
    return c.read(3s);
  }
  std::string post(std::string_view type, std::string_view body) {
    Client c(port);
    c.send(fmt::format(
        "POST /api/control HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nConnection: close\r\nContent-Type: {}\r\n"
        "Content-Length: {}\r\n\r\n{}",
        port, type, body.size(), body));
    return c.read(3s);
  }
  Hub hub;
  std::optional<Server> server;
  int port = 0;
  std::atomic<bool> answering{true}, done{false};
  std::thread engine;
};

TEST(LivePageServer, ServesTheEmbeddedPageAndNothingElse) {
  ServerRig rig;
  const std::string page = rig.get("/");
  EXPECT_EQ(statusOf(page), 200);
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(page.find("script-src 'self'"), std::string::npos);
  EXPECT_NE(page.find("X-Content-Type-Options: nosniff"), std::string::npos);
  EXPECT_NE(page.find(std::string(live_page::webFile("/")->body)), std::string::npos);
  const std::string module = rig.get("/js/main.js");
  EXPECT_EQ(statusOf(module), 200);
  EXPECT_NE(module.find("Content-Type: text/javascript"), std::string::npos);
  for (const char* path : {"/nope.js", "/../main.cpp", "/api/file?path=/etc/passwd", "/js/"})
    EXPECT_EQ(statusOf(rig.get(path)), 404) << path;
  EXPECT_EQ(statusOf(rig.get("/", "X-Forwarded-Host: x\r\n")), 200);
  Client foreign(rig.port);
  foreign.send("GET / HTTP/1.1\r\nHost: rebound.example:80\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(statusOf(foreign.read(3s)), 403);
}

TEST(LivePageServer, HandsRequestsAboutTheRunToTheEngineThread) {
  ServerRig rig;
  const std::string scene = rig.get("/api/scene");
  EXPECT_EQ(statusOf(scene), 200);
  EXPECT_NE(scene.find(R"({"machines":[]})"), std::string::npos);
  const std::string control = rig.post("application/json; charset=utf-8", R"({"op":"pause"})");
  EXPECT_EQ(statusOf(control), 200);
  EXPECT_NE(control.find(R"({"op":"pause"})"), std::string::npos);
  EXPECT_EQ(statusOf(rig.post("text/plain; charset=application/json", R"({"op":"pause"})")), 400);
  EXPECT_EQ(statusOf(rig.post("application/json", "[1]")), 400);
  EXPECT_EQ(statusOf(rig.post("application/json", std::string(20000, ' '))), 400);
  EXPECT_EQ(statusOf(rig.get("/api/graph?machine=x")), 400);
  EXPECT_EQ(statusOf(rig.get("/api/graph?machine=3")), 400);  // the route's own refusal
  // An engine that does not answer: 503 once the reply timeout has passed, and the server goes on.
  rig.answering = false;
  const auto start = std::chrono::steady_clock::now();
  const std::string late = rig.get("/api/scene");
  EXPECT_EQ(statusOf(late), 503);
  EXPECT_NE(late.find("did not answer in time"), std::string::npos);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(statusOf(rig.get("/")), 200);
}

TEST(LivePageServer, RefusesPastEachBoundAtOnceAndGivesItsPlaceBack) {
  ServerRig rig;
  // A request that never finishes arriving: 408 at the request timeout.
  {
    Client slow(rig.port);
    slow.send("GET /api/scene HTTP/1.1\r\nHost: 127.0.0.1:");
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = slow.read(3s);
    EXPECT_EQ(statusOf(answer), 408) << answer;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  }
  // Headers past the bound: 431.
  EXPECT_EQ(statusOf(rig.get("/", "X-Pad: " + std::string(20000, 'a') + "\r\n")), 431);
  // A declared body past what the server reads at all: 413 before it is sent.
  {
    Client big(rig.port);
    big.send(
        fmt::format("POST /api/control HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Type: application/json\r\n"
                    "Content-Length: 5000000\r\n\r\n",
                    rig.port));
    EXPECT_EQ(statusOf(big.read(3s)), 413);
  }
  // Streams: two open, a third refused, a place freed when one closes.
  {
    auto stream = [&] {
      auto c = std::make_unique<Client>(rig.port);
      c->send(fmt::format("GET /api/stream?machine=0 HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", rig.port));
      std::string answer = c->read(3s, "\r\n\r\n");
      return std::pair(std::move(c), answer);
    };
    auto [a, sa] = stream();
    auto [b, sb] = stream();
    auto [c, sc] = stream();
    EXPECT_EQ(statusOf(sa), 200);
    EXPECT_EQ(statusOf(sb), 200);
    EXPECT_EQ(statusOf(sc), 503);
    EXPECT_NE((sc + c->read(1s)).find("close one"), std::string::npos);
    // A stream with nothing to send says so every second (and learns whether its page is still there).
    EXPECT_NE(a->read(1500ms, ": waiting").find(": waiting\n\n"), std::string::npos);
    a.reset();
    int again = 0;
    for (int i = 0; i < 40 && again != 200; ++i) {
      std::this_thread::sleep_for(100ms);
      again = statusOf(stream().second);  // opened and closed at once
    }
    EXPECT_EQ(again, 200);
  }
  // Connections: six held, a seventh refused at once; their places come back as they close. The
  // held ones get a request time long enough that a busy machine cannot end them first.
  {
    ServerLimits patient = ServerRig::small();
    patient.requestTimeout = 10s;
    ServerRig roomy(patient);
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 6; ++i) held.push_back(std::make_unique<Client>(roomy.port));
    for (int i = 0; i < 250 && roomy.server->openConnections() < 6; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(roomy.server->openConnections(), 6u);
    Client extra(roomy.port);
    const std::string answer = extra.read(1s);
    EXPECT_EQ(statusOf(answer), 503) << answer;
    EXPECT_NE(answer.find("Retry-After: 1"), std::string::npos);
    held.clear();
    for (int i = 0; i < 250 && roomy.server->openConnections() > 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(statusOf(roomy.get("/")), 200);
  }
  // A closed stream is noticed at its next heartbeat.
  for (int i = 0; i < 150 && rig.server->openConnections() > 0; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(rig.server->openConnections(), 0u);
  EXPECT_EQ(statusOf(rig.get("/api/scene")), 200);
}

std::chrono::nanoseconds processCpu() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
}

TEST(LivePageServer, RestsInsteadOfSpinningWhenDescriptorsRunOutAndServesAfterwards) {
  ServerRig rig;
  const std::string request =
      fmt::format("GET / HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nConnection: close\r\n\r\n", rig.port);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  rlimit low = before;
  low.rlim_cur = 256;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // Fill the descriptor table, then give one place to a client: the server's accept of it fails
  // for want of a descriptor, and the connection stays waiting in the backlog. Nothing is checked
  // until the descriptors are back (the sanitizers' own checks need one).
  std::vector<int> filler;
  int fd;
  while (filler.size() < 4096 && (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0) filler.push_back(fd);
  const int openError = errno;
  ::close(filler.back());
  filler.pop_back();
  auto waiting = std::make_unique<Client>(rig.port);
  const bool connected = waiting->connected();
  waiting->send(request);
  // A loop that woke at once for the same failing accept would burn this whole wait on a core.
  const auto cpu = processCpu();
  std::this_thread::sleep_for(500ms);
  const auto spent = processCpu() - cpu;
  for (const int held : filler) ::close(held);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
  ASSERT_EQ(openError, EMFILE);
  ASSERT_TRUE(connected);
  EXPECT_LT(spent, 150ms);
  EXPECT_EQ(statusOf(waiting->read(3s)), 200);
  EXPECT_EQ(statusOf(rig.get("/")), 200);
}

}  // namespace
}  // namespace swkit
