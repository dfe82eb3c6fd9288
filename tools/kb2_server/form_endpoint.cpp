#include "tools/kb2_server/form_endpoint.hpp"

#include "platform/engine/root_file.hpp"
#include "platform/net/front_door_internal.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace swkit::kb2 {
namespace {

using Clock = FormEndpoint::Clock;
using namespace std::chrono_literals;

constexpr int kListenBacklog = 1024;
// How often the network thread looks for requests past their time while connections are open.
constexpr auto kSweepInterval = 50ms;
// How long accepting pauses when the process is out of file descriptors.
constexpr auto kAcceptPause = 100ms;
// Connections accepted per turn of the loop, so a connection storm cannot starve the others.
constexpr int kAcceptsPerTurn = 256;
// Buffer of the form parser (it holds one field name at most, and streams the values).
constexpr std::size_t kParserBuffer = 16 << 10;

std::string addressText(const sockaddr* address) { return detail::peerAddressText(address); }

// A whole answer written straight to a socket, for a client refused outside a request that
// libmicrohttpd presents (one connection too many, a request that takes too long to arrive).
std::string rawAnswer(int status, std::string_view text) {
  return detail::closingAnswer(status, "text/plain", text);
}

using detail::sendAtOnce;

void logLine(const std::string& line) { std::fputs(line.c_str(), stderr); }

void logFromLibrary(void*, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  std::string line = fmt::format("kb2-server: libmicrohttpd: {}", text);
  if (line.back() != '\n') {
    line.push_back('\n');
  }
  logLine(line);
}

}  // namespace

class FormEndpoint::Loop {
public:
  Loop(const std::string& host, int port, std::string path, HttpLimits limits, int workers, Handlers handlers,
       bool logRefusals)
      : path_(std::move(path)), limits_(limits), handlers_(std::move(handlers)), log_(logRefusals) {
    listen(host, port);
    epoll_ = FileDescriptor(::epoll_create1(EPOLL_CLOEXEC));
    wake_ = FileDescriptor(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (epoll_.get() < 0 || wake_.get() < 0) {
      throw std::runtime_error(
          fmt::format("kb2-server cannot set up its event loop: {}", std::strerror(errno)));
    }
    if (!gate_.open(epoll_.get(), listen_.get(), kAcceptsPerTurn, kAcceptPause)) {
      throw std::runtime_error(
          fmt::format("kb2-server cannot set up its event loop: {}", std::strerror(errno)));
    }
    watch(wake_.get(), EPOLLIN);
    startDaemon();
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
    try {
      if (info == nullptr) {
        throw std::runtime_error("kb2-server: libmicrohttpd gives no event descriptor");
      }
      watch(info->epoll_fd, EPOLLIN);
    } catch (...) {
      MHD_stop_daemon(daemon_);
      throw;
    }
    for (int i = 0; i < std::max(workers, 1); ++i) {
      workers_.emplace_back([this] { work(); });
    }
    network_ = std::thread([this] { run(); });
  }

  ~Loop() { drain(); }

  int port() const { return port_; }

  std::size_t openConnections() const { return open_.load(); }

  void drain() {
    if (network_.joinable()) {
      stopRequested_ = true;
      wakeUp();
      network_.join();
    }
    {
      std::lock_guard lock(jobsMutex_);
      workersStop_ = true;
    }
    jobsReady_.notify_all();
    for (std::thread& worker : workers_) {
      worker.join();
    }
    workers_.clear();
  }

private:
  // One accepted socket, from libmicrohttpd's "started" notice to its "closed" notice.
  struct Connection {
    MHD_Connection* mhd = nullptr;
    int fd = -1;
    std::string address;
    Clock::time_point accepted;
    // The request has not fully arrived yet: the request timeout applies.
    bool receiving = true;
    // Answered here, past libmicrohttpd (a bound reached while the body arrives): what the
    // client sends on is read away until the body ends or the request's time is up.
    bool answered = false;
    // Shut down here; libmicrohttpd closes it on its next turn.
    bool cut = false;
  };

  // One request, from its headers to libmicrohttpd's "completed" notice.
  struct Request {
    Loop* loop = nullptr;
    Connection* connection = nullptr;
    MHD_PostProcessor* parser = nullptr;
    FormFields form;
    // The value being filled by the parser; none while a repeated field is skipped.
    std::string* value = nullptr;
    std::size_t bodyBytes = 0;
    // Bytes of the body budget this request holds.
    std::size_t reserved = 0;
    // An application/x-www-form-urlencoded body (else multipart/form-data).
    bool urlEncoded = false;
    // Handed to a worker; the connection is suspended until it is answered.
    bool working = false;
    // The answer is queued; whatever else arrives is read away.
    bool queued = false;
    std::optional<Kb2Reply> reply;
    Clock::time_point received;
  };

  void listen(const std::string& host, int port) {
    std::string why;
    const int fd = detail::listenOn(host, port, kListenBacklog, port_, why);
    if (fd < 0) {
      throw std::runtime_error(port == 0
                                   ? fmt::format("kb2-server cannot listen on {}: {}", host, why)
                                   : fmt::format("kb2-server cannot listen on {}:{}: {}", host, port, why));
    }
    listen_ = FileDescriptor(fd);
  }

  void startDaemon() {
    // Room for the largest allowed header and libmicrohttpd's own records; the library refuses
    // (431) a header that outgrows it, so this also bounds what the parser reads before the
    // checks in admit().
    const std::size_t pool = std::max<std::size_t>(32 << 10, 2 * limits_.maxHeaderBytes + (16 << 10));
    // libmicrohttpd's own idle timeout, in whole seconds, comes after the request timeout, so the
    // sweep answers a request still arriving with 408 first; it ends a client that stops reading
    // its answer.
    const auto seconds =
        static_cast<unsigned>(std::chrono::ceil<std::chrono::seconds>(limits_.requestTimeout).count() + 1);
    unsigned flags = MHD_USE_EPOLL | MHD_USE_NO_LISTEN_SOCKET | MHD_ALLOW_SUSPEND_RESUME;
    if (log_) {
      flags |= MHD_USE_ERROR_LOG;
    }
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Loop::onRequest, this, MHD_OPTION_EXTERNAL_LOGGER, &logFromLibrary,
        nullptr, MHD_OPTION_CONNECTION_MEMORY_LIMIT, pool,
        // The connection bounds are applied when accepting; these are a second line only.
        MHD_OPTION_CONNECTION_LIMIT, limits_.maxConnections + 16u, MHD_OPTION_CONNECTION_TIMEOUT, seconds,
        MHD_OPTION_NOTIFY_COMPLETED, &Loop::onCompleted, this, MHD_OPTION_NOTIFY_CONNECTION,
        &Loop::onConnection, this, MHD_OPTION_END);
    if (daemon_ == nullptr) {
      throw std::runtime_error("kb2-server cannot start libmicrohttpd");
    }
  }

  void watch(int fd, std::uint32_t events) {
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &event) != 0) {
      throw std::runtime_error(fmt::format("kb2-server cannot watch a descriptor: {}", std::strerror(errno)));
    }
  }

  void wakeUp() {
    const std::uint64_t one = 1;
    (void)::write(wake_.get(), &one, sizeof one);
  }

  // The network thread: accepts, runs libmicrohttpd, hands whole forms to the workers and
  // answers them when they are done, cuts requests past their time, and drains on stop.
  void run() {
    epoll_event events[16];
    Clock::time_point nextSweep = Clock::now() + kSweepInterval;
    for (;;) {
      const Clock::time_point now = Clock::now();
      Clock::duration wait = 1h;
      MHD_UNSIGNED_LONG_LONG libraryWait = 0;
      if (MHD_get_timeout(daemon_, &libraryWait) == MHD_YES) {
        wait = std::min<Clock::duration>(
            wait, std::chrono::milliseconds(std::min<MHD_UNSIGNED_LONG_LONG>(libraryWait, 3'600'000)));
      }
      if (!connections_.empty()) {
        wait = std::min<Clock::duration>(wait, std::max<Clock::duration>(nextSweep - now, 0ms));
      }
      wait = gate_.bound(wait, now);
      if (draining_) {
        wait = std::min<Clock::duration>(wait, std::max<Clock::duration>(drainEnds_ - now, 0ms));
      }
      const int timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
      const int ready = ::epoll_wait(epoll_.get(), events, std::size(events), timeout);
      for (int i = 0; i < ready; ++i) {
        if (gate_.isListenSocket(events[i].data.fd)) {
          acceptSome();
        } else if (events[i].data.fd == wake_.get()) {
          std::uint64_t count = 0;
          (void)::read(wake_.get(), &count, sizeof count);
        }
      }
      answerFinished();
      MHD_run(daemon_);
      const Clock::time_point after = Clock::now();
      gate_.resumeIfDue(after);
      if (after >= nextSweep) {
        sweep(after);
        nextSweep = after + kSweepInterval;
      }
      if (stopRequested_ && !draining_) {
        beginDrain(after);
      }
      if (draining_ && suspended_ == 0 && (connections_.empty() || after >= drainEnds_)) {
        break;
      }
    }
    // Nothing is suspended here, as the library requires: every form handed to a worker has
    // been answered.
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
  }

  void beginDrain(Clock::time_point now) {
    draining_ = true;
    // Stop accepting: connections not yet accepted are refused by the system from here on.
    gate_.leave();
    listen_.close();
    // Requests still arriving get their full time; then the answers get as long again to go out.
    drainEnds_ = now + 2 * limits_.requestTimeout;
  }

  void acceptSome() {
    gate_.acceptSome([this](int fd, const sockaddr* address, socklen_t length) {
      std::string text = addressText(address);
      if (connections_.size() >= limits_.maxConnections) {
        refuse(fd, text, 503, "the server has too many connections open; try again shortly");
        return;
      }
      const auto counted = perAddress_.find(text);
      if (counted != perAddress_.end() && counted->second >= limits_.maxConnectionsPerAddress) {
        refuse(fd, text, 503, "too many connections from your address; try again shortly");
        return;
      }
      // libmicrohttpd owns the socket from here on, and closes it if it cannot take it.
      MHD_add_connection(daemon_, fd, address, length);
    });
  }

  void refuse(int fd, const std::string& address, int status, std::string_view why) {
    detail::refuseAtDoor(fd, rawAnswer(status, why));
    if (log_) {
      logLine(fmt::format("kb2-server: {} -> {} {}\n", address, status, why));
    }
  }

  // Cuts requests that are still arriving past the request timeout: the client gets 408 and
  // its connection is shut down, which libmicrohttpd sees on its next turn and closes.
  void sweep(Clock::time_point now) {
    for (Connection* connection : connections_) {
      if (connection->receiving && !connection->cut && now - connection->accepted >= limits_.requestTimeout) {
        connection->cut = true;
        if (!connection->answered) {
          const std::string why =
              fmt::format("the whole request must arrive within {} ms", limits_.requestTimeout.count());
          sendAtOnce(connection->fd, rawAnswer(408, why));
          if (log_) {
            logLine(fmt::format("kb2-server: {} -> 408 {}\n", connection->address, why));
          }
        }
        ::shutdown(connection->fd, SHUT_RDWR);
      }
    }
  }

  // Resumes the connections whose forms the workers have answered; libmicrohttpd then calls
  // onRequest again and the answer is queued there.
  void answerFinished() {
    std::vector<Request*> done;
    {
      std::lock_guard lock(doneMutex_);
      done.swap(done_);
    }
    for (Request* request : done) {
      request->working = false;
      --suspended_;
      MHD_resume_connection(request->connection->mhd);
    }
  }

  void work() {
    for (;;) {
      Request* request = nullptr;
      {
        std::unique_lock lock(jobsMutex_);
        jobsReady_.wait(lock, [this] { return workersStop_ || !jobs_.empty(); });
        if (jobs_.empty()) {
          return;
        }
        request = jobs_.front();
        jobs_.pop_front();
      }
      try {
        request->reply = handlers_.answer(request->form, request->received);
      } catch (const std::exception& error) {
        logLine(fmt::format("kb2-server: {}\n", error.what()));
        request->reply = Kb2Reply{500, "internal error", "text/plain"};
      }
      {
        std::lock_guard lock(doneMutex_);
        done_.push_back(request);
      }
      wakeUp();
    }
  }

  // --- libmicrohttpd's callbacks, all on the network thread ---

  static void onConnection(void* self, MHD_Connection* mhd, void** context,
                           MHD_ConnectionNotificationCode code) {
    static_cast<Loop*>(self)->connectionChanged(mhd, context, code);
  }

  void connectionChanged(MHD_Connection* mhd, void** context, MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* connection = new Connection;
      connection->mhd = mhd;
      connection->accepted = Clock::now();
      if (const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CONNECTION_FD)) {
        connection->fd = info->connect_fd;
      }
      if (const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
        connection->address = addressText(info->client_addr);
      }
      ++perAddress_[connection->address];
      connections_.insert(connection);
      open_ = connections_.size();
      *context = connection;
      return;
    }
    auto* connection = static_cast<Connection*>(*context);
    if (connection == nullptr) {
      return;
    }
    *context = nullptr;
    const auto counted = perAddress_.find(connection->address);
    if (counted != perAddress_.end() && --counted->second == 0) {
      perAddress_.erase(counted);
    }
    connections_.erase(connection);
    open_ = connections_.size();
    delete connection;
  }

  static void onCompleted(void* self, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
    auto* request = static_cast<Request*>(*context);
    if (request == nullptr) {
      return;
    }
    *context = nullptr;
    // A request that ended before its body did (the client went, or its time was up).
    if (request->parser != nullptr) {
      MHD_destroy_post_processor(request->parser);
    }
    static_cast<Loop*>(self)->release(*request);
    delete request;
  }

  static MHD_Result onRequest(void* self, MHD_Connection* mhd, const char* url, const char* method,
                              const char*, const char* data, size_t* size, void** context) {
    auto& loop = *static_cast<Loop*>(self);
    auto* request = static_cast<Request*>(*context);
    if (request == nullptr) {
      request = new Request;
      request->loop = &loop;
      const MHD_ConnectionInfo* info = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
      request->connection = info != nullptr ? static_cast<Connection*>(info->socket_context) : nullptr;
      *context = request;
      if (request->connection == nullptr) {
        return MHD_NO;
      }
      return loop.admit(mhd, *request, url, method);
    }
    if (request->queued) {
      // Answered while its body was arriving: the rest is read away, then the connection ends.
      const bool ended = *size == 0;
      *size = 0;
      return ended && request->connection->answered ? MHD_NO : MHD_YES;
    }
    if (*size != 0) {
      const std::size_t chunk = *size;
      *size = 0;
      return loop.take(*request, data, chunk);
    }
    return loop.finish(mhd, *request);
  }

  static MHD_Result onField(void* context, MHD_ValueKind, const char* key, const char*, const char*,
                            const char*, const char* data, uint64_t offset, size_t size) {
    auto& request = *static_cast<Request*>(context);
    if (offset == 0) {
      // A new field; a repeated name keeps its first value.
      request.value = request.form.start(key != nullptr ? key : "");
    }
    if (request.value != nullptr && size != 0) {
      request.value->append(data, size);
    }
    return MHD_YES;
  }

  // The headers have arrived: checks them against the bounds and prepares the form parser.
  MHD_Result admit(MHD_Connection* mhd, Request& request, const char* url, const char* method) {
    std::size_t headerBytes = 0;
    if (const MHD_ConnectionInfo* info =
            MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE)) {
      headerBytes = info->header_size;
    }
    const auto lines = static_cast<std::size_t>(
        std::max(0, MHD_get_connection_values(mhd, MHD_HEADER_KIND, nullptr, nullptr)));
    if (headerBytes > limits_.maxHeaderBytes || lines > limits_.maxHeaderLines) {
      return refuse(mhd, request, 431,
                    fmt::format("the request line and headers may take {} bytes in at most {} lines",
                                limits_.maxHeaderBytes, limits_.maxHeaderLines));
    }
    if (std::string_view(url) != path_) {
      return queue(mhd, request, Kb2Reply{404, "not found", "text/plain"});
    }
    if (std::string_view(method) != MHD_HTTP_METHOD_POST) {
      return queue(mhd, request, Kb2Reply{405, "only POST is answered here", "text/plain"});
    }
    if (const char* declared =
            MHD_lookup_connection_value(mhd, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
      std::uint64_t length = 0;
      const std::string_view text(declared);
      const auto parsed = std::from_chars(text.data(), text.data() + text.size(), length);
      if (parsed.ec == std::errc() && length > limits_.maxBodyBytes) {
        return refuse(mhd, request, 413, tooLarge());
      }
      if (parsed.ec == std::errc() && !reserve(request, static_cast<std::size_t>(length))) {
        return refuse(mhd, request, 503, busy());
      }
    }
    request.parser = MHD_create_post_processor(mhd, kParserBuffer, &Loop::onField, &request);
    if (request.parser == nullptr) {
      return queue(mhd, request, Kb2Reply{400, "expected an HTML form post", "text/plain"});
    }
    const char* type = MHD_lookup_connection_value(mhd, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
    request.urlEncoded =
        type != nullptr && ::strncasecmp(type, MHD_HTTP_POST_ENCODING_FORM_URLENCODED,
                                         std::strlen(MHD_HTTP_POST_ENCODING_FORM_URLENCODED)) == 0;
    return MHD_YES;
  }

  // A piece of the body.
  MHD_Result take(Request& request, const char* data, std::size_t size) {
    if (request.parser == nullptr) {
      return MHD_YES;
    }
    request.bodyBytes += size;
    if (request.bodyBytes > limits_.maxBodyBytes) {
      return refuseArriving(request, 413, tooLarge());
    }
    if (request.bodyBytes > request.reserved && !reserve(request, request.bodyBytes - request.reserved)) {
      return refuseArriving(request, 503, busy());
    }
    if (MHD_post_process(request.parser, data, size) != MHD_YES) {
      return refuseArriving(request, 400, "the form could not be read");
    }
    return MHD_YES;
  }

  // Answers a request while its body is still arriving, which libmicrohttpd cannot queue an
  // answer for: written to the socket here, then the rest of the body is read away (within the
  // request's time) and the connection ends. What the request held goes back at once.
  MHD_Result refuseArriving(Request& request, int status, const std::string& why) {
    Connection& connection = *request.connection;
    sendAtOnce(connection.fd, rawAnswer(status, why));
    ::shutdown(connection.fd, SHUT_WR);
    connection.answered = true;
    if (log_) {
      logLine(fmt::format("kb2-server: {} -> {} {}\n", connection.address, status, why));
    }
    if (request.parser != nullptr) {
      MHD_destroy_post_processor(request.parser);
      request.parser = nullptr;
    }
    request.queued = true;
    request.form = FormFields();
    release(request);
    return MHD_YES;
  }

  // The whole request has arrived, or a worker has answered it.
  MHD_Result finish(MHD_Connection* mhd, Request& request) {
    if (request.reply) {
      const Kb2Reply reply = std::move(*request.reply);
      request.reply.reset();
      return queue(mhd, request, reply);
    }
    if (request.working) {
      return MHD_YES;
    }
    request.connection->receiving = false;
    if (request.parser != nullptr) {
      const MHD_Result whole = MHD_destroy_post_processor(request.parser);
      request.parser = nullptr;
      // The parser calls a url-encoded body that ends in a name without "=" unfinished; the
      // fields before it are whole. A multipart body must end in its closing boundary.
      if (whole != MHD_YES && !request.urlEncoded) {
        return queue(mhd, request, Kb2Reply{400, "the form could not be read", "text/plain"});
      }
    }
    request.received = Clock::now();
    std::optional<Kb2Reply> atOnce;
    try {
      atOnce = handlers_.answerAtOnce(request.form);
    } catch (const std::exception& error) {
      logLine(fmt::format("kb2-server: {}\n", error.what()));
      atOnce = Kb2Reply{500, "internal error", "text/plain"};
    }
    if (atOnce) {
      return queue(mhd, request, *atOnce);
    }
    request.working = true;
    ++suspended_;
    MHD_suspend_connection(mhd);
    {
      std::lock_guard lock(jobsMutex_);
      jobs_.push_back(&request);
    }
    jobsReady_.notify_one();
    return MHD_YES;
  }

  MHD_Result refuse(MHD_Connection* mhd, Request& request, int status, const std::string& why) {
    if (log_) {
      logLine(fmt::format("kb2-server: {} -> {} {}\n", request.connection->address, status, why));
    }
    return queue(mhd, request, Kb2Reply{status, why, "text/plain"});
  }

  MHD_Result queue(MHD_Connection* mhd, Request& request, Kb2Reply reply) {
    request.connection->receiving = false;
    if (request.parser != nullptr) {
      MHD_destroy_post_processor(request.parser);
      request.parser = nullptr;
    }
    // The body goes out from a copy the response owns; the form is not needed any more.
    auto* body = new std::string(std::move(reply.body));
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), [](void* owned) { delete static_cast<std::string*>(owned); }, body);
    if (response == nullptr) {
      delete body;
      return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    // One request per connection: a client never keeps a slot between requests.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    if (reply.status == 405) {
      MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, MHD_HTTP_METHOD_POST);
    }
    if (reply.status == 503) {
      MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, "1");
    }
    const MHD_Result queued = MHD_queue_response(mhd, static_cast<unsigned>(reply.status), response);
    MHD_destroy_response(response);
    request.queued = true;
    request.form = FormFields();
    release(request);
    return queued;
  }

  bool reserve(Request& request, std::size_t bytes) {
    if (bytes > limits_.maxBodyMemory - std::min(bodyMemory_, limits_.maxBodyMemory)) {
      return false;
    }
    bodyMemory_ += bytes;
    request.reserved += bytes;
    return true;
  }

  void release(Request& request) {
    bodyMemory_ -= request.reserved;
    request.reserved = 0;
  }

  std::string tooLarge() const {
    return fmt::format("the body may take at most {} bytes", limits_.maxBodyBytes);
  }

  static std::string busy() { return "the server holds as many request bodies as it may; try again shortly"; }

  const std::string path_;
  const HttpLimits limits_;
  const Handlers handlers_;
  const bool log_;
  int port_ = 0;
  FileDescriptor listen_;
  FileDescriptor epoll_;
  FileDescriptor wake_;
  MHD_Daemon* daemon_ = nullptr;

  // Network thread only.
  std::unordered_set<Connection*> connections_;
  std::unordered_map<std::string, unsigned> perAddress_;
  std::size_t bodyMemory_ = 0;
  int suspended_ = 0;
  bool draining_ = false;
  Clock::time_point drainEnds_;
  detail::AcceptGate gate_;

  std::atomic<bool> stopRequested_{false};
  std::atomic<std::size_t> open_{0};

  std::mutex jobsMutex_;
  std::condition_variable jobsReady_;
  std::deque<Request*> jobs_;
  bool workersStop_ = false;
  std::vector<std::thread> workers_;

  std::mutex doneMutex_;
  std::vector<Request*> done_;

  std::thread network_;
};

FormEndpoint::FormEndpoint(const std::string& host, int port, std::string path, HttpLimits limits,
                           int workers, Handlers handlers, bool logRefusals)
    : loop_(std::make_unique<Loop>(host, port, std::move(path), limits, workers, std::move(handlers),
                                   logRefusals)) {}

FormEndpoint::~FormEndpoint() = default;

int FormEndpoint::port() const { return loop_->port(); }

void FormEndpoint::drain() { loop_->drain(); }

std::size_t FormEndpoint::openConnections() const { return loop_->openConnections(); }

}  // namespace swkit::kb2
