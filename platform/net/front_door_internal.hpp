#pragma once
// What swkit's two HTTP servers (the live page and kb2-server, both on libmicrohttpd behind a
// listening socket of their own) share at their front door: the listening socket and its turn in
// the server's epoll loop, a peer's address as text, and whole answers written straight to a
// socket for a client refused before or while libmicrohttpd reads its request (one connection too
// many, a request that takes too long to arrive).

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace swkit::detail {

/// The peer's address as text; an IPv4 address mapped into IPv6 is shown (and counted) as IPv4.
inline std::string peerAddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (address == nullptr) return text;
  if (address->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_V4MAPPED(&ip))
      ::inet_ntop(AF_INET, &ip.s6_addr[12], text, sizeof text);
    else
      ::inet_ntop(AF_INET6, &ip, text, sizeof text);
  }
  return text;
}

/// The reason phrase of the statuses the servers answer with.
inline std::string_view httpReason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 413:
      return "Content Too Large";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Error";
  }
}

/// A whole answer that closes the connection; a 503 asks the client to come back in a second.
/// `extraHeaders` is written as given (each line ending in "\r\n").
inline std::string closingAnswer(int status, std::string_view contentType, std::string_view body,
                                 std::string_view extraHeaders = {}) {
  return fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\n{}Connection: close\r\n{}\r\n{}", status,
      httpReason(status), contentType, body.size(), extraHeaders, status == 503 ? "Retry-After: 1\r\n" : "",
      body);
}

/// Writes what fits of a short answer without waiting: a fresh socket's buffer holds it whole, so it
/// goes at once or not at all.
inline void sendAtOnce(int fd, std::string_view answer) {
  (void)::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

/// Refuses a connection at the door: writes `answer` at once, ends the sending side and reads away
/// what the client sent already, so that closing sends the answer and an orderly end instead of a
/// reset that could discard it; then closes the socket.
inline void refuseAtDoor(int fd, std::string_view answer) {
  sendAtOnce(fd, answer);
  ::shutdown(fd, SHUT_WR);
  char scratch[4096];
  for (int i = 0; i < 4 && ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT) > 0; ++i) {}
  ::close(fd);
}

/// The listening socket's turn in a server's epoll loop. Each turn accepts at most `perTurn`
/// connections, so a storm of them cannot starve the connections already open. When the process
/// or the system is out of descriptors (or the kernel out of memory) the socket is left out of the
/// loop for `pause`: the waiting connection stays in the backlog instead of waking the loop again
/// at once for an accept that fails the same way, which would spin a core for as long as the
/// descriptors stay short.
class AcceptGate {
public:
  using Clock = std::chrono::steady_clock;

  /// Adds `listenFd` to the loop `epollFd` (both stay owned by the caller). False when it cannot.
  bool open(int epollFd, int listenFd, int perTurn, Clock::duration pause) {
    epollFd_ = epollFd;
    listenFd_ = listenFd;
    perTurn_ = perTurn;
    pause_ = pause;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = listenFd_;
    return ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &event) == 0;
  }

  bool isListenSocket(int fd) const { return listenFd_ >= 0 && fd == listenFd_; }
  bool paused() const { return paused_; }

  /// Accepts what is waiting, up to the turn's share; each socket (non-blocking, close-on-exec)
  /// goes to `take(fd, address, length)`, which owns it from then on.
  template <class Take>
  void acceptSome(Take&& take) {
    if (listenFd_ < 0 || paused_) return;
    for (int n = 0; n < perTurn_; ++n) {
      sockaddr_storage peer{};
      socklen_t length = sizeof peer;
      const int fd =
          ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
          watch(false);
          resumes_ = Clock::now() + pause_;
          ++pauses_;
        }
        return;
      }
      take(fd, reinterpret_cast<const sockaddr*>(&peer), length);
    }
  }

  /// `wait`, shortened so that the loop wakes when accepting is due again.
  Clock::duration bound(Clock::duration wait, Clock::time_point now) const {
    if (!paused_) return wait;
    return std::min(wait, std::max<Clock::duration>(resumes_ - now, Clock::duration::zero()));
  }

  /// Watches the socket again once the pause is over.
  void resumeIfDue(Clock::time_point now) {
    if (paused_ && now >= resumes_) watch(true);
  }

  /// Takes the socket out of the loop for good (a server that drains or stops): connections not
  /// yet accepted wait in the backlog until the caller closes the socket.
  void leave() {
    if (listenFd_ >= 0) ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
    listenFd_ = -1;
    paused_ = false;
  }

  /// How many times accepting paused for want of descriptors.
  unsigned pauses() const { return pauses_; }

private:
  void watch(bool on) {
    epoll_event event{};
    event.events = on ? static_cast<std::uint32_t>(EPOLLIN) : 0u;
    event.data.fd = listenFd_;
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &event);
    paused_ = !on;
  }

  int epollFd_ = -1;
  int listenFd_ = -1;
  int perTurn_ = 1;
  Clock::duration pause_{};
  Clock::time_point resumes_{};
  bool paused_ = false;
  unsigned pauses_ = 0;
};

/// A non-blocking listening socket on the first address of `host` (numeric or a name) that binds
/// `port` (0: one the system picks), with SO_REUSEADDR for a quick restart but no sharing of a port
/// in use. Returns the descriptor and the bound port in `boundPort`; -1 and the reason in `why`
/// when no address binds.
inline int listenOn(const std::string& host, int port, int backlog, int& boundPort, std::string& why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
    why = "unknown address";
    return -1;
  }
  why = "no address";
  int fd = -1;
  for (const addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
    fd = ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol);
    if (fd < 0) {
      why = std::strerror(errno);
      continue;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(fd, at->ai_addr, at->ai_addrlen) != 0 || ::listen(fd, backlog) != 0) {
      why = std::strerror(errno);
      ::close(fd);
      fd = -1;
      continue;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                  : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  }
  ::freeaddrinfo(found);
  return fd;
}

}  // namespace swkit::detail
