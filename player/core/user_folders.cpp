/*
 * Turns the XDG and HOME environment variables into default save and cache folders; both functions
 * share one lookup and add their own subfolders, or fall back to a relative folder.
 */
#include "player/core/user_folders.hpp"

#include <cstdlib>

namespace swkit {

namespace {

/// $VAR when it holds an absolute path, else $HOME/`fallback`, else empty.
std::filesystem::path baseFolder(const char* var, const char* fallback) {
  if (const char* v = std::getenv(var); v && *v && std::filesystem::path(v).is_absolute()) return v;
  if (const char* home = std::getenv("HOME"); home && *home && std::filesystem::path(home).is_absolute())
    return std::filesystem::path(home) / fallback;
  return {};
}

}  // namespace

std::filesystem::path defaultSaveDir() {
  std::filesystem::path base = baseFolder("XDG_DATA_HOME", ".local/share");
  // With HOME=/home/u and XDG_DATA_HOME unset, the result is /home/u/.local/share/swkit/save.
  return base.empty() ? std::filesystem::path("save") : base / "swkit" / "save";
}

std::filesystem::path defaultCacheDir() {
  std::filesystem::path base = baseFolder("XDG_CACHE_HOME", ".cache");
  return base.empty() ? std::filesystem::path("cache") : base / "swkit";
}

}  // namespace swkit
