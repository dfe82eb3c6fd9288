#pragma once
// What swkit's two HTTP servers (the live page and kb2-server, both on libmicrohttpd behind a
// listening socket of their own) share at their front door: a peer's address as text, and whole
// answers written straight to a socket for a client refused before or while libmicrohttpd reads
// its request (one connection too many, a request that takes too long to arrive).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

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

}  // namespace swkit::detail
