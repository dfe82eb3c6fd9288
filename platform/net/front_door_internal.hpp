#pragma once
// What swkit's two HTTP servers (the live page and kb2-server, both on libmicrohttpd behind a
// listening socket of their own) share at their front door: the listening socket, a peer's
// address as text, and whole
// answers written straight to a socket for a client refused before or while libmicrohttpd reads
// its request (one connection too many, a request that takes too long to arrive).

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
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
