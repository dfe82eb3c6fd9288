#pragma once
// A web transfer of a tag block to or from the server script: created from a web identifier,
// run as a routine on a component (its first step, posting the form, runs inside the start
// call), observed once per frame by whoever started it. The form goes through the engine's HTTP
// service, so no frame waits on the network.
//
//   auto t = WebTransfer::create(identifier);   // SaveError BadIdentifier: nothing is sent
//   t->startDownload(machine);
//   ... every frame: if (t->isError()) ... else if (t->isDone()) use(t->loadDictionary(tag));
//
// A finished transfer is evaluated as the server script's answer: a transport failure
// (refused connection, connect or stall timeout, an HTTP status of 400 or more, any redirect,
// which is never followed, a body cut short, a body over the size limit) is the error "00" with
// "Hostkit has reported an upload error: " and the transport's text; a body that is exactly one of the codes
// "00" to "05" is that error; any other body is a success.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/component.hpp"
#include "platform/engine/root_file.hpp"
#include "platform/engine/routine.hpp"
#include "platform/save/identifier.hpp"
#include "platform/save/tag_block.hpp"
#include "platform/save/web_form.hpp"

namespace swkit {
class HttpTransfer;
}  // namespace swkit

namespace swkit::save {

class WebTransfer {
public:
  /// Splits the identifier; throws SaveError BadIdentifier for one that cannot be split safely.
  static std::shared_ptr<WebTransfer> create(std::string_view webIdentifier);

  WebTransfer(const WebTransfer&) = delete;
  WebTransfer& operator=(const WebTransfer&) = delete;
  ~WebTransfer();

  /// Starts the download as a routine of `owner`. Throws std::logic_error when already started.
  RoutineId startDownload(Component& owner);
  /// Starts the upload of the dictionary (or list) block of the identifier's tag. Throws the
  /// block writer's SaveError (and BadIdentifier without a tag) before anything is sent.
  RoutineId startUpload(Component& owner, const TextDictionary& entries);
  RoutineId startUpload(Component& owner, const TextList& elements);

  /// True once the answer has been evaluated (also after an error).
  bool isDone() const { return done_; }
  bool isError() const { return result_.error; }
  /// Message and two-character code of an error; empty otherwise.
  const std::string& errorMessage() const { return result_.message; }
  const std::string& errorCode() const { return result_.code; }
  /// The response body of a successful transfer.
  const Bytes& receivedBytes() const { return received_; }

  /// The dictionary or list of the tag in the received bytes (the block reader's errors).
  TextDictionary loadDictionary(std::string_view tag) const;
  TextList loadList(std::string_view tag) const;
  /// Writes the received bytes unchanged over the file, atomically (SaveError Io).
  void writeReceivedBytes(const RootedPath& file) const;

  /// The identifier's tag (none for a whole-file transfer).
  const std::optional<std::string>& tag() const { return id_.tag; }
  /// The address of the server script.
  const std::string& address() const { return id_.address; }

private:
  explicit WebTransfer(WebIdentifier id) : id_(std::move(id)) {}
  RoutineId start(Component& owner, WebRequest request);
  static Routine run(std::shared_ptr<WebTransfer> self, Engine* engine, WebRequest request);
  void finish(HttpTransfer& http);

  WebIdentifier id_;
  WebResult result_;
  Bytes received_;
  bool started_ = false;
  bool done_ = false;
  std::weak_ptr<WebTransfer> self_;
};

}  // namespace swkit::save
