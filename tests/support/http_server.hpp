#pragma once
// A small scripted HTTP/1.1 server for tests and benchmarks: it listens on 127.0.0.1 on a port the
// system picks, answers one request per connection on its own thread, counts requests, and can
// misbehave on purpose (stay silent, cut a body short, trickle bytes, send a body without a
// length). Also a port with nothing listening and a listener that never answers.

#include "tests/support/loopback_port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace swkit::test {

/// One request as the server read it.
struct HttpExchange {
  std::string method, target, body;
  std::string raw;  ///< the request as received: head, blank line, body
  std::vector<std::pair<std::string, std::string>> headers;

  std::string header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (k.size() == name.size() && std::equal(k.begin(), k.end(), name.begin(), [](char a, char b) {
            return std::tolower(a) == std::tolower(b);
          }))
        return v;
    return {};
  }
};

/// How to answer.
struct ScriptedReply {
  enum class Kind {
    Normal,          ///< status, headers, Content-Length, body
    Silent,          ///< read the request, then never answer (the connection stays open)
    CutShort,        ///< announce the whole body, send `cutAfter` bytes of it, close
    Slow,            ///< send the status and headers, then the body one byte every `delay`
    CloseDelimited,  ///< no Content-Length: the body ends when the connection closes
  };
  Kind kind = Kind::Normal;
  int status = 200;
  std::string body;
  std::vector<std::string> headers;  ///< extra "Name: value" lines
  size_t cutAfter = 0;
  std::chrono::milliseconds delay{10};
  /// A large body shared between answers instead of `body` (benchmarks).
  std::shared_ptr<const std::string> sharedBody;
};

inline ScriptedReply reply(int status, std::string body = {}) {
  ScriptedReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}
inline ScriptedReply replyOf(ScriptedReply::Kind kind, std::string body = {}) {
  ScriptedReply r = reply(200, std::move(body));
  r.kind = kind;
  return r;
}
inline ScriptedReply cutShortReply(std::string body, size_t cutAfter) {
  ScriptedReply r = replyOf(ScriptedReply::Kind::CutShort, std::move(body));
  r.cutAfter = cutAfter;
  return r;
}
inline ScriptedReply slowReply(std::string body, std::chrono::milliseconds delay) {
  ScriptedReply r = replyOf(ScriptedReply::Kind::Slow, std::move(body));
  r.delay = delay;
  return r;
}

class TestHttpServer {
public:
  using Handler = std::function<ScriptedReply(const HttpExchange&)>;

  explicit TestHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 64) != 0)
      throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (::pipe(wake_) != 0) throw std::runtime_error("test server: no pipe");
    thread_ = std::thread([this] { run(); });
  }
  ~TestHttpServer() { stop(); }
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return port_; }
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  /// Requests read so far.
  int requests() const { return requests_.load(); }
  std::vector<HttpExchange> seen() const {
    std::lock_guard<std::mutex> l(mutex_);
    return seen_;
  }

  /// Stops the thread and closes every connection; the port refuses connections afterwards.
  void stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    char c = 1;
    (void)!::write(wake_[1], &c, 1);
    if (int fd = active_.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
    thread_.join();
    for (int fd : held_) ::close(fd);
    held_.clear();
    ::close(listen_);
    ::close(wake_[0]);
    ::close(wake_[1]);
  }

private:
  void run() {
    while (!stopping_) {
      pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (::poll(fds, 2, 200) <= 0 || stopping_) continue;
      if (!(fds[0].revents & POLLIN)) continue;
      int c = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      active_ = c;
      bool keep = serve(c);
      active_ = -1;
      if (keep)
        held_.push_back(c);
      else
        ::close(c);
    }
  }

  /// Reads with a bound on the wait, so a stuck client never stalls the server.
  bool readSome(int fd, std::string& into) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) <= 0) return false;
    char buf[65536];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    into.append(buf, static_cast<size_t>(n));
    return true;
  }

  bool sendAll(int fd, std::string_view data) {
    while (!data.empty() && !stopping_) {
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return data.empty();
  }

  static const char* reason(int status) {
    switch (status) {
      case 200:
        return "OK";
      case 302:
        return "Found";
      case 404:
        return "Not Found";
      case 500:
        return "Internal Server Error";
      default:
        return "Status";
    }
  }

  /// Answers one request; true when the connection must stay open.
  bool serve(int fd) {
    std::string in;
    size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos)
      if (in.size() > (1 << 16) || !readSome(fd, in)) return false;
    HttpExchange ex;
    std::string_view head(in.data(), end);
    size_t lineEnd = head.find("\r\n");
    std::string_view first = head.substr(0, lineEnd);
    size_t sp1 = first.find(' '), sp2 = first.find(' ', sp1 + 1);
    ex.method = std::string(first.substr(0, sp1));
    ex.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
    size_t length = 0;
    for (size_t pos = lineEnd; pos != std::string_view::npos && pos < head.size();) {
      size_t next = head.find("\r\n", pos + 2);
      std::string_view line =
          head.substr(pos + 2, next == std::string_view::npos ? std::string_view::npos : next - pos - 2);
      if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        std::string value(line.substr(colon + 1));
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        ex.headers.emplace_back(std::string(line.substr(0, colon)), value);
      }
      pos = next;
    }
    if (std::string cl = ex.header("Content-Length"); !cl.empty()) length = std::stoul(cl);
    ex.body = in.substr(end + 4);
    while (ex.body.size() < length)
      if (!readSome(fd, ex.body)) return false;
    ex.raw = std::string(head) + "\r\n\r\n" + ex.body;
    {
      std::lock_guard<std::mutex> l(mutex_);
      seen_.push_back(ex);
    }
    ++requests_;
    ScriptedReply r = handler_(ex);
    if (r.kind == ScriptedReply::Kind::Silent) return true;
    const std::string& body = r.sharedBody ? *r.sharedBody : r.body;

    std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
    if (r.kind != ScriptedReply::Kind::CloseDelimited)
      out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "Content-Type: application/octet-stream\r\nConnection: close\r\n";
    for (const std::string& h : r.headers) out += h + "\r\n";
    out += "\r\n";
    switch (r.kind) {
      case ScriptedReply::Kind::CutShort:
        sendAll(fd, out + body.substr(0, r.cutAfter));
        break;
      case ScriptedReply::Kind::Slow:
        if (!sendAll(fd, out)) break;
        for (char c : body) {
          if (stopping_ || !sendAll(fd, std::string_view(&c, 1))) break;
          std::this_thread::sleep_for(r.delay);
        }
        break;
      default:
        if (sendAll(fd, out)) sendAll(fd, body);
        break;
    }
    ::shutdown(fd, SHUT_WR);
    return false;
  }

  Handler handler_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> active_{-1};
  std::atomic<int> requests_{0};
  std::vector<int> held_;  // silent connections, closed on stop (server thread only until then)
  mutable std::mutex mutex_;
  std::vector<HttpExchange> seen_;
};

/// A loopback port with nothing listening: connections to it are refused.
inline int closedPort() { return freeLoopbackPort(); }

/// Listens on a loopback port but never accepts: the system completes the connection and the
/// client waits for an answer that never comes.
class SilentListener {
public:
  SilentListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentListener() { ::close(fd_); }
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace swkit::test
