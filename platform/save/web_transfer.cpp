/*
 * Runs one web transfer from identifier to evaluated answer. A start call builds the form, marks
 * the object as used and launches a routine that posts the form, waits for the HTTP transfer and
 * passes it to finish. finish stores the result and, on success, the body, which the load and
 * write methods then read. Those methods are meant for after isDone, since the received bytes are
 * empty until then.
 */
#include "platform/save/web_transfer.hpp"

#include <stdexcept>

#include "platform/engine/engine.hpp"
#include "platform/engine/http.hpp"
#include "platform/save/block_reader.hpp"
#include "platform/save/save_file.hpp"

namespace swkit::save {

std::shared_ptr<WebTransfer> WebTransfer::create(std::string_view webIdentifier) {
  std::shared_ptr<WebTransfer> t(new WebTransfer(parseWebIdentifier(webIdentifier)));
  // Kept as a weak pointer, because a shared one would make the object own itself and never be
  // freed.
  t->self_ = t;
  return t;
}

WebTransfer::~WebTransfer() = default;

// The request is built before start runs, so an exception while building it leaves the transfer
// unstarted.
RoutineId WebTransfer::startDownload(Component& owner) { return start(owner, buildDownloadRequest(id_)); }

RoutineId WebTransfer::startUpload(Component& owner, const TextDictionary& entries) {
  return start(owner, buildUploadRequest(id_, entries));
}

RoutineId WebTransfer::startUpload(Component& owner, const TextList& elements) {
  return start(owner, buildUploadRequest(id_, elements));
}

RoutineId WebTransfer::start(Component& owner, WebRequest request) {
  if (started_) throw std::logic_error("a web transfer runs once");
  started_ = true;
  Engine& engine = owner.engine();
  // Locking self_ gives the routine shared ownership, so the transfer outlives a caller that drops
  // its pointer while the post is under way.
  return engine.startRoutine(owner, run(self_.lock(), &engine, std::move(request)));
}

// Static with by-value parameters, because a coroutine copies those into its frame; as a member
// function it would hold just a bare this pointer across the wait.
Routine WebTransfer::run(std::shared_ptr<WebTransfer> self, Engine* engine, WebRequest request) {
  HttpRequest http;
  http.method = HttpMethod::Post;
  http.url = std::move(request.url);
  http.encoding = FormEncoding::Multipart;
  // The form carries the login and the table: it goes to the server script's address and
  // nowhere else. A redirect is an error (a 307 or 308 would post it all again to wherever the
  // server points; a 301 to 303 would turn it into a bodyless GET whose answer looks like success).
  http.followRedirects = false;
  http.fields.reserve(request.fields.size());
  for (FormField& f : request.fields) {
    HttpFormField field;
    field.name = std::move(f.name);
    field.value = std::move(f.value);
    field.binary = f.binary;
    if (f.binary) field.contentType = "application/octet-stream";
    http.fields.push_back(std::move(field));
  }
  std::shared_ptr<HttpTransfer> transfer = engine->service<HttpService>().start(std::move(http));
  // Capturing by reference works here because the local pointer lives in the coroutine frame
  // during the suspension.
  co_await waitForTransfer([&transfer] { return transfer->done(); });
  self->finish(*transfer);
}

void WebTransfer::finish(HttpTransfer& http) {
  if (http.error()) {
    result_ = evaluateWebResult(http.errorText(), {});
  } else {
    result_ = evaluateWebResult(std::nullopt, http.body());
    if (!result_.error) {
      const std::string& body = http.body();
      // Filled on success alone, so after a failure the load methods see no bytes.
      received_.assign(body.begin(), body.end());
    }
  }
  done_ = true;
}

TextDictionary WebTransfer::loadDictionary(std::string_view tag) const {
  return readDictionary(received_, tag);
}

TextList WebTransfer::loadList(std::string_view tag) const { return readList(received_, tag); }

void WebTransfer::writeReceivedBytes(const RootedPath& file) const { writeFileAtomically(file, received_); }

}  // namespace swkit::save
