#include "tools/kb2_server/kb2_server.hpp"

#include "platform/engine/codec/md5.hpp"
#include "platform/save/block_reader.hpp"
#include "platform/save/save_error.hpp"
#include "platform/save/web_form.hpp"
#include "tools/kb2_server/form_fields.hpp"
#include "tools/kb2_server/kb2_store.hpp"

#include <fmt/format.h>
#include <httplib.h>
#include <openssl/crypto.h>
#include <chrono>
#include <cstdio>
#include <span>
#include <stdexcept>

namespace swkit::kb2 {
namespace {

constexpr const char* kPath = "/KB2.php";
constexpr int kListenBacklog = 1024;

Kb2Reply code(std::string_view value) { return Kb2Reply{200, std::string(value), "text/plain"}; }

Kb2Reply badRequest(std::string_view why) { return Kb2Reply{400, std::string(why), "text/plain"}; }

// Compares in time independent of where the texts differ.
bool sameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A field for a log line: control characters and quotes escaped, long texts cut.
std::string loggable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 200)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') {
      out += fmt::format("\\x{:02X}", byte);
    } else {
      out.push_back(c);
    }
  }
  if (text.size() > 200) {
    out += "...";
  }
  return out;
}

// One line per request on stderr: what was asked and the answer, never the password digest.
void logRequest(const FormFields& form, const Kb2Reply& reply) {
  const auto field = [&form](std::string_view name) { return loggable(form.get(name).value_or("")); };
  const std::string answer =
      reply.contentType == "text/plain" ? loggable(reply.body) : fmt::format("{} bytes", reply.body.size());
  const std::string line = fmt::format(
      "kb2-server: mode=\"{}\" type=\"{}\" user=\"{}\" file=\"{}\" tag=\"{}\" -> {} {}\n", field("mode"),
      field("type"), field("username"), field("filename"), field("tag"), reply.status, answer);
  std::fputs(line.c_str(), stderr);
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::unique_ptr<Kb2Store> openStore(const Kb2ServerConfig& config) {
  if (!config.postgresConnection.empty()) {
    return std::make_unique<Kb2PostgresStore>(config.postgresConnection,
                                              config.threads > 0 ? config.threads : 1);
  }
  return std::make_unique<Kb2SqliteStore>(config.database);
}

}  // namespace

Kb2Server::Kb2Server(Kb2ServerConfig config)
    : config_(std::move(config)),
      passwordDigest_(codec::md5Hex(std::string_view(config_.password))),
      store_(openStore(config_)) {
  // Only the digest is needed from here on.
  config_.password.assign(config_.password.size(), '\0');
  config_.password.clear();
}

Kb2Server::~Kb2Server() { stop(); }

void Kb2Server::start(int port) {
  if (http_) {
    throw std::runtime_error("kb2-server is already started");
  }
  auto http = std::make_unique<httplib::Server>();
  const int threads = config_.threads > 0 ? config_.threads : 1;
  http->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
  http->set_payload_max_length(config_.maxBodyBytes);
  // One request per connection: an idle kept-alive connection would hold a worker thread while
  // other clients wait in the queue.
  http->set_keep_alive_max_count(1);
  // Quick rebinding after a restart, but no second server sharing a port in use (the library's
  // default would allow that through SO_REUSEPORT). The socket is remembered to widen its
  // listen backlog below.
  auto listenSocket = std::make_shared<socket_t>(INVALID_SOCKET);
  http->set_socket_options([listenSocket](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    *listenSocket = sock;
  });
  http->Post(kPath, [this](const httplib::Request& request, httplib::Response& response) {
    Kb2Reply reply;
    if (const auto form = FormFields::fromRequest(request)) {
      reply = handle(*form);
      if (config_.logRequests) {
        logRequest(*form, reply);
      }
    } else {
      reply = badRequest("expected an HTML form post");
    }
    response.status = reply.status;
    response.set_content(reply.body, reply.contentType.c_str());
  });

  int bound = port;
  if (port == 0) {
    bound = http->bind_to_any_port(config_.host);
    if (bound < 0) {
      throw std::runtime_error(fmt::format("kb2-server cannot listen on {}", config_.host));
    }
  } else if (!http->bind_to_port(config_.host, port)) {
    throw std::runtime_error(fmt::format("kb2-server cannot listen on {}:{}", config_.host, port));
  }
  // The library listens with a backlog of 5, which drops or resets connections when many
  // clients connect at once (a frame loop may start dozens of transfers together). Listening
  // again on the bound socket only raises the backlog.
  if (*listenSocket != INVALID_SOCKET) {
    ::listen(*listenSocket, kListenBacklog);
  }
  port_ = bound;
  http_ = std::move(http);
  listenReturned_ = false;
  thread_ = std::thread([this] {
    http_->listen_after_bind();
    listenReturned_ = true;
  });
  while (!http_->is_running() && !listenReturned_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Kb2Server::stop() {
  if (!http_) {
    return;
  }
  while (!http_->is_running() && !listenReturned_) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!listenReturned_) {
    http_->stop();
  }
  thread_.join();
  http_.reset();
  port_ = 0;
}

Kb2Reply Kb2Server::handle(const FormFields& form) {
  const std::string_view user = form.get("username").value_or("");
  const std::string_view digest = form.get("password").value_or("");
  // Both checks always run, so the answer's timing does not tell which one failed.
  const bool userMatches = sameSecret(user, config_.userName);
  const bool passwordMatches = sameSecret(digest, passwordDigest_);
  if (!userMatches || !passwordMatches) {
    return code(save::webcode::kLogin);
  }
  const std::string_view mode = form.get("mode").value_or("");
  const std::string_view file = form.get("filename").value_or("");
  const std::string_view tag = form.get("tag").value_or("");
  try {
    if (mode == "upload") {
      return upload(form, user, file, tag);
    }
    if (mode == "download") {
      return download(form, user, file, tag);
    }
  } catch (const Kb2StoreError& error) {
    if (config_.logRequests) {
      std::fprintf(stderr, "kb2-server: %s\n", error.what());
    }
    return code(error.kind() == Kb2StoreError::Kind::MissingTable ? save::webcode::kNoTable
                                                                  : save::webcode::kDatabase);
  }
  return badRequest("the field \"mode\" must be \"upload\" or \"download\"");
}

Kb2Reply Kb2Server::upload(const FormFields& form, std::string_view user, std::string_view file,
                           std::string_view tag) {
  const std::string_view data = form.get("data").value_or("");
  if (data.empty()) {
    return code(save::webcode::kNoData);
  }
  try {
    const std::vector<save::BlockSpan> blocks = save::scanBlocks(asBytes(data));
    if (blocks.size() != 1 || blocks.front().tag != tag) {
      return badRequest("the data must be exactly one tag block of the form's tag");
    }
  } catch (const save::SaveError& error) {
    return badRequest(fmt::format("the data is not a valid tag block: {}", error.what()));
  }
  store_->put(user, file, tag, data);
  return Kb2Reply{200, "stored", "text/plain"};
}

Kb2Reply Kb2Server::download(const FormFields& form, std::string_view user, std::string_view file,
                             std::string_view tag) {
  const bool wholeFile = form.get("type").value_or("tag") == "file";
  std::optional<std::string> blocks =
      wholeFile ? store_->getFile(user, file) : store_->getTag(user, file, tag);
  if (!blocks) {
    return code(save::webcode::kNotFound);
  }
  return Kb2Reply{200, std::move(*blocks), "application/octet-stream"};
}

}  // namespace swkit::kb2
