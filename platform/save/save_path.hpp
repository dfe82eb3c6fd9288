#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/engine/root_file.hpp"

namespace swkit::save {

// The outcome of resolving a file name inside a root folder.
struct ResolvedPath {
  // The full path inside the root; empty when the name was refused.
  std::filesystem::path path;
  // Why the name was refused; empty on success.
  std::string error;
  // The root and the name inside it, for the confined open (see platform/engine/root_file.hpp).
  RootedPath location;

  // True when the name was accepted.
  explicit operator bool() const { return error.empty(); }
};

// Resolves a file name that comes from data or a variable inside `root`. The name is a relative
// path with "/" between components. Refused: the empty name, a name holding a NUL byte, an
// absolute path, any ".." component, and a name that names a folder (ends in "/" or is only
// "." components). "." and empty components are dropped. The name is resolved lexically:
// links are not looked at here. The open itself (through `location`) is what keeps the file
// inside the root, whatever the folder holds by then.
ResolvedPath resolveInRoot(const std::filesystem::path& root, std::string_view name);

// resolveInRoot, and then the symbolic links on the way are looked at too: a link (a folder of
// the name, or the file itself) that is absolute, whose target lies outside the root, or that
// cannot be resolved, is refused. An early refusal, with the link named, before any work starts
// (a download's local copy); the confined open refuses the same links when it happens.
ResolvedPath resolveInRootNoLinkOut(const std::filesystem::path& root, std::string_view name);

// Why a name inside the root leads out of it through a symbolic link on the way, as
// resolveInRootNoLinkOut words it ("the symbolic link 'a/b' leads out of the folder"); empty
// when no link on the way does (now).
std::string linkOutOfRoot(const std::filesystem::path& root, const std::filesystem::path& relative);

// A save-library message (paths quoted with ') with every path under `root` shown relative to
// it, as the user named the file: 'ROOT/slots/a.kb2' becomes 'slots/a.kb2', 'ROOT' itself '.'.
// Log lines then never show where the root lies on the device.
std::string relativeToRoot(std::string_view message, const std::filesystem::path& root);

}  // namespace swkit::save
