#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace swkit::kb2 {

// The fields of a posted HTML form, by name; a name sent twice keeps its first value.
class FormFields {
public:
  // The field's value, none when the form has no such field.
  std::optional<std::string_view> get(std::string_view name) const;

  // Adds a field unless one of that name is there already.
  void add(std::string name, std::string value);

  // Starts a field whose value arrives in pieces: gives the value to append them to, or none
  // when a field of that name came first (its value is the one kept).
  std::string* start(std::string_view name);

private:
  std::map<std::string, std::string, std::less<>> fields_;
};

// What the endpoint answers to one request.
struct Kb2Reply {
  // HTTP status.
  int status = 200;
  // Response body: a two-character code, the stored blocks, or a short text.
  std::string body;
  // Content type of the body.
  std::string contentType = "text/plain";
};

}  // namespace swkit::kb2
