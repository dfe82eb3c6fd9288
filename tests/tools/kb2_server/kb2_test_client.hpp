/*
 * Gives tests a way to talk to a running server in the form the web transfer uses. A Kb2Client
 * keeps the port and login; id() turns them into a WebIdentifier, the save builders turn that into
 * a URL with fields, post() sends it and answer() unwraps the body. Failures are recorded with
 * EXPECT, so the calling test runs on and may get an empty or unexpected body. The encoding
 * helpers stand apart from the client and build the same fields as URL-encoded text.
 */
#pragma once
// Posts the web transfers' forms to a kb2-server on 127.0.0.1, as the upload and download
// actions build them.

#include "platform/save/identifier.hpp"
#include "platform/save/web_form.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <span>
#include <string>

namespace swkit::kb2 {

// The span points into the string's own buffer, so the string must outlive it and stay unchanged.
inline std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Time passed since `began`.
inline std::chrono::milliseconds since(std::chrono::steady_clock::time_point began) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
}

// Every byte outside the unreserved set as %XX.
inline std::string urlEncoded(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Without the cast, bytes above 0x7F could be negative, which std::isalnum does not accept. A
    // space becomes %20, not "+".
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      out.push_back(c);
    } else {
      out += fmt::format("%{:02X}", byte);
    }
  }
  return out;
}

// The fields of a form as an application/x-www-form-urlencoded body.
inline std::string urlEncodedForm(const save::WebRequest& request) {
  std::string body;
  for (const save::FormField& field : request.fields) {
    // The first field always leaves at least "=" in the body, so the emptiness test puts "&"
    // before each later field even when names and values are empty.
    body += (body.empty() ? "" : "&") + urlEncoded(field.name) + "=" + urlEncoded(field.value);
  }
  return body;
}

struct Kb2Client {
  int port = 0;
  std::string user;
  std::string password;
  // Seconds a request may take before it counts as hanging.
  int timeoutSeconds = 30;

  save::WebIdentifier id(std::optional<std::string> tag, std::string file = "defaultKB2File.txt") const {
    return save::WebIdentifier{fmt::format("http://127.0.0.1:{}/KB2.php", port), std::move(tag),
                               std::move(file), password, user};
  }

  // Posts the form as multipart/form-data, as the web transfer does.
  httplib::Result post(const save::WebRequest& request) const {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(timeoutSeconds);
    client.set_read_timeout(timeoutSeconds);
    client.set_write_timeout(timeoutSeconds);
    const std::string origin = fmt::format("http://127.0.0.1:{}", port);
    EXPECT_EQ(request.url.rfind(origin, 0), 0u) << request.url;
    httplib::MultipartFormDataItems items;
    for (const save::FormField& field : request.fields) {
      // Only binary fields get a file name and content type, which makes them file parts.
      items.push_back({field.name, field.value, field.binary ? "data" : "",
                       field.binary ? "application/octet-stream" : ""});
    }
    return client.Post(request.url.substr(origin.size()), items);
  }

  // The body of a successful exchange.
  std::string answer(const save::WebRequest& request) const {
    const httplib::Result result = post(request);
    EXPECT_TRUE(result) << httplib::to_string(result.error());
    // ASSERT macros cannot be used in a function that returns a value, so this return keeps a
    // failed result from being dereferenced.
    if (!result) {
      return {};
    }
    EXPECT_EQ(result->status, 200) << result->body;
    return result->body;
  }

  std::string upload(const std::string& tag, const save::TextDictionary& entries,
                     const std::string& file = "defaultKB2File.txt") const {
    return answer(save::buildUploadRequest(id(tag, file), entries));
  }

  std::string uploadList(const std::string& tag, const save::TextList& elements,
                         const std::string& file = "defaultKB2File.txt") const {
    return answer(save::buildUploadRequest(id(tag, file), elements));
  }

  std::string download(const std::optional<std::string>& tag,
                       const std::string& file = "defaultKB2File.txt") const {
    return answer(save::buildDownloadRequest(id(tag, file)));
  }
};

}  // namespace swkit::kb2
