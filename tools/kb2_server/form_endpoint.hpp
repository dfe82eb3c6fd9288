#pragma once
// The HTTP side of kb2-server: one network thread runs libmicrohttpd's event loop over every
// connection, so a slow or idle client holds a connection slot and a little memory, never a
// thread; a bounded pool of worker threads answers the forms that need the store. What a client
// can make the server hold is bounded (HttpLimits); past a bound the client is answered at once
// (413, 431, 408, 503) and its memory goes back, while everyone else is still served.

#include "tools/kb2_server/form_fields.hpp"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace swkit::kb2 {

// What one client, and all of them together, can make the server hold.
struct HttpLimits {
  // Largest request body, in bytes (multipart and url-encoded alike); a larger one gets 413.
  std::size_t maxBodyBytes = std::size_t{32} << 20;
  // Request bodies held in memory at once, over all connections; a request that would take the
  // total past it gets 503.
  std::size_t maxBodyMemory = std::size_t{256} << 20;
  // Request line and headers, in bytes; past it the answer is 431.
  std::size_t maxHeaderBytes = std::size_t{16} << 10;
  // Header lines; past it the answer is 431.
  std::size_t maxHeaderLines = 100;
  // Time from accepting a connection to having its whole request (headers and body); past it
  // the answer is 408. The same time bounds a client that stops reading its answer.
  std::chrono::milliseconds requestTimeout{10'000};
  // Connections open at once; one more is answered 503 and closed.
  unsigned maxConnections = 1000;
  // Connections open at once from one client address; one more is answered 503 and closed.
  unsigned maxConnectionsPerAddress = 256;
};

// Answers form posts at one path.
class FormEndpoint {
public:
  using Clock = std::chrono::steady_clock;

  struct Handlers {
    // Called on the network thread with a whole form: an answer that needs nothing slow (a
    // wrong password, a bad field), or none when the form needs `answer`. Must not block.
    std::function<std::optional<Kb2Reply>(const FormFields&)> answerAtOnce;
    // Called on a worker thread with a form that `answerAtOnce` passed on, and the moment the
    // request had fully arrived.
    std::function<Kb2Reply(const FormFields&, Clock::time_point received)> answer;
  };

  // Listens on `host`:`port` (0: a free port) for POST requests to `path`, with `workers`
  // worker threads. Throws std::runtime_error when it cannot listen. With `logRefusals`, each
  // request refused for a bound is logged on stderr with the client's address.
  FormEndpoint(const std::string& host, int port, std::string path, HttpLimits limits, int workers,
               Handlers handlers, bool logRefusals);
  // Drains (see drain()).
  ~FormEndpoint();
  FormEndpoint(const FormEndpoint&) = delete;
  FormEndpoint& operator=(const FormEndpoint&) = delete;

  // The port listened on.
  int port() const;

  // Stops accepting connections, lets the requests in flight finish and be answered, then
  // closes what is left and returns: within twice the request timeout (a request still arriving
  // gets its whole time, its answer as long again), or longer while a worker still answers a
  // form handed to it (each is bounded by the handler's own deadline).
  void drain();

  // Connections open now (for tests and the log).
  std::size_t openConnections() const;

private:
  class Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace swkit::kb2
