/*
 * Carries web and file transfers on one libcurl multi handle, with each transfer as an easy handle
 * in it. start() turns a request into a transfer object and queues it; data then moves only when
 * poll() runs, where libcurl calls back into the transfer to store the body, note the reason
 * phrase and stamp the last activity. poll() also collects finished handles, ends stalled or
 * abandoned transfers and drops them from the active list, while waitForIo() only sleeps until
 * poll() is worth calling. A transfer gets one outcome: done_ guards it, and the libcurl objects
 * are released as it is set. Callers therefore hold the shared pointer and look at it between
 * polls.
 */
#include "platform/engine/http.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <curl/curl.h>
#include <fmt/format.h>

namespace swkit {

namespace {

// libcurl's messages name the wall-clock time a transfer took ("... after 12 ms: Couldn't connect",
// "Operation timed out after 5001 milliseconds with ..."). Messages reach logs, traces and
// variables, which must not depend on how fast the machine was, so the figure is left out.
std::string withoutElapsedTime(std::string text) {
  static constexpr std::string_view kAfter = " after ";
  // Cuts " after 12 ms" out of "port 80 after 12 ms: Couldn't connect", which leaves "port 80:
  // Couldn't connect". The search resumes one character further on, so several figures in one text
  // are all found.
  for (size_t at = text.find(kAfter); at != std::string::npos; at = text.find(kAfter, at + 1)) {
    size_t end = at + kAfter.size();
    const size_t digits = end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    // Without digits, as in " after redirect", the words are not a time and stay. A number
    // followed by neither unit stays too.
    if (end == digits) continue;
    for (std::string_view unit : {std::string_view(" milliseconds"), std::string_view(" ms")}) {
      if (text.compare(end, unit.size(), unit) == 0) {
        text.erase(at, end + unit.size() - at);
        break;
      }
    }
  }
  return text;
}

using Clock = std::chrono::steady_clock;

CURL* easyOf(void* p) { return static_cast<CURL*>(p); }
CURLM* multiOf(void* p) { return static_cast<CURLM*>(p); }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

std::string_view httpFailureName(HttpFailure f) {
  switch (f) {
    case HttpFailure::None:
      return "none";
    case HttpFailure::BadRequest:
      return "bad request";
    case HttpFailure::Connect:
      return "connect";
    case HttpFailure::Stalled:
      return "stalled";
    case HttpFailure::Status:
      return "status";
    case HttpFailure::TooLarge:
      return "too large";
    case HttpFailure::Transport:
      return "transport";
    case HttpFailure::Cancelled:
      return "cancelled";
  }
  return "unknown";
}

// Works on bytes, so a UTF-8 character becomes several escapes: "a b&é" gives "a%20b%26%C3%A9". A
// space becomes %20, not '+'. Bytes listed in `keep` pass through as they are.
std::string urlEncode(std::string_view text, std::string_view keep) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  // The unsigned type matters for the table look-up: byte 0xC3 must give hex[12] and hex[3], while
  // a negative char would index outside the table.
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' ||
                 keep.find(static_cast<char>(c)) != std::string_view::npos;
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// ---- libcurl callbacks ------------------------------------------------------------------------

struct HttpTransfer::Callbacks {
  static size_t write(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpTransfer*>(user);
    size_t n = size * count;
    // Checked before the chunk is counted or stored: with a limit of 100 and 90 received, a chunk
    // of 20 aborts and none of it is kept. This also covers bodies whose length was not announced.
    if (t->received_ + n > t->maxBody_) {
      t->tooLarge_ = true;
      return 0;  // anything but n aborts the transfer
    }
    t->received_ += n;
    t->connected_ = true;
    t->lastActivity_ = Clock::now();
    long status = 0;
    if (t->onData_) curl_easy_getinfo(easyOf(t->easy_), CURLINFO_RESPONSE_CODE, &status);
    if (t->onData_ && status < 400) {
      if (t->onData_(std::string_view(data, n))) return n;
      // libcurl reports only a write error for both aborts; this flag and tooLarge_ let
      // completed() tell them apart.
      t->refused_ = true;
      return 0;
    }
    if (!t->reserved_) {
      // One allocation for a body of announced length.
      t->reserved_ = true;
      // The length stays -1 when the server gives none, and body_ then grows as data comes. A
      // length above the limit reserves nothing, so a header alone cannot cause a huge allocation.
      curl_off_t length = -1;
      curl_easy_getinfo(easyOf(t->easy_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
      if (length > 0 && static_cast<uint64_t>(length) <= t->maxBody_)
        t->body_.reserve(static_cast<size_t>(length));
    }
    t->body_.append(data, n);
    return n;
  }

  static size_t header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HttpTransfer*>(user);
    size_t n = size * count;
    std::string_view line(data, n);
    t->connected_ = true;
    t->lastActivity_ = Clock::now();
    // One transfer can bring several status lines, for instance after a followed redirect, so each
    // one restarts the reason, the byte count and the reservation.
    if (line.starts_with("HTTP/")) {
      // "HTTP/1.1 404 Not Found\r\n": keep the reason phrase of the latest status line.
      t->reason_.clear();
      t->reserved_ = false;
      t->received_ = 0;
      size_t sp = line.find(' ');
      size_t sp2 = sp == std::string_view::npos ? sp : line.find(' ', sp + 1);
      // "HTTP/2 404" has no second space and therefore no reason; the message then shows the
      // number alone.
      if (sp2 != std::string_view::npos) {
        std::string_view reason = line.substr(sp2 + 1);
        while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.remove_suffix(1);
        // The server's words end up in log lines: no control characters.
        for (char c : reason.substr(0, 128))
          t->reason_ += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
      }
    }
    return n;
  }

  // libcurl also calls this while nothing moves, so only a changed counter counts as activity.
  // Counting sent bytes keeps a long upload, during which no response data arrives, from looking
  // stalled.
  static int progress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
    auto* t = static_cast<HttpTransfer*>(user);
    auto d = static_cast<uint64_t>(down), u = static_cast<uint64_t>(up);
    if (d != t->lastDown_ || u != t->lastUp_) {
      t->lastDown_ = d;
      t->lastUp_ = u;
      t->lastActivity_ = Clock::now();
    }
    return 0;
  }
};

// ---- transfer ---------------------------------------------------------------------------------

HttpTransfer::~HttpTransfer() { releaseCurl(); }

// The easy handle goes first because it still points at the form, the header list, the error
// buffer and the post body. Each pointer is cleared, so a second call does nothing.
void HttpTransfer::releaseCurl() {
  if (easy_) curl_easy_cleanup(easyOf(easy_));
  easy_ = nullptr;
  if (mime_) curl_mime_free(mime_);
  mime_ = nullptr;
  if (headers_) curl_slist_free_all(headers_);
  headers_ = nullptr;
  curlError_.reset();
  // Frees whatever the receiver captured, even if the caller keeps the finished transfer.
  onData_ = nullptr;
  // Swapping gives the storage back, where clear() could keep it.
  std::string().swap(postBody_);
}

void HttpTransfer::cancel() {
  if (done_) return;
  // end() takes the handle out of the multi handle, but the entry stays in the service's list
  // until the next poll(). Without a service there is nothing to take out.
  if (service_) {
    service_->end(*this, HttpFailure::Cancelled, "cancelled");
  } else {
    failure_ = HttpFailure::Cancelled;
    errorText_ = "cancelled";
    done_ = true;
  }
}

// ---- service ----------------------------------------------------------------------------------

HttpService::HttpService(Engine& e) : EngineService(e) {
  curl_global_init(CURL_GLOBAL_DEFAULT);  // reference-counted by libcurl
  multi_ = curl_multi_init();
  // The member's own default is the fallback, so a missing, malformed or non-positive setting
  // leaves it unchanged.
  connectTimeout = e.positiveSetting("SWKIT_HTTP_CONNECT_TIMEOUT", connectTimeout);
  stallTimeout = e.positiveSetting("SWKIT_HTTP_STALL_TIMEOUT", stallTimeout);
  maxBodyBytes = e.positiveSetting("SWKIT_HTTP_MAX_BODY", maxBodyBytes);
}

// Transfers must leave the multi handle before it is cleaned up, and the global cleanup comes last
// to balance the constructor's init.
HttpService::~HttpService() {
  shutdown();
  if (multi_) curl_multi_cleanup(multiOf(multi_));
  multi_ = nullptr;
  curl_global_cleanup();
}

// The local list keeps every transfer alive while it is ended. A second call, as from the
// destructor, finds the list empty.
void HttpService::shutdown() {
  std::vector<std::shared_ptr<HttpTransfer>> all;
  all.swap(active_);
  for (auto& t : all) end(*t, HttpFailure::Cancelled, "cancelled: the engine shut down");
}

// Never returns null: a request that cannot start comes back as a transfer that is already done,
// with its failure set. The caller must keep the pointer, because poll() cancels a transfer that
// only the service still holds.
std::shared_ptr<HttpTransfer> HttpService::start(HttpRequest req) {
  std::shared_ptr<HttpTransfer> t(new HttpTransfer());
  HttpTransfer& x = *t;
  x.url_ = req.url;
  x.connectTimeout_ = req.connectTimeout.value_or(connectTimeout);
  x.stallTimeout_ = req.stallTimeout.value_or(stallTimeout);
  x.maxBody_ = req.maxBodyBytes.value_or(maxBodyBytes);
  x.onData_ = std::move(req.onData);
  x.followRedirects_ = req.followRedirects;
  // Used only before the easy handle exists, so there is nothing to release.
  auto refuse = [&](std::string text) {
    x.failure_ = HttpFailure::BadRequest;
    x.errorText_ = std::move(text);
    x.done_ = true;
    return t;
  };
  if (!multi_) return refuse("the engine's network is shut down");
  bool file = startsWithNoCase(req.url, "file://");
  if (!file && !startsWithNoCase(req.url, "http://") && !startsWithNoCase(req.url, "https://"))
    return refuse("unsupported URL (expected http://, https:// or file://)");
  if (file && req.method != HttpMethod::Get) return refuse("file:// URLs can only be read");

  CURL* easy = curl_easy_init();
  if (!easy) return refuse("libcurl could not create a transfer");
  x.easy_ = easy;
  x.curlError_ = std::make_unique<char[]>(CURL_ERROR_SIZE);
  // Left empty so that completed() can tell whether libcurl wrote a detailed message.
  x.curlError_[0] = 0;

  std::string url = req.url;
  if (req.method == HttpMethod::Get && !req.fields.empty()) {
    url += url.find('?') == std::string::npos ? '?' : '&';
    for (size_t i = 0; i < req.fields.size(); ++i) {
      if (i) url += '&';
      url += urlEncode(req.fields[i].name) + '=' + urlEncode(req.fields[i].value);
    }
  }

  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // Lets poll() get from a finished handle back to its transfer.
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &x);
  // Keeps libcurl from using signals for timeouts, which would be unsafe with several threads.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
  // A server may redirect to another web address, never to a local file.
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, req.followRedirects ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
  // At least 1 ms, because libcurl reads 0 as its own default timeout: 0.0004 s would otherwise be
  // cut to 0.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(std::max(1.0, x.connectTimeout_ * 1000.0)));
  // Rejects an announced length early; the cap is needed because curl_off_t is signed.
  curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                   static_cast<curl_off_t>(std::min<uint64_t>(x.maxBody_, INT64_MAX)));
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "swkit");
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, x.curlError_.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpTransfer::Callbacks::write);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpTransfer::Callbacks::header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpTransfer::Callbacks::progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &x);
  // The progress callback runs only when this is 0.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

  if (req.method == HttpMethod::Post) {
    // No "Expect: 100-continue": libcurl would wait for the interim answer before sending.
    x.headers_ = curl_slist_append(x.headers_, "Expect:");
    if (req.encoding == FormEncoding::Multipart) {
      x.mime_ = curl_mime_init(easy);
      for (const HttpFormField& f : req.fields) {
        curl_mimepart* part = curl_mime_addpart(x.mime_);
        curl_mime_name(part, f.name.c_str());
        // The explicit size lets values contain zero bytes; libcurl copies them.
        curl_mime_data(part, f.value.data(), f.value.size());
        // A file name marks the part as an upload; without one the field's own name serves.
        if (f.binary) {
          curl_mime_filename(part, (f.fileName.empty() ? f.name : f.fileName).c_str());
          curl_mime_type(part, f.contentType.empty() ? "application/octet-stream" : f.contentType.c_str());
        }
      }
      curl_easy_setopt(easy, CURLOPT_MIMEPOST, x.mime_);
    } else {
      for (size_t i = 0; i < req.fields.size(); ++i) {
        if (i) x.postBody_ += '&';
        x.postBody_ += urlEncode(req.fields[i].name);
        x.postBody_ += '=';
        x.postBody_ += urlEncode(req.fields[i].value);
      }
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(x.postBody_.size()));
      // libcurl does not copy this body, so it lives in the transfer and not in a local string.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, x.postBody_.c_str());
    }
  }
  for (const std::string& h : req.headers) x.headers_ = curl_slist_append(x.headers_, h.c_str());
  if (x.headers_) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, x.headers_);

  // service_ is still null on failure and the handle is in no multi handle, so releasing it is
  // enough.
  if (curl_multi_add_handle(multiOf(multi_), easy) != CURLM_OK) {
    x.releaseCurl();
    x.failure_ = HttpFailure::Transport;
    x.errorText_ = "libcurl could not start the transfer";
    x.done_ = true;
    return t;
  }
  x.service_ = this;
  x.started_ = x.lastActivity_ = Clock::now();
  active_.push_back(t);
  return t;
}

// Ended transfers stay listed until poll() removes them, so the list's size would be too high.
size_t HttpService::activeCount() const {
  return static_cast<size_t>(
      std::count_if(active_.begin(), active_.end(), [](auto& t) { return !t->done_; }));
}

// libcurl wants a handle removed from the multi handle before it is cleaned up. Status, messages
// and redirect target must be read before this call.
void HttpService::detach(HttpTransfer& t) {
  if (t.service_ && t.easy_ && multi_) curl_multi_remove_handle(multiOf(multi_), easyOf(t.easy_));
  t.service_ = nullptr;
  t.releaseCurl();
}

// The first outcome wins. `text` is passed by value, so it outlives the error buffer that detach()
// frees.
void HttpService::end(HttpTransfer& t, HttpFailure f, std::string text) {
  if (t.done_) return;
  detach(t);
  t.failure_ = f;
  t.errorText_ = std::move(text);
  t.done_ = true;
}

void HttpService::completed(HttpTransfer& t, int code) {
  CURL* easy = easyOf(t.easy_);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  t.status_ = status;
  auto c = static_cast<CURLcode>(code);
  // Our own aborts are checked before the libcurl code, which would only show them as a failed
  // write.
  if (t.refused_) {
    end(t, HttpFailure::Transport, "the receiver refused the data");
    return;
  }
  if (t.tooLarge_ || c == CURLE_FILESIZE_EXCEEDED) {
    end(t, HttpFailure::TooLarge,
        fmt::format("the response is larger than the limit of {} bytes", t.maxBody_));
    return;
  }
  if (c != CURLE_OK) {
    std::string text = withoutElapsedTime(t.curlError_ && t.curlError_[0] ? std::string(t.curlError_.get())
                                                                          : curl_easy_strerror(c));
    HttpFailure f = HttpFailure::Transport;
    switch (c) {
      case CURLE_COULDNT_CONNECT:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
        f = HttpFailure::Connect;
        break;
      case CURLE_OPERATION_TIMEDOUT:
        // Before the connection is up a timeout means the host was not reached; afterwards it
        // means the transfer stopped moving.
        f = t.connected_ ? HttpFailure::Stalled : HttpFailure::Connect;
        break;
      case CURLE_URL_MALFORMAT:
      case CURLE_UNSUPPORTED_PROTOCOL:
        f = HttpFailure::BadRequest;
        break;
      default:
        break;
    }
    end(t, f, std::move(text));
    return;
  }
  if (!t.followRedirects_ && status >= 300 && status < 400) {
    // Where the server points, for the message only: nothing goes there.
    char* location = nullptr;
    // The string belongs to the easy handle, so it is copied before end() releases that handle.
    curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location);
    std::string shown;
    for (char c : std::string_view(location ? location : "").substr(0, 256))
      shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    std::string answer =
        t.reason_.empty() ? fmt::format("HTTP {}", status) : fmt::format("HTTP {} {}", status, t.reason_);
    end(t, HttpFailure::Status,
        shown.empty() ? answer + ": redirect refused (no location given)"
                      : fmt::format("{}: redirect to {} refused", answer, shown));
    return;
  }
  if (status >= 400) {
    end(t, HttpFailure::Status,
        t.reason_.empty() ? fmt::format("HTTP {}", status) : fmt::format("HTTP {} {}", status, t.reason_));
    return;
  }
  detach(t);
  t.done_ = true;
}

void HttpService::poll() {
  if (active_.empty() || !multi_) return;
  // A transfer that nobody holds any more is of no use to anyone.
  for (auto& t : active_)
    if (t.use_count() == 1 && !t->done_) end(*t, HttpFailure::Cancelled, "cancelled");

  int running = 0;
  curl_multi_perform(multiOf(multi_), &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(multiOf(multi_), &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    HttpTransfer* t = nullptr;
    curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
    // Copied first, because `msg` is no longer valid once completed() removes the handle.
    CURLcode result = msg->data.result;
    if (t && !t->done_) completed(*t, result);
  }

  auto now = Clock::now();
  for (auto& t : active_) {
    if (t->done_) continue;
    if (!t->connected_) {
      curl_off_t connectUs = 0;
      curl_easy_getinfo(easyOf(t->easy_), CURLINFO_CONNECT_TIME_T, &connectUs);
      // Silence is counted from the moment the connection came up: if connecting took 2 s, the
      // activity mark moves to 2 s after the start, but never backwards.
      if (connectUs > 0) {
        t->connected_ = true;
        t->lastActivity_ = std::max(t->lastActivity_, t->started_ + std::chrono::microseconds(connectUs));
      }
    }
    // Before the connection is known to be up, libcurl's connect timeout comes first.
    double limit = t->connected_ ? t->stallTimeout_ : t->connectTimeout_ + t->stallTimeout_;
    // With a connect timeout of 10 s and a stall timeout of 30 s, an unconnected transfer is ended
    // here only after 40 s, which leaves libcurl time to report the connect failure itself.
    if (seconds(now - t->lastActivity_) > limit)
      end(*t, HttpFailure::Stalled, fmt::format("no data for {} s (stall timeout)", t->stallTimeout_));
  }
  // Entries are removed only after the loops above; end() merely marks them, so iterating over the
  // list stays valid.
  std::erase_if(active_, [](const std::shared_ptr<HttpTransfer>& t) { return t->done_; });
}

// Moves no data itself; true means only that something was in flight, not that anything arrived.
bool HttpService::waitForIo(double maxSeconds, std::span<const int> wakeFds) {
  if (!multi_) return false;
  double bound = maxSeconds;
  bool inFlight = false;
  auto now = Clock::now();
  for (const auto& t : active_) {
    if (t->done_) continue;
    inFlight = true;
    double limit = t->connected_ ? t->stallTimeout_ : t->connectTimeout_ + t->stallTimeout_;
    // Wakes in time for the nearest stall deadline: with maxSeconds 5, a limit of 30 s and 28 s of
    // silence, the wait is 2 s. An overdue transfer gives a negative value, which is clamped to 0
    // below.
    bound = std::min(bound, limit - seconds(now - t->lastActivity_));
  }
  if (!inFlight) return false;
  std::array<curl_waitfd, 4> extra{};
  unsigned count = 0;
  for (int fd : wakeFds)
    if (fd >= 0 && count < extra.size()) extra[count++] = curl_waitfd{fd, CURL_WAIT_POLLIN, 0};
  // libcurl shortens the wait to its own next timer (connect timeouts, retries).
  int ms = static_cast<int>(std::ceil(std::clamp(bound, 0.0, 3600.0) * 1000.0));
  // Rounding up keeps a remainder of 0.4 ms from becoming a wait of 0, which would make the caller
  // spin; the one-hour cap keeps the figure within int.
  int ready = 0;
  curl_multi_wait(multiOf(multi_), count ? extra.data() : nullptr, count, ms, &ready);
  return true;
}

}  // namespace swkit
