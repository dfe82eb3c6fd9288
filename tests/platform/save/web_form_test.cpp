/*
 * Checks the requests built for a web save service and the reading of its replies. An identifier
 * and, for uploads, the entries go in; the tests compare the URL and the ordered form fields that
 * come out. Replies are judged from an optional transport error and the body text, with no network
 * involved.
 */
#include "platform/save/web_form.hpp"

#include "platform/save/block_writer.hpp"
#include "platform/save/save_error.hpp"

#include <gtest/gtest.h>

namespace swkit::save {
namespace {

// MD5 of "Tk3rVm8xQa2Lp7J".
constexpr const char* kDigest = "58ccae8bf2385591e9fbe562f4738d9e";

// Returns a fresh, complete identifier on each call, so a test can drop the tag or change the file
// name without affecting other tests.
WebIdentifier sampleId() {
  return WebIdentifier{"http://127.0.0.1:8787/KB2.php", "Player/Inv/hashTable/items", "defaultKB2File.txt",
                       "Tk3rVm8xQa2Lp7J", "KB2"};
}

// Flattens the fields to name and value pairs that can be compared in one go, order included.
// Binary values become a marker, and their bytes are compared separately.
std::vector<std::pair<std::string, std::string>> textFields(const WebRequest& request) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (const FormField& field : request.fields) {
    fields.emplace_back(field.name, field.binary ? "<binary>" : field.value);
  }
  return fields;
}

// The password appears only among the form fields, and there as its MD5 digest; the URL carries
// the tag, file name and user name. Slashes in the tag stay unescaped in the query.
TEST(WebForm, DownloadFieldsInOrderAndNoClearPasswordInTheUrl) {
  const WebRequest request = buildDownloadRequest(sampleId());
  EXPECT_EQ(request.url,
            "http://127.0.0.1:8787/KB2.php?tag=Player/Inv/hashTable/items"
            "&webfilename=defaultKB2File.txt&webusername=KB2");
  EXPECT_EQ(textFields(request),
            (std::vector<std::pair<std::string, std::string>>{{"filename", "defaultKB2File.txt"},
                                                              {"tag", "Player/Inv/hashTable/items"},
                                                              {"username", "KB2"},
                                                              {"password", kDigest},
                                                              {"mode", "download"},
                                                              {"type", "tag"}}));

  // Without a tag the request is for the whole file. The tag parameter leaves the URL, but the tag
  // field stays in the form with an empty value, so the field positions do not move.
  WebIdentifier whole = sampleId();
  whole.tag.reset();
  whole.fileName = "my file ü.txt";
  const WebRequest wholeRequest = buildDownloadRequest(whole);
  // Escaping works on UTF-8 bytes: a space becomes %20, and the one letter ü becomes the two
  // escapes %C3%BC.
  EXPECT_EQ(wholeRequest.url,
            "http://127.0.0.1:8787/KB2.php?webfilename=my%20file%20%C3%BC.txt&webusername=KB2");
  EXPECT_EQ(wholeRequest.fields[1].value, "");
  // The sixth field is the type, which changes from "tag" to "file".
  EXPECT_EQ(wholeRequest.fields[5].value, "file");
}

TEST(WebForm, UploadCarriesTheBlockOfTheTag) {
  const TextDictionary entries{{"a", "int(5)"}, {"b", "bool(1)"}};
  const WebRequest request = buildUploadRequest(sampleId(), entries);
  EXPECT_EQ(request.url, "http://127.0.0.1:8787/KB2.php");
  EXPECT_EQ(textFields(request),
            (std::vector<std::pair<std::string, std::string>>{{"filename", "defaultKB2File.txt"},
                                                              {"tag", "Player/Inv/hashTable/items"},
                                                              {"username", "KB2"},
                                                              {"password", kDigest},
                                                              {"mode", "upload"},
                                                              {"data", "<binary>"}}));
  const Bytes block = encodeDictionaryBlock("Player/Inv/hashTable/items", entries);
  // The uploaded data is the same block that the writer produces for a file, tag included, so both
  // forms of saving share one format.
  EXPECT_EQ(request.fields.back().value, std::string(block.begin(), block.end()));

  const WebRequest list = buildUploadRequest(sampleId(), TextList{"int(3)"});
  const Bytes listBlock = encodeListBlock("Player/Inv/hashTable/items", {"int(3)"});
  EXPECT_EQ(list.fields.back().value, std::string(listBlock.begin(), listBlock.end()));

  WebIdentifier noTag = sampleId();
  // A block cannot be written without its tag, so an upload needs one, unlike a download.
  noTag.tag.reset();
  EXPECT_THROW(buildUploadRequest(noTag, entries), SaveError);
}

TEST(WebResult, CodesMessagesAndSuccess) {
  // One reply and the expected verdict. A transport of nullopt means that the request itself went
  // through and the body decides.
  struct Case {
    std::optional<std::string_view> transport;
    std::string_view body;
    bool error;
    std::string_view code;
    std::string_view message;
  };
  // A transport error wins over the body: "HTTP 500" with body "02" gives code "00", not "02".
  // Without one, only the exact texts "00" to "05" are errors. Nothing is trimmed or matched by
  // prefix, so "020", " 02" and "02" with a newline all count as success. Body "00" uses the
  // transport wording with nothing after the colon.
  const Case cases[] = {
      {"Connection refused", "", true, "00", "Hostkit has reported an upload error: Connection refused"},
      {"HTTP 500", "02", true, "00", "Hostkit has reported an upload error: HTTP 500"},
      {std::nullopt, "00", true, "00", "Hostkit has reported an upload error: "},
      {std::nullopt, "01", true, "01",
       "Could not connect to database. Database or login details are incorrect."},
      {std::nullopt, "02", true, "02",
       "Username and password specified in Hostkit does not match that specified in KB2.php "
       "file."},
      {std::nullopt, "03", true, "03", "No data was received at KB2.php."},
      {std::nullopt, "04", true, "04", "KB2 MySQL table could not be found on database."},
      {std::nullopt, "05", true, "05", "The data you are trying to load does not exist."},
      // Anything else is a success, however short or odd.
      {std::nullopt, "06", false, "", ""},
      {std::nullopt, "OK", false, "", ""},
      {std::nullopt, "", false, "", ""},
      {std::nullopt, "0", false, "", ""},
      {std::nullopt, "020", false, "", ""},
      {std::nullopt, " 02", false, "", ""},
      {std::nullopt, "02\n", false, "", ""},
      {std::nullopt, "stored", false, "", ""},
  };
  for (const Case& c : cases) {
    const WebResult result = evaluateWebResult(c.transport, c.body);
    EXPECT_EQ(result.error, c.error) << c.body;
    EXPECT_EQ(result.code, c.code) << c.body;
    EXPECT_EQ(result.message, c.message) << c.body;
  }
}

}  // namespace
}  // namespace swkit::save
