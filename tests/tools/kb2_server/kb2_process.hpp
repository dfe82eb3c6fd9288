#pragma once
// The kb2-server program run as a child process on a free loopback port, and raw TCP clients for
// talking to a server the way a hostile client would.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace swkit::kb2 {

// The kb2-server program of this build folder.
inline std::filesystem::path serverProgram() {
  const char* binaryDir = std::getenv("SWKIT_BINARY_DIR");
  return std::filesystem::path(binaryDir ? binaryDir : ".") / "tools/kb2_server/kb2-server";
}

// kb2-server started with the given arguments (and `env` entries added to the environment); the
// constructor returns once it printed its port, or with port() 0 when it ended first (status()
// and output() then say why). The destructor kills it if it still runs.
class Kb2Process {
public:
  explicit Kb2Process(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    int out[2];
    if (::pipe(out) != 0) {
      return;
    }
    std::vector<std::string> argv{"kb2-server"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> rawArgs;
    for (std::string& arg : argv) {
      rawArgs.push_back(arg.data());
    }
    rawArgs.push_back(nullptr);
    // The child's environment is made here: between fork and exec only plain system calls.
    std::vector<std::string> entries = env;
    for (char** each = environ; *each != nullptr; ++each) {
      const std::string_view entry(*each);
      bool replaced = false;
      for (const std::string& own : env) {
        replaced = replaced || entry.substr(0, entry.find('=') + 1) == own.substr(0, own.find('=') + 1);
      }
      if (!replaced) {
        entries.emplace_back(entry);
      }
    }
    std::vector<char*> rawEnv;
    for (std::string& entry : entries) {
      rawEnv.push_back(entry.data());
    }
    rawEnv.push_back(nullptr);
    const std::string program = serverProgram().string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(out[1], STDERR_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execve(program.c_str(), rawArgs.data(), rawEnv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    output_ = out[0];
    std::string line;
    char c = 0;
    while (::read(output_, &c, 1) == 1 && c != '\n') {
      line.push_back(c);
    }
    printed_ = line + "\n";
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) == 0) {
      port_ = std::stoi(line.substr(prefix.size()));
    }
    // What it prints from here on is collected, so a verbose server never blocks on the pipe.
    reader_ = std::thread([this] {
      std::array<char, 4096> buffer{};
      ssize_t n = 0;
      while ((n = ::read(output_, buffer.data(), buffer.size())) > 0) {
        const std::lock_guard lock(mutex_);
        printed_.append(buffer.data(), static_cast<std::size_t>(n));
      }
    });
    if (port_ == 0) {
      wait(std::chrono::seconds(10));
    }
  }

  ~Kb2Process() {
    if (pid_ > 0 && status_ == kRunning) {
      ::kill(pid_, SIGKILL);
      wait(std::chrono::seconds(10));
    }
    if (reader_.joinable()) {
      reader_.join();
    }
    if (output_ >= 0) {
      ::close(output_);
    }
  }
  Kb2Process(const Kb2Process&) = delete;
  Kb2Process& operator=(const Kb2Process&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }

  // Resident memory of the process, in bytes (0 once it ended).
  std::size_t residentBytes() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string word;
    while (status >> word) {
      if (word == "VmRSS:") {
        std::size_t kib = 0;
        status >> kib;
        return kib * 1024;
      }
    }
    return 0;
  }

  // Sends SIGTERM and waits at most `limit` for the process to end; gives its exit status, -1
  // when it did not end by itself in time (it is then killed) or ended by a signal.
  int terminate(std::chrono::milliseconds limit) {
    if (status_ == kRunning) {
      ::kill(pid_, SIGTERM);
      wait(limit);
    }
    if (status_ == kRunning) {
      ::kill(pid_, SIGKILL);
      wait(std::chrono::seconds(10));
      status_ = -1;
    }
    return status_;
  }

  // The exit status once it ended.
  int status() const { return status_; }

  // Everything it printed so far (all of it once it ended).
  std::string output() {
    if (status_ != kRunning && reader_.joinable()) {
      reader_.join();
    }
    const std::lock_guard lock(mutex_);
    return printed_;
  }

private:
  static constexpr int kRunning = -2;

  void wait(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (status_ == kRunning && std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  pid_t pid_ = -1;
  int port_ = 0;
  int output_ = -1;
  int status_ = kRunning;
  std::mutex mutex_;
  std::string printed_;
  std::thread reader_;
};

// A raw TCP connection to 127.0.0.1:`port` from the loopback address `from` (every 127.x.y.z is
// the machine itself, so one test can be clients at several addresses).
class RawClient {
public:
  RawClient(const char* from, int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawClient() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }

  // Sends all of `bytes`; false when the connection no longer takes them.
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) {
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

  // True when something (an answer, or the end) can be read now.
  bool readable() const {
    pollfd ready{fd_, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
  }

  // What arrives until the peer closes, at most for `limit`.
  std::string read(std::chrono::milliseconds limit) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        return got;
      }
      std::array<char, 4096> buffer{};
      const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
      if (n <= 0) {
        return got;
      }
      got.append(buffer.data(), static_cast<std::size_t>(n));
    }
  }

private:
  int fd_ = -1;
};

// The status of an HTTP answer ("HTTP/1.1 431 ..." gives 431), 0 when there is none.
inline int statusOf(std::string_view answer) {
  if (answer.size() < 12 || !answer.starts_with("HTTP/1.")) {
    return 0;
  }
  return std::atoi(std::string(answer.substr(9, 3)).c_str());
}

// The body of an HTTP answer.
inline std::string bodyOf(std::string_view answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string_view::npos ? std::string() : std::string(answer.substr(end + 4));
}

}  // namespace swkit::kb2
