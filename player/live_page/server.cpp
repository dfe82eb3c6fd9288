#include "player/live_page/server.hpp"

#include <httplib.h>

#include <thread>

#include <fmt/format.h>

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

struct Server::Impl {
  Impl(Hub& h, Routes r, std::string b, int p) : hub(h), routes(std::move(r)), bind(std::move(b)), port(p) {
    if (bind.empty()) bind = "127.0.0.1";
  }
  Hub& hub;
  Routes routes;
  std::string bind;
  int port;
  httplib::Server http;
  std::thread thread;

  static void send(httplib::Response& res, const Reply& r) {
    res.status = r.status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(r.body, r.type);
  }

  void graph(const httplib::Request& req, httplib::Response& res) {
    int id = -1;
    try {
      id = std::stoi(req.get_param_value("machine"));
    } catch (const std::exception&) {
      return send(res, badRequest("expected ?machine=ID"));
    }
    {
      std::lock_guard<std::mutex> l(hub.lock);
      auto it = hub.svgs.find(id);
      if (it != hub.svgs.end()) return send(res, {200, it->second, "image/svg+xml"});
    }
    Reply dot = hub.call([this, id] { return routes.graphDot(id); });
    if (dot.status != 200) return send(res, dot);
    // Layout happens here, off the engine's thread.
    Reply svg{200, routes.layout(dot.body), "image/svg+xml"};
    {
      std::lock_guard<std::mutex> l(hub.lock);
      hub.svgs[id] = svg.body;
    }
    send(res, svg);
  }

  void stream(const httplib::Request& req, httplib::Response& res) {
    auto p = std::make_shared<Page>();
    try {
      if (req.has_param("machine")) p->cursor.watchMachine = std::stoi(req.get_param_value("machine"));
    } catch (const std::exception&) {
      return send(res, badRequest("expected ?machine=ID"));
    }
    p->cursor.watchObject = req.get_param_value("object");
    if (!hub.open(p)) return send(res, {503, "", "text/plain"});
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, p](size_t, httplib::DataSink& sink) {
          std::string out;
          {
            std::unique_lock<std::mutex> l(hub.lock);
            p->ready.wait_for(l, std::chrono::seconds(1), [&] { return p->closed || !p->outbox.empty(); });
            if (p->closed) return false;
            for (std::string& b : p->outbox) out += "data: " + b + "\n\n";
            p->outbox.clear();
          }
          if (out.empty()) out = ": waiting\n\n";  // keeps the connection checked
          return sink.write(out.data(), out.size());
        },
        [this, p](bool) { hub.close(p); });
  }
};

Server::Server(Hub& hub, Routes routes, std::string bind, int port)
    : impl_(std::make_unique<Impl>(hub, std::move(routes), std::move(bind), port)) {}

Server::~Server() { stop(); }

int Server::start() {
  Impl& s = *impl_;
  httplib::Server& http = s.http;
  http.set_payload_max_length(kMaxPayload);
  http.set_keep_alive_max_count(100);
  http.set_pre_routing_handler([&s](const httplib::Request& req, httplib::Response& res) {
    if (!livePageHostAllowed(req.get_header_value("Host"), s.bind, s.port)) {
      res.status = 403;
      res.set_content("forbidden: the Host header does not name this inspector\n", "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    }
    if (req.method == "POST") {
      // A page from elsewhere may post to a loopback address; only our own page may control.
      const std::string origin = req.get_header_value("Origin");
      if (!origin.empty() && !(origin.starts_with("http://") &&
                               livePageHostAllowed(std::string_view(origin).substr(7), s.bind, s.port))) {
        res.status = 403;
        res.set_content("forbidden: the request comes from another page\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      }
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  auto file = [](const httplib::Request& req, httplib::Response& res) {
    const WebFile* f = webFile(req.path);
    if (!f) {
      res.status = 404;
      return;
    }
    res.set_header("Content-Security-Policy",
                   "default-src 'none'; script-src 'self'; style-src 'self'; img-src data:; "
                   "connect-src 'self'; frame-ancestors 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", "no-store");
    res.set_content(std::string(f->body), std::string(webFileType(f->path)));
  };
  http.Get("/", file);
  http.Get(R"(/((?:[a-z0-9_]+/)*[a-z0-9_]+\.(?:html|css|js)))", file);
  http.Get("/api/scene", [&s](const httplib::Request&, httplib::Response& res) {
    Impl::send(res, s.hub.call([&s] { return s.routes.scene(); }));
  });
  http.Get("/api/trace", [&s](const httplib::Request&, httplib::Response& res) {
    res.set_header("Cache-Control", "no-store");
    res.set_content(s.routes.traceJson.empty() ? std::string("[]") : s.routes.traceJson, "application/json");
  });
  http.Get("/api/graph", [&s](const httplib::Request& req, httplib::Response& res) { s.graph(req, res); });
  http.Get("/api/stream", [&s](const httplib::Request& req, httplib::Response& res) { s.stream(req, res); });
  http.Post("/api/control", [&s](const httplib::Request& req, httplib::Response& res) {
    if (req.body.size() > kMaxControlBody)
      return Impl::send(
          res, badRequest(fmt::format("request body too large (at most {} bytes)", kMaxControlBody)));
    if (req.get_header_value("Content-Type").find("application/json") == std::string::npos)
      return Impl::send(res, badRequest("expected a JSON body (Content-Type: application/json)"));
    Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object())
      return Impl::send(res, badRequest("expected a JSON object"));
    Impl::send(res, s.hub.call([&s, body] { return s.routes.control(body); }));
  });
  const int port =
      s.port == 0 ? http.bind_to_any_port(s.bind) : (http.bind_to_port(s.bind, s.port) ? s.port : -1);
  if (port < 0) throw std::runtime_error(fmt::format("the inspector cannot listen on {}:{}", s.bind, s.port));
  s.port = port;
  s.thread = std::thread([&http] { http.listen_after_bind(); });
  return port;
}

void Server::stop() {
  impl_->http.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

std::string Server::url() const {
  const Impl& s = *impl_;
  return s.bind.find(':') != std::string::npos ? fmt::format("http://[{}]:{}/", s.bind, s.port)
                                               : fmt::format("http://{}:{}/", s.bind, s.port);
}

}  // namespace swkit::live_page
