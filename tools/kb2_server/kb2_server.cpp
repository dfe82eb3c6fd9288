/*
 * Answers form posts in two steps. A form is first checked without the database: login, mode,
 * names and, for an upload, the shape of its data. One that passes goes on to the store, under a
 * deadline counted from the request's arrival. The HTTP endpoint gets one handler for each step,
 * while handle() runs both in a row for a direct call. The settings, password digest and store are
 * set up by the constructor and outlast stop(), so the server can be started again afterwards.
 */
#include "tools/kb2_server/kb2_server.hpp"

#include "platform/engine/codec/md5.hpp"
#include "platform/save/block_reader.hpp"
#include "platform/save/save_error.hpp"
#include "platform/save/web_form.hpp"
#include "tools/kb2_server/form_fields.hpp"
#include "tools/kb2_server/kb2_store.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <cstdio>
#include <span>
#include <stdexcept>

namespace swkit::kb2 {
namespace {

constexpr const char* kPath = "/KB2.php";

// Carries a result code as the body of a 200 reply, whereas badRequest() uses status 400 for a
// malformed form.
Kb2Reply code(std::string_view value) { return Kb2Reply{200, std::string(value), "text/plain"}; }

Kb2Reply badRequest(std::string_view why) { return Kb2Reply{400, std::string(why), "text/plain"}; }

// Compares in time independent of where the texts differ.
bool sameSecret(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp reads a.size() bytes from both texts, so the length test has to come first.
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A field for a log line: control characters and quotes escaped, long texts cut.
std::string loggable(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 200)) {
    // Plain char may be signed; without the cast a byte such as 0xC3 would be negative, count as
    // below 0x20 and be escaped.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '"' || c == '\\') {
      // A newline becomes the four characters \x0A, so a field's text cannot begin a log line of
      // its own.
      out += fmt::format("\\x{:02X}", byte);
    } else {
      out.push_back(c);
    }
  }
  // The limit counts input bytes: 250 plain letters come out as 200 letters and the dots.
  if (text.size() > 200) {
    out += "...";
  }
  return out;
}

// One line per request on stderr: what was asked and the answer, never the password digest.
void logRequest(const FormFields& form, const Kb2Reply& reply) {
  const auto field = [&form](std::string_view name) { return loggable(form.get(name).value_or("")); };
  // Downloaded blocks are binary and can be long, so just their length is logged.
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
    // The pool size is at least 1, even when `threads` is 0 or negative.
    return std::make_unique<Kb2PostgresStore>(
        config.postgresConnection, config.threads > 0 ? config.threads : 1, config.databaseTimeout);
  }
  return std::make_unique<Kb2SqliteStore>(config.database);
}

// Runs while config_ is being initialized, so a bad user name throws before the database is
// opened.
const Kb2ServerConfig& checked(const Kb2ServerConfig& config) {
  if (const auto problem = nameProblem("user name", config.userName, kMaxUserNameBytes)) {
    throw std::invalid_argument(*problem);
  }
  return config;
}

}  // namespace

Kb2Server::Kb2Server(Kb2ServerConfig config)
    : config_(checked(config)),
      passwordDigest_(codec::md5Hex(std::string_view(config_.password))),
      store_(openStore(config_)) {
  // Only the digest is needed from here on.
  config_.password.assign(config_.password.size(), '\0');
  config_.password.clear();
  // checked() returns a reference, so config_ is a copy and the parameter still holds the password
  // text as well.
  config.password.assign(config.password.size(), '\0');
}

Kb2Server::~Kb2Server() { stop(); }

void Kb2Server::start(int port) {
  if (endpoint_) {
    throw std::runtime_error("kb2-server is already started");
  }
  // Both handlers capture `this`, so the endpoint must be gone before the server is; the
  // destructor's call of stop() sees to that.
  FormEndpoint::Handlers handlers{[this](const FormFields& form) { return answerAtOnce(form); },
                                  [this](const FormFields& form, FormEndpoint::Clock::time_point received) {
                                    return answerFromStore(form, received);
                                  }};
  // If this construction throws, endpoint_ stays null and start() can be tried again.
  endpoint_ = std::make_unique<FormEndpoint>(config_.host, port, kPath, config_.limits, config_.threads,
                                             std::move(handlers), config_.logRequests);
  port_ = endpoint_->port();
}

void Kb2Server::stop() {
  if (!endpoint_) {
    return;
  }
  // Requests in flight still use the handlers and store_, so they are finished before the endpoint
  // is destroyed.
  endpoint_->drain();
  endpoint_.reset();
  port_ = 0;
}

std::size_t Kb2Server::openConnections() const { return endpoint_ ? endpoint_->openConnections() : 0; }

Kb2Reply Kb2Server::handle(const FormFields& form) {
  if (std::optional<Kb2Reply> reply = answerAtOnce(form)) {
    return std::move(*reply);
  }
  return answerFromStore(form, FormEndpoint::Clock::now());
}

std::optional<Kb2Reply> Kb2Server::answerAtOnce(const FormFields& form) {
  // Only refusals are logged here; a form passed on is logged by answerFromStore() once its answer
  // is known.
  std::optional<Kb2Reply> reply = refusal(form);
  if (reply && config_.logRequests) {
    logRequest(form, *reply);
  }
  return reply;
}

std::optional<Kb2Reply> Kb2Server::refusal(const FormFields& form) const {
  const std::string_view user = form.get("username").value_or("");
  const std::string_view digest = form.get("password").value_or("");
  // Both checks always run, so the answer's timing does not tell which one failed.
  const bool userMatches = sameSecret(user, config_.userName);
  const bool passwordMatches = sameSecret(digest, passwordDigest_);
  // A failed login is answered before the other fields are judged, so the reply says nothing about
  // them.
  if (!userMatches || !passwordMatches) {
    return code(save::webcode::kLogin);
  }
  const std::string_view mode = form.get("mode").value_or("");
  const bool uploading = mode == "upload";
  if (!uploading && mode != "download") {
    return badRequest("the field \"mode\" must be \"upload\" or \"download\"");
  }
  const std::string_view file = form.get("filename").value_or("");
  const std::string_view tag = form.get("tag").value_or("");
  // A missing "type" means a single tag. Uploads ignore the field, so mode "upload" with type
  // "file" still has its tag checked.
  const bool wholeFile = !uploading && form.get("type").value_or("tag") == "file";
  // The same names on either store, and a clear refusal for one that cannot be kept.
  if (auto problem = nameProblem("filename", file, kMaxFileNameBytes)) {
    return badRequest(*problem);
  }
  // A whole-file download does not look up the tag, so a bad one is no reason to refuse it.
  if (auto problem = wholeFile ? std::nullopt : nameProblem("tag", tag, kMaxTagBytes)) {
    return badRequest(*problem);
  }
  if (!uploading) {
    return std::nullopt;
  }
  const std::string_view data = form.get("data").value_or("");
  // Tested before the scan so that missing or empty data gets its own code instead of a 400 reply.
  if (data.empty()) {
    return code(save::webcode::kNoData);
  }
  try {
    const std::vector<save::BlockSpan> blocks = save::scanBlocks(asBytes(data));
    // The SQLite store's getFile() joins rows with nothing between them, and each row is keyed by
    // the form's tag. Two blocks in one upload, or a block tagged differently from the form, would
    // break that pairing.
    if (blocks.size() != 1 || blocks.front().tag != tag) {
      return badRequest("the data must be exactly one tag block of the form's tag");
    }
  } catch (const save::SaveError& error) {
    return badRequest(fmt::format("the data is not a valid tag block: {}", error.what()));
  }
  return std::nullopt;
}

Kb2Reply Kb2Server::answerFromStore(const FormFields& form, FormEndpoint::Clock::time_point received) {
  // Time spent waiting for a worker counts too: with a timeout of 5000 ms, a form picked up 2000
  // ms after it arrived has 3000 ms left.
  const Deadline deadline = received + config_.databaseTimeout;
  const std::string_view user = form.get("username").value_or("");
  const std::string_view file = form.get("filename").value_or("");
  const std::string_view tag = form.get("tag").value_or("");
  Kb2Reply reply;
  try {
    // Whatever is not "upload" is taken as a download, which relies on refusal() having let
    // through just the two modes.
    if (form.get("mode").value_or("") == "upload") {
      store_->put(user, file, tag, form.get("data").value_or(""), deadline);
      reply = Kb2Reply{200, "stored", "text/plain"};
    } else {
      const bool wholeFile = form.get("type").value_or("tag") == "file";
      std::optional<std::string> blocks =
          wholeFile ? store_->getFile(user, file, deadline) : store_->getTag(user, file, tag, deadline);
      reply = blocks ? Kb2Reply{200, std::move(*blocks), "application/octet-stream"}
                     : code(save::webcode::kNotFound);
    }
  } catch (const Kb2StoreError& error) {
    if (config_.logRequests) {
      std::fprintf(stderr, "kb2-server: %s\n", error.what());
    }
    // A missing table has its own code; any other kind of store error gets the database code.
    reply = code(error.kind() == Kb2StoreError::Kind::MissingTable ? save::webcode::kNoTable
                                                                   : save::webcode::kDatabase);
  }
  if (config_.logRequests) {
    logRequest(form, reply);
  }
  return reply;
}

}  // namespace swkit::kb2
