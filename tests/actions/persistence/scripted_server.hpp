#pragma once
// A small HTTP server on 127.0.0.1 for fault tests: it answers every request the same scripted
// way (a status and body, a body cut short, a slow answer, or no answer at all) and records the
// request lines and bodies it received. It runs on its own thread and stops, closing every
// connection, when destroyed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace swkit::test {

class ScriptedServer {
 public:
  enum class Mode {
    Answer,     // status and body, then close
    CutBody,    // announces the body's length, sends half of it, closes
    NeverAnswer,  // reads the request and keeps the connection open, silent
    Slow,       // waits `delay`, then answers
  };
  struct Script {
    Mode mode = Mode::Answer;
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};
  };

  explicit ScriptedServer(Script script) : script_(std::move(script)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_, 64) != 0)
      throw std::runtime_error("scripted server: cannot listen");
    socklen_t len = sizeof addr;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~ScriptedServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/KB2.php"; }
  /// Everything received so far, one entry per connection (request line, headers and body).
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  /// A loopback port with nothing listening on it.
  static int closedPort() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    return ntohs(addr.sin_port);
  }

 private:
  void run() {
    std::vector<int> open;
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      int c = ::accept(listen_, nullptr, nullptr);
      if (c < 0) continue;
      std::string request = readRequest(c);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
      }
      if (script_.mode == Mode::NeverAnswer) {
        open.push_back(c);
        continue;
      }
      if (script_.mode == Mode::Slow) {
        auto until = std::chrono::steady_clock::now() + script_.delay;
        while (!stop_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      std::string body = script_.body;
      std::string head = "HTTP/1.1 " + std::to_string(script_.status) + " Scripted\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
      if (script_.mode == Mode::CutBody) body.resize(body.size() / 2);
      sendAll(c, head + body);
      ::shutdown(c, SHUT_WR);
      ::close(c);
    }
    for (int c : open) ::close(c);
  }

  // Reads headers and, by Content-Length, the body (bounded in time).
  std::string readRequest(int c) {
    std::string data;
    size_t wanted = std::string::npos;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    char buf[4096];
    while (!stop_ && std::chrono::steady_clock::now() < until) {
      if (wanted != std::string::npos && data.size() >= wanted) break;
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      data.append(buf, static_cast<size_t>(n));
      size_t end = data.find("\r\n\r\n");
      if (wanted == std::string::npos && end != std::string::npos) {
        size_t length = 0;
        size_t at = data.find("Content-Length: ");
        if (at == std::string::npos) at = data.find("content-length: ");
        if (at != std::string::npos && at < end) length = std::stoul(data.substr(at + 16));
        wanted = end + 4 + length;
      }
    }
    return data;
  }

  static void sendAll(int c, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::send(c, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  Script script_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace swkit::test
