#pragma once
// HTTP and file transfers of an engine, through one libcurl multi handle that the frame loop
// polls once per frame (never blocking). Every transfer has a connect timeout, a stall timeout
// (longest time without a byte moving once connected) and a limit on the response body; running
// past any of them, a refused connection, a body cut short and an HTTP status of 400 or more all
// end the transfer as an error with a clear text.
//
//   auto t = engine.service<HttpService>().start(HttpRequest::get("http://127.0.0.1:8080/pack"));
//   co_await waitForTransfer([&] { return t->done(); });
//   if (t->error()) log(t->errorText()); else use(t->body());
//
// The handle is shared: dropping every reference to a transfer still in flight cancels it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/engine.hpp"

struct curl_mime;
struct curl_slist;

namespace swkit {

enum class HttpMethod : uint8_t { Get, Post };

/// How the fields of a POST travel: "application/x-www-form-urlencoded" or "multipart/form-data".
enum class FormEncoding : uint8_t { UrlEncoded, Multipart };

/// One field of a form.
struct HttpFormField {
  std::string name;
  /// Text, or the raw bytes of a binary field (any byte, NUL included).
  std::string value;
  /// Multipart: sent as a file part with a file name and a content type.
  bool binary = false;
  /// File name of a binary part (empty: the field name).
  std::string fileName;
  /// Content type of a binary part (empty: "application/octet-stream").
  std::string contentType;

  static HttpFormField text(std::string name, std::string value) {
    HttpFormField f;
    f.name = std::move(name);
    f.value = std::move(value);
    return f;
  }
  static HttpFormField file(std::string name, std::string bytes, std::string fileName = {},
                            std::string contentType = {}) {
    HttpFormField f = text(std::move(name), std::move(bytes));
    f.binary = true;
    f.fileName = std::move(fileName);
    f.contentType = std::move(contentType);
    return f;
  }
};

/// What to send. Limits left unset take the service's defaults.
struct HttpRequest {
  HttpMethod method = HttpMethod::Get;
  /// http://, https:// or file:// (file URLs need an absolute path).
  std::string url;
  /// POST: the form. GET: appended to the URL's query, url-encoded.
  std::vector<HttpFormField> fields;
  FormEncoding encoding = FormEncoding::UrlEncoded;
  /// Extra request headers, "Name: value".
  std::vector<std::string> headers;
  std::optional<double> connectTimeout;  ///< seconds
  std::optional<double> stallTimeout;    ///< seconds
  std::optional<uint64_t> maxBodyBytes;
  /// Follows up to five redirects to http:// or https:// URLs. When false, nothing is sent to
  /// where a server points: an answer with a 3xx status ends the transfer as a Status error that
  /// names the status and the refused location.
  bool followRedirects = true;
  /// When set, receives the body of a successful response chunk by chunk as it arrives (inside
  /// the poll) instead of body(); returning false ends the transfer as a Transport error. The body
  /// of an error status still goes to body().
  std::function<bool(std::string_view)> onData;

  static HttpRequest get(std::string url) {
    HttpRequest r;
    r.url = std::move(url);
    return r;
  }
  static HttpRequest post(std::string url, std::vector<HttpFormField> fields,
                          FormEncoding encoding = FormEncoding::UrlEncoded) {
    HttpRequest r = get(std::move(url));
    r.method = HttpMethod::Post;
    r.fields = std::move(fields);
    r.encoding = encoding;
    return r;
  }
};

/// Why a transfer failed.
enum class HttpFailure : uint8_t {
  None,
  BadRequest,  ///< the request could not be built (bad URL, unsupported scheme)
  Connect,     ///< no connection (refused, unreachable, host unknown, connect timeout)
  Stalled,     ///< connected, then no byte moved for the stall timeout
  Status,      ///< the server answered with a status of 400 or more, or a redirect not followed
  TooLarge,    ///< the body is larger than the limit
  Transport,   ///< any other transport error (body cut short, TLS, protocol, file not found...)
  Cancelled,   ///< cancelled by its owner or the engine's shutdown
};
std::string_view httpFailureName(HttpFailure f);

class HttpService;

/// A transfer in flight or finished. Everything here is read on the main thread.
class HttpTransfer {
public:
  HttpTransfer(const HttpTransfer&) = delete;
  HttpTransfer& operator=(const HttpTransfer&) = delete;
  ~HttpTransfer();

  /// True once it has ended: succeeded, failed or cancelled.
  bool done() const { return done_; }
  bool error() const { return failure_ != HttpFailure::None; }
  HttpFailure failure() const { return failure_; }
  /// What went wrong, for people; empty on success.
  const std::string& errorText() const { return errorText_; }
  /// HTTP status of the last response (0 for file:// and before an answer).
  long status() const { return status_; }
  /// Response body (on an error status too, for what the server said).
  const std::string& body() const { return body_; }
  std::string takeBody() { return std::move(body_); }
  /// Body bytes received so far.
  uint64_t bytesReceived() const { return received_; }
  const std::string& url() const { return url_; }
  /// Ends the transfer now as cancelled; nothing happens when it has already ended.
  void cancel();

private:
  friend class HttpService;
  struct Callbacks;
  HttpTransfer() = default;
  void releaseCurl();

  HttpService* service_ = nullptr;  // set while in flight
  void* easy_ = nullptr;            // CURL*
  curl_mime* mime_ = nullptr;
  curl_slist* headers_ = nullptr;
  std::string url_;
  std::string postBody_;
  std::string body_;
  std::string reason_;  // reason phrase of the last status line
  std::string errorText_;
  std::unique_ptr<char[]> curlError_;
  std::function<bool(std::string_view)> onData_;
  std::chrono::steady_clock::time_point started_{}, lastActivity_{};
  double connectTimeout_ = 0, stallTimeout_ = 0;
  uint64_t maxBody_ = 0;
  uint64_t lastUp_ = 0, lastDown_ = 0;
  uint64_t received_ = 0;
  long status_ = 0;
  HttpFailure failure_ = HttpFailure::None;
  bool done_ = false;
  bool connected_ = false;
  bool tooLarge_ = false;
  bool reserved_ = false;
  bool refused_ = false;  // onData said no
  bool followRedirects_ = true;
};

/// The engine's transfers. Defaults come from the settings SWKIT_HTTP_CONNECT_TIMEOUT and
/// SWKIT_HTTP_STALL_TIMEOUT (seconds) and SWKIT_HTTP_MAX_BODY (bytes) when they are set.
class HttpService final : public EngineService {
public:
  explicit HttpService(Engine& e);
  ~HttpService() override;

  double connectTimeout = 10;
  double stallTimeout = 30;
  uint64_t maxBodyBytes = 64ull << 20;

  /// Starts a transfer; it moves on the next polls. A request that cannot be built comes back
  /// already done with a BadRequest error.
  std::shared_ptr<HttpTransfer> start(HttpRequest request);
  /// Transfers in flight.
  size_t activeCount() const;

  void poll() override;
  /// Between frames: curl's multi wait on the transfers in flight, bounded by `seconds` and by
  /// the nearest stall deadline (so poll() reports a stall on time).
  bool waitForIo(double seconds, std::span<const int> wakeFds) override;
  void shutdown() override;

private:
  friend class HttpTransfer;
  void end(HttpTransfer& t, HttpFailure f, std::string text);
  void completed(HttpTransfer& t, int curlCode);
  void detach(HttpTransfer& t);

  void* multi_ = nullptr;  // CURLM*
  std::vector<std::shared_ptr<HttpTransfer>> active_;
};

/// Percent-encodes every byte outside the unreserved set (RFC 3986) and the bytes in `keep`
/// (such as "/" for paths).
std::string urlEncode(std::string_view text, std::string_view keep = {});

}  // namespace swkit
