#include "platform/save/save_path.hpp"

#include <fmt/format.h>

namespace swkit::save {

ResolvedPath resolveInRoot(const std::filesystem::path& root, std::string_view name) {
  const auto refuse = [name](std::string_view why) {
    return ResolvedPath{{}, fmt::format("file name '{}' refused: {}", name, why)};
  };
  if (name.empty()) {
    return ResolvedPath{{}, "file name refused: the name is empty"};
  }
  if (name.find('\0') != std::string_view::npos) {
    return ResolvedPath{{}, "file name refused: the name holds a NUL byte"};
  }
  if (name.front() == '/') {
    return refuse("absolute paths are not allowed");
  }
  if (name.back() == '/') {
    return refuse("the name is a folder");
  }
  std::filesystem::path relative;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) {
      slash = name.size();
    }
    const std::string_view component = name.substr(start, slash - start);
    if (component == "..") {
      return refuse("\"..\" is not allowed");
    }
    if (!component.empty() && component != ".") {
      relative /= std::string(component);
    }
    start = slash + 1;
  }
  if (relative.empty()) {
    return refuse("the name is a folder");
  }
  return ResolvedPath{root / relative, {}};
}

} // namespace swkit::save
