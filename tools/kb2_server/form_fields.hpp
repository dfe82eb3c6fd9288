#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
struct Request;
}  // namespace httplib

namespace swkit::kb2 {

// The fields of a posted HTML form, by name; a name sent twice keeps its first value.
class FormFields {
public:
  // Reads the fields of a multipart/form-data or application/x-www-form-urlencoded body. The
  // query part of the URL is not read. Gives none for a body of any other type.
  static std::optional<FormFields> fromRequest(const httplib::Request& request);

  // Decodes an application/x-www-form-urlencoded body ("+" is a space, "%XX" a byte; a
  // malformed escape stays as it is).
  static FormFields fromUrlEncoded(std::string_view body);

  // The field's value, none when the form has no such field.
  std::optional<std::string_view> get(std::string_view name) const;

  // Adds a field unless one of that name is there already.
  void add(std::string name, std::string value);

private:
  std::map<std::string, std::string, std::less<>> fields_;
};

}  // namespace swkit::kb2
