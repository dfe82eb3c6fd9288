/*
 * Matches a URL path against the file table generated by the build, and picks a Content-Type from
 * a path's ending.
 */
#include "player/live_page/web_assets.hpp"

namespace swkit::live_page {

// Written by embed_web.cmake into the build folder.
std::span<const WebFile> embeddedWebFiles();

std::span<const WebFile> webFiles() { return embeddedWebFiles(); }

const WebFile* webFile(std::string_view urlPath) {
  if (!urlPath.starts_with('/')) return nullptr;
  // "/js/main.js" becomes "js/main.js", the form the table uses; the match is exact, so a query
  // string must already be gone.
  std::string_view path = urlPath.substr(1);
  if (path.empty()) path = "index.html";
  for (const WebFile& f : webFiles())
    if (f.path == path) return &f;
  return nullptr;
}

std::string_view webFileType(std::string_view path) {
  if (path.ends_with(".html")) return "text/html; charset=utf-8";
  if (path.ends_with(".css")) return "text/css; charset=utf-8";
  if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (path.ends_with(".svg")) return "image/svg+xml";
  // Endings are case-sensitive: "A.CSS" lands here too.
  return "application/octet-stream";
}

}  // namespace swkit::live_page
