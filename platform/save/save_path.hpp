#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace swkit::save {

// The outcome of resolving a file name inside a root folder.
struct ResolvedPath {
  // The full path inside the root; empty when the name was refused.
  std::filesystem::path path;
  // Why the name was refused; empty on success.
  std::string error;

  // True when the name was accepted.
  explicit operator bool() const { return error.empty(); }
};

// Resolves a file name that comes from data or a variable inside `root`. The name is a relative
// path with "/" between components. Refused: the empty name, a name holding a NUL byte, an
// absolute path, any ".." component, and a name that names a folder (ends in "/" or is only
// "." components). "." and empty components are dropped. The name is resolved lexically:
// links inside the root are not followed here.
ResolvedPath resolveInRoot(const std::filesystem::path& root, std::string_view name);

} // namespace swkit::save
