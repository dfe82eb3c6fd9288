#include "player/live_page/server.hpp"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <deque>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "platform/engine/bounded_json.hpp"
#include "platform/engine/root_file.hpp"
#include "platform/net/front_door_internal.hpp"
#include "player/live_page/live_page.hpp"
#include "player/live_page/web_assets.hpp"

namespace swkit {

namespace {

bool isLoopback(std::string_view addr) {
  return addr == "localhost" || addr == "::1" || addr.starts_with("127.");
}

bool isIpLiteral(std::string_view h) {
  if (h.empty()) return false;
  if (h.front() == '[') return h.back() == ']';
  for (char c : h)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.')) return false;
  return true;
}

}  // namespace

bool livePageHostAllowed(std::string_view host, std::string_view bind, int port) {
  const std::string suffix = ":" + std::to_string(port);
  if (!host.ends_with(suffix)) return false;
  std::string_view name = host.substr(0, host.size() - suffix.size());
  std::string_view served = bind.empty() ? std::string_view("127.0.0.1") : bind;
  if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
    if (name.substr(1, name.size() - 2) == served) return true;
  } else if (name == served) {
    return true;
  }
  if (isLoopback(served) && (name == "localhost" || name == "127.0.0.1" || name == "[::1]")) return true;
  // Bound to every address: any address literal reaches us, a name does not.
  if ((served == "0.0.0.0" || served == "::") && isIpLiteral(name)) return true;
  return false;
}

bool livePageOnLoopback(std::string_view bind) { return bind.empty() || isLoopback(bind); }

}  // namespace swkit

namespace swkit::live_page {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr auto kSweepInterval = 100ms;  // how often requests past their time are looked for
constexpr auto kStreamHeartbeat = 1s;   // a stream with nothing to send says so this often
constexpr int kListenBacklog = 64;
constexpr int kAcceptsPerTurn = 32;
constexpr auto kAcceptPause = 100ms;  // accepting rests this long when descriptors run out
constexpr const char* kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src data:; connect-src 'self'; "
    "frame-ancestors 'none'";

/// A whole answer written straight to a socket that libmicrohttpd has not taken (or is still
/// reading a request from): {"error": why}, and the connection closes.
std::string rawAnswer(int status, std::string_view why) {
  return detail::closingAnswer(status, "application/json", jsonText(errorJson(why)),
                               "Cache-Control: no-store\r\n");
}

using detail::sendAtOnce;

std::string addressText(const sockaddr* a) { return detail::peerAddressText(a); }

/// A whole number and nothing else.
std::optional<int> wholeNumber(const char* text) {
  if (!text) return std::nullopt;
  const std::string_view s(text);
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

}  // namespace

std::string threeFilePath(std::string_view rest) {
  constexpr size_t kMaxPath = 512;
  if (rest.empty() || rest.size() > kMaxPath || !rest.ends_with(".js")) return {};
  for (size_t at = 0; at <= rest.size();) {
    size_t end = rest.find('/', at);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view name = rest.substr(at, end - at);
    if (name.empty() || name == "." || name == "..") return {};
    for (char c : name)
      if (c == '\\' || static_cast<unsigned char>(c) < 0x20) return {};
    at = end + 1;
  }
  return std::string(rest);
}

std::string mediaType(std::string_view contentType) {
  std::string_view t = contentType.substr(0, contentType.find(';'));
  auto space = [](char c) { return c == ' ' || c == '\t'; };
  while (!t.empty() && space(t.front())) t.remove_prefix(1);
  while (!t.empty() && space(t.back())) t.remove_suffix(1);
  std::string out(t);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

class Server::Loop {
public:
  Loop(Hub& hub, Routes routes, std::string bind, int port, ServerLimits limits)
      : hub_(hub), routes_(std::move(routes)), bind_(std::move(bind)), port_(port), limits_(limits) {
    if (bind_.empty()) bind_ = "127.0.0.1";
  }
  ~Loop() { stop(); }

  int start() {
    listen();
    wake_ = FileDescriptor(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    epoll_ = FileDescriptor(::epoll_create1(EPOLL_CLOEXEC));
    if (wake_.get() < 0 || epoll_.get() < 0)
      throw std::runtime_error("the inspector cannot start its event loop");
    startDaemon();
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
    if (!gate_.open(epoll_.get(), listen_.get(), kAcceptsPerTurn, kAcceptPause))
      throw std::runtime_error("the inspector cannot start its event loop");
    watch(wake_.get());
    watch(info->epoll_fd);
    {
      std::lock_guard<std::mutex> l(hub_.lock);
      hub_.onDeliver = [this] { wakeUp(); };
    }
    layout_ = std::thread([this] { layoutThread(); });
    network_ = std::thread([this] { run(); });
    return port_;
  }

  void stop() {
    if (!network_.joinable()) return;
    stopping_ = true;
    wakeUp();
    network_.join();
    {
      std::lock_guard<std::mutex> l(layoutLock_);
      layoutStop_ = true;
    }
    layoutReady_.notify_all();
    layout_.join();
    {
      std::lock_guard<std::mutex> l(hub_.lock);
      hub_.onDeliver = nullptr;
    }
  }

  std::string url() const {
    return bind_.find(':') != std::string::npos ? fmt::format("http://[{}]:{}/", bind_, port_)
                                                : fmt::format("http://{}:{}/", bind_, port_);
  }

  size_t openConnections() const { return open_.load(); }

private:
  /// One accepted socket, from libmicrohttpd's "started" notice to its "closed" notice.
  struct Connection {
    MHD_Connection* mhd = nullptr;
    int fd = -1;
    std::string address;
    Clock::time_point since;  ///< accepted, or its last request answered
    bool receiving = true;    ///< a request is arriving: the request timeout applies
    bool cut = false;         ///< answered 408 and shut down here; libmicrohttpd closes it next
  };

  enum class Route { File, Scene, Graph, Stream, Trace, Control, ViewStream, ViewFrame, Edit, Three };

  /// One request, from its headers to libmicrohttpd's "completed" notice.
  struct Request {
    MHD_Connection* mhd = nullptr;
    Connection* connection = nullptr;
    Route route = Route::File;
    const WebFile* file = nullptr;
    std::string threeFile;       ///< below Routes::threeDir
    std::optional<Reply> reply;  ///< the answer, once known (a refusal is known before the body is read)
    std::string body;
    size_t bodyBytes = 0;
    uint64_t waiting = 0;  ///< waiting (suspended) for the engine or the layout thread: its ticket
    Clock::time_point asked;
    int machine = -1;
  };

  /// An open event stream: what the content reader sends from (freed with its response).
  struct Stream {
    Loop* loop = nullptr;
    MHD_Connection* mhd = nullptr;
    std::shared_ptr<Page> page;
    std::string pending;  ///< text taken from the outbox, not yet sent
    size_t at = 0;
    bool suspended = false;
    Clock::time_point lastWrite;
  };

  /// A reply for a waiting request, from another thread.
  struct Done {
    uint64_t ticket;
    Reply reply;
  };

  // ---- setup -------------------------------------------------------------------------------

  void listen() {
    std::string why;
    const int fd = detail::listenOn(bind_, port_, kListenBacklog, port_, why);
    if (fd < 0) throw std::runtime_error(fmt::format("the inspector cannot listen on {}:{}", bind_, port_));
    listen_ = FileDescriptor(fd);
  }

  void startDaemon() {
    // libmicrohttpd's own idle timeout, in whole seconds, comes after the request timeout, so
    // the sweep answers a request still arriving with 408 first; it ends a connection whose
    // client stops reading its answer.
    const auto seconds =
        static_cast<unsigned>(std::chrono::ceil<std::chrono::seconds>(limits_.requestTimeout).count() + 1);
    daemon_ = MHD_start_daemon(
        MHD_USE_EPOLL | MHD_USE_NO_LISTEN_SOCKET | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr,
        &Loop::onRequest, this, MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(kConnectionMemory),
        // The connection bounds are applied when accepting; these are a second line only.
        MHD_OPTION_CONNECTION_LIMIT, limits_.maxConnections + 8u, MHD_OPTION_CONNECTION_TIMEOUT, seconds,
        MHD_OPTION_NOTIFY_COMPLETED, &Loop::onCompleted, this, MHD_OPTION_NOTIFY_CONNECTION,
        &Loop::onConnection, this, MHD_OPTION_END);
    if (!daemon_) throw std::runtime_error("the inspector cannot start libmicrohttpd");
  }

  void watch(int fd) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    if (::epoll_ctl(epoll_.get(), EPOLL_CTL_ADD, fd, &e) != 0)
      throw std::runtime_error("the inspector cannot start its event loop");
  }

  void wakeUp() {
    const uint64_t one = 1;
    (void)::write(wake_.get(), &one, sizeof one);
  }

  // ---- the server thread -------------------------------------------------------------------

  void run() {
    epoll_event events[16];
    Clock::time_point nextSweep = Clock::now() + kSweepInterval;
    while (!stopping_) {
      Clock::duration wait = std::max<Clock::duration>(nextSweep - Clock::now(), 0ms);
      MHD_UNSIGNED_LONG_LONG libraryWait = 0;
      if (MHD_get_timeout(daemon_, &libraryWait) == MHD_YES)
        wait = std::min<Clock::duration>(wait, std::chrono::milliseconds(libraryWait));
      wait = gate_.bound(wait, Clock::now());
      const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
      const int ready = ::epoll_wait(epoll_.get(), events, static_cast<int>(std::size(events)), ms);
      for (int i = 0; i < ready; ++i) {
        if (gate_.isListenSocket(events[i].data.fd)) {
          acceptSome();
        } else if (events[i].data.fd == wake_.get()) {
          uint64_t count = 0;
          (void)::read(wake_.get(), &count, sizeof count);
        }
      }
      answerDone();
      resumeStreams(false);
      MHD_run(daemon_);
      const Clock::time_point now = Clock::now();
      gate_.resumeIfDue(now);
      if (now >= nextSweep) {
        sweep(now);
        nextSweep = now + kSweepInterval;
      }
    }
    // libmicrohttpd must have nothing suspended when it stops: the hub is stopped, so every
    // stream ends and every waiting request has its 503.
    answerDone();
    resumeStreams(true);
    for (auto& [ticket, r] : waiting_) {
      r->reply = unavailable("the inspector is stopping");
      r->waiting = 0;
      MHD_resume_connection(mhdOf(*r));
    }
    waiting_.clear();
    MHD_run(daemon_);
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
  }

  void acceptSome() {
    gate_.acceptSome([this](int fd, const sockaddr* address, socklen_t length) {
      const std::string text = addressText(address);
      if (connections_.size() >= limits_.maxConnections) {
        refuse(fd, fmt::format("the inspector has {} connections open, the most it serves; try again shortly",
                               limits_.maxConnections));
        return;
      }
      if (perAddress_[text] >= limits_.maxConnectionsPerAddress) {
        refuse(fd, fmt::format(
                       "{} connections from your address are open, the most the inspector serves; try again "
                       "shortly",
                       limits_.maxConnectionsPerAddress));
        return;
      }
      // libmicrohttpd owns the socket from here on, and closes it if it cannot take it.
      MHD_add_connection(daemon_, fd, address, length);
    });
  }

  static void refuse(int fd, std::string_view why) { detail::refuseAtDoor(fd, rawAnswer(503, why)); }

  /// Requests still arriving past the request timeout get 408 and their connection is shut
  /// down, which libmicrohttpd sees on its next turn and closes; requests waiting for the engine
  /// past the reply timeout get 503; streams idle for a second send their heartbeat.
  void sweep(Clock::time_point now) {
    for (Connection* c : connections_)
      if (c->receiving && !c->cut && now - c->since >= limits_.requestTimeout) {
        c->cut = true;
        sendAtOnce(c->fd, rawAnswer(408, fmt::format("the whole request must arrive within {} ms",
                                                     limits_.requestTimeout.count())));
        ::shutdown(c->fd, SHUT_RDWR);
      }
    for (auto it = waiting_.begin(); it != waiting_.end();) {
      Request& r = *it->second;
      if (now - r.asked < limits_.replyTimeout) {
        ++it;
        continue;
      }
      r.reply = unavailable("the run did not answer in time");
      r.waiting = 0;
      MHD_resume_connection(mhdOf(r));
      it = waiting_.erase(it);
    }
    for (Stream* s : streams_)
      if (s->suspended && now - s->lastWrite >= kStreamHeartbeat) {
        s->suspended = false;
        MHD_resume_connection(s->mhd);
      }
  }

  /// Resumes the streams that have something to send (or end); `all`: every stream.
  void resumeStreams(bool all) {
    std::lock_guard<std::mutex> l(hub_.lock);
    for (Stream* s : streams_)
      if (s->suspended && (all || s->page->closed || !s->page->outbox.empty())) {
        s->suspended = false;
        MHD_resume_connection(s->mhd);
      }
  }

  /// Resumes the requests whose replies came back.
  void answerDone() {
    std::deque<Done> done;
    {
      std::lock_guard<std::mutex> l(doneLock_);
      done.swap(done_);
    }
    for (Done& d : done) {
      auto it = waiting_.find(d.ticket);
      if (it == waiting_.end()) continue;  // answered 503 already
      Request& r = *it->second;
      waiting_.erase(it);
      r.waiting = 0;
      if (r.route == Route::Graph && d.reply.status == 200 && d.reply.type == "text/vnd.graphviz") {
        wait(r);  // laid out on the layout thread next
        postLayout(r.waiting, r.machine, std::move(d.reply.body));
        continue;
      }
      r.reply = std::move(d.reply);
      MHD_resume_connection(mhdOf(r));
    }
  }

  /// What another thread calls with a reply for ticket `t`.
  std::function<void(Reply)> replyTo(uint64_t t) {
    return [this, t](Reply reply) {
      {
        std::lock_guard<std::mutex> l(doneLock_);
        done_.push_back({t, std::move(reply)});
      }
      wakeUp();
    };
  }

  void wait(Request& r) {
    r.waiting = ++tickets_;
    r.asked = Clock::now();
    waiting_[r.waiting] = &r;
  }

  static MHD_Connection* mhdOf(const Request& r) { return r.mhd; }

  // ---- libmicrohttpd's callbacks (server thread) --------------------------------------------

  static void onConnection(void* cls, MHD_Connection* mhd, void** context,
                           MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<Loop*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* c = new Connection;
      c->mhd = mhd;
      c->fd = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CONNECTION_FD)->connect_fd;
      c->address = addressText(MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_CLIENT_ADDRESS)->client_addr);
      c->since = Clock::now();
      *context = c;
      self->connections_.insert(c);
      ++self->perAddress_[c->address];
      ++self->open_;
    } else if (auto* c = static_cast<Connection*>(*context)) {
      self->connections_.erase(c);
      if (--self->perAddress_[c->address] == 0) self->perAddress_.erase(c->address);
      --self->open_;
      delete c;
      *context = nullptr;
    }
  }

  static void onCompleted(void* cls, MHD_Connection* mhd, void** context, MHD_RequestTerminationCode) {
    auto* self = static_cast<Loop*>(cls);
    auto* r = static_cast<Request*>(*context);
    if (!r) return;
    if (r->waiting) self->waiting_.erase(r->waiting);
    // The connection's next request gets its own time.
    if (const MHD_ConnectionInfo* i = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT))
      if (auto* c = static_cast<Connection*>(i->socket_context)) {
        c->receiving = true;
        c->since = Clock::now();
      }
    delete r;
    *context = nullptr;
  }

  static MHD_Result onRequest(void* cls, MHD_Connection* mhd, const char* url, const char* method,
                              const char*, const char* upload, size_t* uploadSize, void** context) {
    auto* self = static_cast<Loop*>(cls);
    auto* r = static_cast<Request*>(*context);
    if (!r) {
      r = new Request;
      r->mhd = mhd;
      *context = r;
      if (const MHD_ConnectionInfo* i = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_SOCKET_CONTEXT))
        r->connection = static_cast<Connection*>(i->socket_context);
      return self->admit(mhd, url, method, *r);
    }
    if (*uploadSize > 0) {
      r->bodyBytes += *uploadSize;
      if (r->bodyBytes > self->limits_.maxPayload) return MHD_NO;  // sent without a length: closed
      if (!r->reply && r->body.size() + *uploadSize <= self->limits_.maxControlBody)
        r->body.append(upload, *uploadSize);
      else if (!r->reply)
        r->reply = badRequest(
            fmt::format("request body too large (at most {} bytes)", self->limits_.maxControlBody));
      *uploadSize = 0;
      return MHD_YES;
    }
    // The whole request is in.
    if (r->connection) r->connection->receiving = false;
    if (r->reply) return queue(mhd, *r->reply);
    if (r->waiting) return MHD_YES;  // resumed early: still waiting
    return self->dispatch(mhd, *r);
  }

  /// The checks made once the headers are in: header size and count (431 at once), a declared
  /// body too large (413 at once), Host and Origin (403), the route (404). A refusal other than
  /// those made at once waits until the body has been read away.
  MHD_Result admit(MHD_Connection* mhd, std::string_view url, std::string_view method, Request& r) {
    const MHD_ConnectionInfo* size = MHD_get_connection_info(mhd, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    const int lines = MHD_get_connection_values(mhd, MHD_HEADER_KIND, nullptr, nullptr);
    if ((size && size->header_size > limits_.maxHeaderBytes) || lines < 0 ||
        static_cast<size_t>(lines) > limits_.maxHeaderLines)
      return queue(mhd, Reply{431, jsonText(errorJson(
                                       fmt::format("request headers too large (at most {} bytes in {} lines)",
                                                   limits_.maxHeaderBytes, limits_.maxHeaderLines)))});
    if (const char* length =
            MHD_lookup_connection_value(mhd, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
      unsigned long long n = 0;
      const std::string_view s(length);
      auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
      if (ec == std::errc() && end == s.data() + s.size() && n > limits_.maxPayload)
        return queue(mhd, Reply{413, jsonText(errorJson(fmt::format(
                                         "request body too large (at most {} bytes)", limits_.maxPayload)))});
    }
    const char* host = MHD_lookup_connection_value(mhd, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
    if (!livePageHostAllowed(host ? host : "", bind_, port_)) {
      r.reply = Reply{403, "forbidden: the Host header does not name this inspector\n", "text/plain"};
      return MHD_YES;
    }
    const bool get = method == "GET" || method == "HEAD";
    if (method == "POST") {
      // A page from elsewhere may post to a loopback address; only our own page may control.
      const char* o = MHD_lookup_connection_value(mhd, MHD_HEADER_KIND, "Origin");
      const std::string_view origin = o ? o : "";
      if (!origin.empty() &&
          !(origin.starts_with("http://") && livePageHostAllowed(origin.substr(7), bind_, port_))) {
        r.reply = Reply{403, "forbidden: the request comes from another page\n", "text/plain"};
        return MHD_YES;
      }
    }
    if (get && url == "/api/scene")
      r.route = Route::Scene;
    else if (get && url == "/api/graph")
      r.route = Route::Graph;
    else if (get && url == "/api/stream")
      r.route = Route::Stream;
    else if (get && url == "/api/trace")
      r.route = Route::Trace;
    else if (method == "POST" && url == "/api/control")
      r.route = Route::Control;
    else if (get && url == "/api/view")
      r.route = Route::ViewStream;
    else if (method == "POST" && url == "/api/view")
      r.route = Route::ViewFrame;
    else if (method == "POST" && url == "/api/edit")
      r.route = Route::Edit;
    else if (get && url.starts_with("/three/") && !(r.threeFile = threeFilePath(url.substr(7))).empty())
      r.route = Route::Three;
    else if (get && (r.file = webFile(url)))
      r.route = Route::File;
    else
      r.reply = Reply{404, "", "text/plain"};
    return MHD_YES;
  }

  /// Answers a whole request, or hands it on and suspends its connection until the reply.
  MHD_Result dispatch(MHD_Connection* mhd, Request& r) {
    switch (r.route) {
      case Route::File: {
        MHD_Response* res = MHD_create_response_from_buffer(
            r.file->body.size(), const_cast<char*>(r.file->body.data()), MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(res, MHD_HTTP_HEADER_CONTENT_TYPE,
                                std::string(webFileType(r.file->path)).c_str());
        MHD_add_response_header(res, "Content-Security-Policy", kPagePolicy);
        MHD_add_response_header(res, "X-Content-Type-Options", "nosniff");
        MHD_add_response_header(res, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
        const MHD_Result ok = MHD_queue_response(mhd, 200, res);
        MHD_destroy_response(res);
        return ok;
      }
      case Route::Trace:
        return queue(mhd, Reply{200, routes_.traceJson.empty() ? std::string("[]") : routes_.traceJson});
      case Route::Stream:
        return openStream(mhd, false);
      case Route::ViewStream:
        return openStream(mhd, true);
      case Route::Three:
        return serveThree(mhd, r.threeFile);
      case Route::Scene:
        return ask(mhd, r, [this] { return routes_.scene(); });
      case Route::Graph: {
        const std::optional<int> id =
            wholeNumber(MHD_lookup_connection_value(mhd, MHD_GET_ARGUMENT_KIND, "machine"));
        if (!id) return queue(mhd, badRequest("expected ?machine=ID"));
        {
          std::lock_guard<std::mutex> l(hub_.lock);
          auto it = hub_.svgs.find(*id);
          if (it != hub_.svgs.end()) return queue(mhd, Reply{200, it->second, "image/svg+xml"});
        }
        r.machine = *id;
        return ask(mhd, r, [this, id = *id] { return routes_.graphDot(id); });
      }
      case Route::Control:
      case Route::ViewFrame:
      case Route::Edit: {
        const char* type = MHD_lookup_connection_value(mhd, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
        if (mediaType(type ? type : "") != "application/json")
          return queue(mhd, badRequest("expected a JSON body (Content-Type: application/json)"));
        // A control is a small object: bounded in size by the body cap and in depth here.
        Json body;
        try {
          body = parseBoundedJson(r.body, 16);
        } catch (const std::exception&) {
          return queue(mhd, badRequest("expected a JSON object"));
        }
        if (!body.is_object()) return queue(mhd, badRequest("expected a JSON object"));
        if (r.route == Route::Edit) {
          // Edits run on a thread of their own: checking one loads the scene.
          if (!routes_.edit) return queue(mhd, badRequest("this run has no scene file to edit"));
          wait(r);
          MHD_suspend_connection(mhd);
          routes_.edit(std::move(body), replyTo(r.waiting));
          return MHD_YES;
        }
        const auto& route = r.route == Route::Control ? routes_.control : routes_.viewFrame;
        if (!route) return queue(mhd, badRequest("the 3D view has no frames to go to in a live run"));
        return ask(mhd, r, [&route, body = std::move(body)] { return route(body); });
      }
    }
    return MHD_NO;
  }

  /// Hands `work` to the engine thread and suspends the connection until its reply.
  MHD_Result ask(MHD_Connection* mhd, Request& r, std::function<Reply()> work) {
    wait(r);
    MHD_suspend_connection(mhd);
    hub_.post(std::move(work), replyTo(r.waiting));
    return MHD_YES;
  }

  static MHD_Result queue(MHD_Connection* mhd, const Reply& reply) {
    MHD_Response* res = MHD_create_response_from_buffer(
        reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    if (!reply.type.empty()) MHD_add_response_header(res, MHD_HTTP_HEADER_CONTENT_TYPE, reply.type.c_str());
    MHD_add_response_header(res, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    if (reply.status == 503) MHD_add_response_header(res, MHD_HTTP_HEADER_RETRY_AFTER, "1");
    const MHD_Result ok = MHD_queue_response(mhd, static_cast<unsigned>(reply.status), res);
    MHD_destroy_response(res);
    return ok;
  }

  /// A file of three.js, straight from its descriptor: opened beneath the folder, so that a link
  /// or a name that leads out of it is refused by the kernel as well as by threeFilePath.
  MHD_Result serveThree(MHD_Connection* mhd, const std::string& file) {
    FileDescriptor fd;
    struct stat st {};
    // Debian's build/three.module.js is a link up to ../three.module.js; the confined open
    // retries the kernel's EAGAIN itself when a rename elsewhere races that "..".
    try {
      fd = openForReading(RootedPath(routes_.threeDir, file));
    } catch (const FileError&) {}
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
      return queue(mhd, Reply{404, jsonText(errorJson("no such file of three.js: " + file))});
    MHD_Response* res = MHD_create_response_from_fd(static_cast<uint64_t>(st.st_size), fd.release());
    if (!res) return MHD_NO;
    MHD_add_response_header(res, MHD_HTTP_HEADER_CONTENT_TYPE, "text/javascript; charset=utf-8");
    MHD_add_response_header(res, "X-Content-Type-Options", "nosniff");
    // The installed library changes only with its package.
    MHD_add_response_header(res, MHD_HTTP_HEADER_CACHE_CONTROL, "max-age=3600");
    const MHD_Result ok = MHD_queue_response(mhd, 200, res);
    MHD_destroy_response(res);
    return ok;
  }

  // ---- streams -----------------------------------------------------------------------------

  /// An event stream: a page's batches, or (`view`) the 3D view's.
  MHD_Result openStream(MHD_Connection* mhd, bool view) {
    auto page = std::make_shared<Page>();
    page->view = view;
    if (const char* m = view ? nullptr : MHD_lookup_connection_value(mhd, MHD_GET_ARGUMENT_KIND, "machine")) {
      const std::optional<int> id = wholeNumber(m);
      if (!id) return queue(mhd, badRequest("expected ?machine=ID"));
      page->cursor.watchMachine = *id;
    }
    if (const char* o = view ? nullptr : MHD_lookup_connection_value(mhd, MHD_GET_ARGUMENT_KIND, "object"))
      page->cursor.watchObject = o;
    if (!hub_.open(page, limits_.maxStreams)) {
      bool stopping = false;
      {
        std::lock_guard<std::mutex> l(hub_.lock);
        stopping = hub_.stopping;
      }
      return queue(
          mhd,
          unavailable(stopping ? "the inspector is stopping"
                               : fmt::format("{} pages are open, the most the inspector serves; close one",
                                             limits_.maxStreams)));
    }
    auto* s = new Stream;
    s->loop = this;
    s->mhd = mhd;
    s->page = std::move(page);
    s->lastWrite = Clock::now();
    streams_.insert(s);
    MHD_Response* res = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024, &Loop::readStream, s,
                                                          &Loop::freeStream);
    MHD_add_response_header(res, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
    MHD_add_response_header(res, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    const MHD_Result ok = MHD_queue_response(mhd, 200, res);
    MHD_destroy_response(res);
    return ok;
  }

  static ssize_t readStream(void* cls, uint64_t, char* buf, size_t max) {
    auto* s = static_cast<Stream*>(cls);
    if (s->at == s->pending.size()) {
      s->pending.clear();
      s->at = 0;
      std::lock_guard<std::mutex> l(s->loop->hub_.lock);
      if (s->page->closed) return MHD_CONTENT_READER_END_OF_STREAM;
      for (const std::string& b : s->page->outbox) {
        s->pending += "data: ";
        s->pending += b;
        s->pending += "\n\n";
      }
      s->page->outbox.clear();
    }
    if (s->pending.empty()) {
      if (Clock::now() - s->lastWrite < kStreamHeartbeat) {
        // Nothing to send: the stream waits (the server thread resumes it when a batch comes,
        // or to say it is waiting).
        s->suspended = true;
        MHD_suspend_connection(s->mhd);
        return 0;
      }
      s->pending = ": waiting\n\n";  // keeps the connection checked
    }
    const size_t n = std::min(max, s->pending.size() - s->at);
    std::memcpy(buf, s->pending.data() + s->at, n);
    s->at += n;
    s->lastWrite = Clock::now();
    return static_cast<ssize_t>(n);
  }

  static void freeStream(void* cls) {
    auto* s = static_cast<Stream*>(cls);
    s->loop->streams_.erase(s);
    s->loop->hub_.close(s->page);
    delete s;
  }

  // ---- graph layout ------------------------------------------------------------------------

  void postLayout(uint64_t ticket, int machine, std::string dot) {
    {
      std::lock_guard<std::mutex> l(layoutLock_);
      layoutJobs_.push_back({ticket, machine, std::move(dot)});
    }
    layoutReady_.notify_one();
  }

  /// Lays out graphs off the server thread (Graphviz takes milliseconds), and keeps them.
  void layoutThread() {
    for (;;) {
      LayoutJob job;
      {
        std::unique_lock<std::mutex> l(layoutLock_);
        layoutReady_.wait(l, [&] { return layoutStop_ || !layoutJobs_.empty(); });
        if (layoutStop_) return;
        job = std::move(layoutJobs_.front());
        layoutJobs_.pop_front();
      }
      Reply svg{200, routes_.layout(job.dot), "image/svg+xml"};
      {
        std::lock_guard<std::mutex> l(hub_.lock);
        hub_.svgs[job.machine] = svg.body;
      }
      replyTo(job.ticket)(std::move(svg));
    }
  }

  struct LayoutJob {
    uint64_t ticket = 0;
    int machine = -1;
    std::string dot;
  };

  Hub& hub_;
  Routes routes_;
  std::string bind_;
  int port_;
  ServerLimits limits_;
  FileDescriptor listen_, wake_, epoll_;
  detail::AcceptGate gate_;
  MHD_Daemon* daemon_ = nullptr;
  std::thread network_, layout_;
  std::atomic<bool> stopping_{false};
  std::atomic<size_t> open_{0};
  // Server thread only.
  std::set<Connection*> connections_;
  std::unordered_map<std::string, unsigned> perAddress_;
  std::set<Stream*> streams_;
  std::unordered_map<uint64_t, Request*> waiting_;
  uint64_t tickets_ = 0;
  // Replies from the engine and layout threads.
  std::mutex doneLock_;
  std::deque<Done> done_;
  // The layout thread's work.
  std::mutex layoutLock_;
  std::condition_variable layoutReady_;
  std::deque<LayoutJob> layoutJobs_;
  bool layoutStop_ = false;
};

Server::Server(Hub& hub, Routes routes, std::string bind, int port, ServerLimits limits)
    : loop_(std::make_unique<Loop>(hub, std::move(routes), std::move(bind), port, limits)) {}

Server::~Server() = default;

int Server::start() { return loop_->start(); }
void Server::stop() { loop_->stop(); }
std::string Server::url() const { return loop_->url(); }
size_t Server::openConnections() const { return loop_->openConnections(); }

}  // namespace swkit::live_page
