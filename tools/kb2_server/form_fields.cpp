#include "tools/kb2_server/form_fields.hpp"

#include <httplib.h>

namespace swkit::kb2 {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::string decodeComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

std::optional<FormFields> FormFields::fromRequest(const httplib::Request& request) {
  if (request.is_multipart_form_data()) {
    FormFields form;
    for (const auto& [name, part] : request.files) {
      form.add(name, part.content);
    }
    return form;
  }
  const std::string type = request.get_header_value("Content-Type");
  if (type.rfind("application/x-www-form-urlencoded", 0) == 0) {
    return fromUrlEncoded(request.body);
  }
  return std::nullopt;
}

FormFields FormFields::fromUrlEncoded(std::string_view body) {
  FormFields form;
  while (!body.empty()) {
    const std::size_t amp = body.find('&');
    const std::string_view item = body.substr(0, amp);
    if (!item.empty()) {
      const std::size_t eq = item.find('=');
      form.add(decodeComponent(item.substr(0, eq)),
               eq == std::string_view::npos ? std::string() : decodeComponent(item.substr(eq + 1)));
    }
    if (amp == std::string_view::npos) {
      break;
    }
    body.remove_prefix(amp + 1);
  }
  return form;
}

std::optional<std::string_view> FormFields::get(std::string_view name) const {
  const auto it = fields_.find(name);
  if (it == fields_.end()) {
    return std::nullopt;
  }
  return std::string_view(it->second);
}

void FormFields::add(std::string name, std::string value) {
  fields_.emplace(std::move(name), std::move(value));
}

}  // namespace swkit::kb2
