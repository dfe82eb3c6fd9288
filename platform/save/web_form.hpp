#pragma once

#include "platform/save/identifier.hpp"
#include "platform/save/tag_block.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace swkit::save {

// One field of the HTML form that a web transfer posts.
struct FormField {
  // Field name.
  std::string name;
  // Field value; the raw bytes of the block for the binary "data" field.
  std::string value;
  // True for the binary "data" field, sent as a file part (application/octet-stream).
  bool binary = false;
};

// What a web transfer posts: the URL and the form fields in order.
struct WebRequest {
  // Where the form is posted.
  std::string url;
  // The fields in the order they are sent.
  std::vector<FormField> fields;
};

// The download form: "filename", "tag", "username", "password" (lowercase hex MD5 of the UTF-8
// password), "mode" = "download", "type" = "tag" (or "file" without a tag, "tag" then empty).
// It is posted to the address with the query keys tag, webfilename and webusername, values
// percent-encoded; the clear password is left out of the URL, which logs and proxies may record.
WebRequest buildDownloadRequest(const WebIdentifier& id);

// The upload form: "filename", "tag", "username", "password" as for the download, "mode" =
// "upload" and the binary field "data" holding the dictionary block of the tag, posted to the
// address alone. Throws SaveError BadIdentifier when the identifier has no tag, and the block
// writer's errors.
WebRequest buildUploadRequest(const WebIdentifier& id, const TextDictionary& entries);

// The same with the list block of the tag.
WebRequest buildUploadRequest(const WebIdentifier& id, const TextList& elements);

// The two-character answers of the server script.
namespace webcode {
// Transport error (also used when the transport failed before any answer).
inline constexpr std::string_view kUploadError = "00";
// The script could not open its database.
inline constexpr std::string_view kDatabase = "01";
// User name or password digest do not match the script's configuration.
inline constexpr std::string_view kLogin = "02";
// An upload carried no data.
inline constexpr std::string_view kNoData = "03";
// The script's table is missing from its database.
inline constexpr std::string_view kNoTable = "04";
// The data asked for does not exist.
inline constexpr std::string_view kNotFound = "05";
}  // namespace webcode

// The outcome of a finished transfer.
struct WebResult {
  // True when the transfer failed.
  bool error = false;
  // The two-character code of a failure, empty on success.
  std::string code;
  // The message of a failure, empty on success.
  std::string message;
};

// The fixed message of the codes "01" to "05"; none for any other text, "00" included (its
// message carries the transport error text).
std::optional<std::string_view> webCodeMessage(std::string_view code);

// Evaluates a finished transfer. A transport error (given as its text) is the failure "00" with
// "Hostkit has reported an upload error: " and that text; otherwise a body that is exactly one
// of the codes is that failure ("00" with an empty transport text); any other body, including
// other two-character texts, is a success.
WebResult evaluateWebResult(std::optional<std::string_view> transportError, std::string_view body);

}  // namespace swkit::save
