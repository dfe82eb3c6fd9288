#pragma once
// The live page's web files (player/live_page/web/), embedded in the binary at build time by
// player/live_page/embed_web.cmake: the page, its styles and its script modules, served as they
// are on disk.

#include <span>
#include <string_view>

namespace swkit::live_page {

struct WebFile {
  std::string_view path;  ///< relative to web/, as served below "/" ("index.html", "js/main.js")
  std::string_view body;
};

/// Every embedded file, in path order.
std::span<const WebFile> webFiles();

/// The file served at `urlPath` ("/" is index.html); null for none.
const WebFile* webFile(std::string_view urlPath);

/// The Content-Type of a file, by its extension.
std::string_view webFileType(std::string_view path);

}  // namespace swkit::live_page
