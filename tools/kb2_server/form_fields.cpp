/*
 * Stores form fields in a map where the first insertion of a name wins, whole or piecemeal.
 */
#include "tools/kb2_server/form_fields.hpp"

namespace swkit::kb2 {

std::optional<std::string_view> FormFields::get(std::string_view name) const {
  const auto it = fields_.find(name);
  if (it == fields_.end()) {
    return std::nullopt;
  }
  // Borrows the map's string, so the view must not outlive this object.
  return std::string_view(it->second);
}

void FormFields::add(std::string name, std::string value) {
  fields_.emplace(std::move(name), std::move(value));
}

std::string* FormFields::start(std::string_view name) {
  if (fields_.find(name) != fields_.end()) {
    return nullptr;
  }
  // Map nodes stay put, so the pointer survives later insertions.
  return &fields_.emplace(std::string(name), std::string()).first->second;
}

}  // namespace swkit::kb2
