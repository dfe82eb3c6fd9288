/*
 * Turns a save name into a path below a root folder and explains refusals in text. The name is
 * first checked purely as text; a separate walk then looks at symbolic links on disk, and one
 * entry point combines the two. Refusals come back as messages rather than exceptions. Another
 * helper shortens quoted root paths in messages.
 */
#include "platform/save/save_path.hpp"

#include <fmt/format.h>

namespace swkit::save {

ResolvedPath resolveInRoot(const std::filesystem::path& root, std::string_view name) {
  const auto refuse = [name](std::string_view why) {
    return ResolvedPath{{}, fmt::format("file name '{}' refused: {}", name, why), {}};
  };
  if (name.empty()) {
    return ResolvedPath{{}, "file name refused: the name is empty", {}};
  }
  if (name.find('\0') != std::string_view::npos) {
    return ResolvedPath{{}, "file name refused: the name holds a NUL byte", {}};
  }
  if (name.front() == '/') {
    return refuse("absolute paths are not allowed");
  }
  if (name.back() == '/') {
    return refuse("the name is a folder");
  }
  std::filesystem::path relative;
  std::size_t start = 0;
  // Rebuilds the path from its components, dropping empty ones and ".", so "a//./b" becomes "a/b".
  // Any ".." is refused, even in "a/../b", which would stay below the root.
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
  // Names made only of dots and slashes, such as "." or "./.", leave nothing to open.
  if (relative.empty()) {
    return refuse("the name is a folder");
  }
  return ResolvedPath{root / relative, {}, RootedPath(root, relative)};
}

std::string linkOutOfRoot(const std::filesystem::path& root, const std::filesystem::path& relative) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path realRoot = fs::weakly_canonical(root, ec);
  if (ec) {
    return fmt::format("the folder cannot be resolved ({})", ec.message());
  }
  if (realRoot.has_parent_path() && realRoot.filename().empty()) {
    realRoot = realRoot.parent_path();  // "/x/save/" ends in an empty component
  }
  // Compares whole components, not characters, so "/x/save2" does not count as inside "/x/save".
  const auto inside = [&realRoot](const fs::path& p) {
    auto r = realRoot.begin();
    auto q = p.begin();
    for (; r != realRoot.end(); ++r, ++q) {
      if (q == p.end() || *r != *q) {
        return false;
      }
    }
    return true;
  };
  // Each step below the root: a link there must be relative and lead to a place inside the root
  // (the confined open refuses an absolute link even when it points back inside).
  fs::path at = root;
  fs::path shown;
  for (const fs::path& component : relative) {
    at /= component;
    shown /= component;
    // A component that does not exist yet is not a link, so a name for a new file passes.
    if (!fs::is_symlink(fs::symlink_status(at, ec))) {
      continue;
    }
    fs::path target = fs::read_symlink(at, ec);
    const bool absolute = !ec && target.is_absolute();
    if (!ec) {
      // A relative link is resolved from the folder that holds it; weakly_canonical also follows
      // further links and accepts a missing tail.
      target = fs::weakly_canonical(absolute ? target : at.parent_path() / target, ec);
    }
    // Tested before the absolute case, so an absolute link pointing outside is reported as leading
    // out.
    if (ec || !inside(target)) {
      return fmt::format("the symbolic link '{}' leads out of the folder", shown.string());
    }
    if (absolute) {
      return fmt::format("the symbolic link '{}' is absolute (a link inside the folder must be relative)",
                         shown.string());
    }
  }
  return {};
}

ResolvedPath resolveInRootNoLinkOut(const std::filesystem::path& root, std::string_view name) {
  ResolvedPath resolved = resolveInRoot(root, name);
  if (!resolved) {
    return resolved;
  }
  std::string why = linkOutOfRoot(root, resolved.location.relative);
  if (!why.empty()) {
    return ResolvedPath{{}, fmt::format("file name '{}' refused: {}", name, why), {}};
  }
  return resolved;
}

std::string relativeToRoot(std::string_view message, const std::filesystem::path& root) {
  std::string prefix = root.string();
  while (prefix.size() > 1 && prefix.back() == '/') {
    prefix.pop_back();
  }
  if (prefix.empty()) {
    return std::string(message);
  }
  // The opening quote and the closing "/" or quote pin the match to a whole path: with root
  // "/x/save", "'/x/save/a'" becomes "'a'" and "'/x/save'" becomes "'.'", while "'/x/save2'"
  // stays.
  const std::string inside = "'" + prefix + "/";
  const std::string itself = "'" + prefix + "'";
  std::string out;
  out.reserve(message.size());
  for (std::size_t i = 0; i < message.size();) {
    const std::string_view rest = message.substr(i);
    if (rest.starts_with(inside)) {
      out += '\'';
      i += inside.size();
    } else if (rest.starts_with(itself)) {
      out += "'.'";
      i += itself.size();
    } else {
      out += message[i++];
    }
  }
  return out;
}

}  // namespace swkit::save
