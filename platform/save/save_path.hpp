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

// resolveInRoot, and then the symbolic links on the way are followed too: a link (a folder of
// the name, or the file itself) whose target lies outside the root, or cannot be resolved, is
// refused. For files that receive bytes from outside (a downloaded local copy).
ResolvedPath resolveInRootNoLinkOut(const std::filesystem::path& root, std::string_view name);

// A save-library message (paths quoted with ') with every path under `root` shown relative to
// it, as the user named the file: 'ROOT/slots/a.kb2' becomes 'slots/a.kb2', 'ROOT' itself '.'.
// Log lines then never show where the root lies on the device.
std::string relativeToRoot(std::string_view message, const std::filesystem::path& root);

}  // namespace swkit::save
