/*
 * Builds the form posts of a web transfer and judges the answer that comes back. Downloads and
 * uploads share the same login fields, then add their own mode and either a type or an encoded
 * block. The identifier is only read, and nothing is sent here: the caller posts the request and
 * later hands the transport error or the body to evaluateWebResult.
 */
#include "platform/save/web_form.hpp"

#include "platform/engine/codec/md5.hpp"
#include "platform/engine/http.hpp"
#include "platform/save/block_writer.hpp"
#include "platform/save/save_error.hpp"

#include <array>
#include <utility>

namespace swkit::save {
namespace {

constexpr std::string_view kUploadErrorPrefix = "Hostkit has reported an upload error: ";

// "00" is left out on purpose, so webCodeMessage finds nothing for it and evaluateWebResult words
// that failure itself.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kCodeMessages{{
    {webcode::kDatabase, "Could not connect to database. Database or login details are incorrect."},
    {webcode::kLogin,
     "Username and password specified in Hostkit does not match that specified in KB2.php file."},
    {webcode::kNoData, "No data was received at KB2.php."},
    {webcode::kNoTable, "KB2 MySQL table could not be found on database."},
    {webcode::kNotFound, "The data you are trying to load does not exist."},
}};

// Query values keep "/" as it is (tags are object paths).
std::string encodeQueryValue(std::string_view value) { return urlEncode(value, "/"); }

// An identifier without a tag still sends the "tag" field, with an empty value.
std::vector<FormField> loginFields(const WebIdentifier& id) {
  return {
      {"filename", id.fileName, false},
      {"tag", id.tag.value_or(std::string()), false},
      {"username", id.userName, false},
      {"password", codec::md5Hex(std::string_view(id.password)), false},
  };
}

// The returned reference points into the identifier, so it is valid only as long as the identifier
// lives.
const std::string& uploadTag(const WebIdentifier& id) {
  if (!id.tag) {
    throw SaveError(SaveErrorKind::BadIdentifier, "identifier refused: an upload needs a tag");
  }
  return *id.tag;
}

WebRequest uploadRequest(const WebIdentifier& id, const Bytes& block) {
  WebRequest request{id.address, loginFields(id)};
  request.fields.push_back({"mode", "upload", false});
  // The string is used as a byte container: it keeps its length, so zero bytes inside the block
  // survive.
  request.fields.push_back({"data", std::string(block.begin(), block.end()), true});
  return request;
}

}  // namespace

WebRequest buildDownloadRequest(const WebIdentifier& id) {
  std::string url = id.address + "?";
  // Tag "a/b", file "s.kb2" and user "u" give "?tag=a/b&webfilename=s.kb2&webusername=u" after the
  // address; without a tag the query starts at webfilename.
  if (id.tag) {
    url += "tag=" + encodeQueryValue(*id.tag) + "&";
  }
  url += "webfilename=" + encodeQueryValue(id.fileName) + "&webusername=" + encodeQueryValue(id.userName);
  WebRequest request{std::move(url), loginFields(id)};
  request.fields.push_back({"mode", "download", false});
  request.fields.push_back({"type", id.tag ? "tag" : "file", false});
  return request;
}

WebRequest buildUploadRequest(const WebIdentifier& id, const TextDictionary& entries) {
  return uploadRequest(id, encodeDictionaryBlock(uploadTag(id), entries));
}

WebRequest buildUploadRequest(const WebIdentifier& id, const TextList& elements) {
  return uploadRequest(id, encodeListBlock(uploadTag(id), elements));
}

std::optional<std::string_view> webCodeMessage(std::string_view code) {
  for (const auto& [known, message] : kCodeMessages) {
    if (code == known) {
      return message;
    }
  }
  return std::nullopt;
}

WebResult evaluateWebResult(std::optional<std::string_view> transportError, std::string_view body) {
  if (transportError) {
    return WebResult{true, std::string(webcode::kUploadError),
                     std::string(kUploadErrorPrefix) + std::string(*transportError)};
  }
  // Must come before the table lookup, which has no entry for "00" and would let this body pass as
  // a success.
  if (body == webcode::kUploadError) {
    return WebResult{true, std::string(webcode::kUploadError), std::string(kUploadErrorPrefix)};
  }
  if (const auto message = webCodeMessage(body)) {
    return WebResult{true, std::string(body), std::string(*message)};
  }
  // Success carries no copy of the body; the caller takes the data from its own transfer.
  return WebResult{};
}

}  // namespace swkit::save
