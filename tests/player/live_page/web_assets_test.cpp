// The live page's web files are embedded as they are on disk, every one, and the page's modules
// reach only files that are there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "player/live_page/web_assets.hpp"

namespace swkit {
namespace {

namespace fs = std::filesystem;

// Gives an empty path when SWKIT_SOURCE_DIR is unset, which the caller must check before walking
// the directory.
fs::path webDir() {
  const char* src = std::getenv("SWKIT_SOURCE_DIR");
  return src ? fs::path(src) / "player" / "live_page" / "web" : fs::path();
}

// Binary mode keeps line endings as stored, so the comparison is byte for byte. A file that cannot
// be opened reads as an empty string.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(LivePageWebFiles, EveryFileIsEmbeddedAsItIsOnDisk) {
  ASSERT_FALSE(webDir().empty()) << "run through CTest, which sets SWKIT_SOURCE_DIR";
  std::set<std::string> onDisk;
  for (const auto& e : fs::recursive_directory_iterator(webDir())) {
    const std::string ext = e.path().extension().string();
    // An embedded file with any other extension would fail the set comparison below, so a new file
    // type has to be added here too.
    if (e.is_regular_file() && (ext == ".html" || ext == ".css" || ext == ".js"))
      onDisk.insert(fs::relative(e.path(), webDir()).generic_string());
  }
  std::set<std::string> embedded;
  for (const live_page::WebFile& f : live_page::webFiles()) {
    embedded.insert(std::string(f.path));
    EXPECT_EQ(f.body, readFile(webDir() / f.path)) << f.path << " differs from its file: rebuild";
  }
  // Equality works both ways: a file on disk that was not embedded fails, and so does an embedded
  // one since deleted.
  EXPECT_EQ(embedded, onDisk);
  EXPECT_EQ(live_page::webFile("/"), live_page::webFile("/index.html"));
  EXPECT_EQ(live_page::webFile("/js/nope.js"), nullptr);
  // Lookup takes the request path with its leading slash, while the stored paths and webFileType
  // go without.
  EXPECT_EQ(live_page::webFile("js/main.js"), nullptr);
  EXPECT_EQ(live_page::webFileType("js/main.js"), "text/javascript; charset=utf-8");
}

TEST(LivePageWebFiles, WhatThePageLoadsIsThere) {
  // index.html's two stylesheets and its module, and every module's imports.
  const std::regex link(R"((?:href|src)="/([^"]+)\")"),
      import(R"(import (?:[^"]*? from )?"(\./|\.\./)([^"]+)\")");
  const live_page::WebFile* index = live_page::webFile("/");
  ASSERT_NE(index, nullptr);
  // The regex iterators point into this string, so it must outlive the loop.
  const std::string html(index->body);
  int links = 0;
  for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it, ++links)
    EXPECT_NE(live_page::webFile("/" + (*it)[1].str()), nullptr) << (*it)[1];
  // Guards against the pattern matching nothing, which would let the loop above pass unchecked.
  EXPECT_EQ(links, 3);
  for (const live_page::WebFile& f : live_page::webFiles()) {
    if (!f.path.ends_with(".js")) continue;
    const fs::path dir = fs::path(std::string(f.path)).parent_path();
    const std::string text(f.body);
    for (std::sregex_iterator it(text.begin(), text.end(), import), end; it != end; ++it) {
      // Resolved against the importing module's directory: "../a.js" in "js/b.js" gives
      // "js/../a.js", normalised to "a.js".
      const std::string target =
          (dir / ((*it)[1].str() + (*it)[2].str())).lexically_normal().generic_string();
      EXPECT_NE(live_page::webFile("/" + target), nullptr) << f.path << " imports " << target;
    }
  }
}

}  // namespace
}  // namespace swkit
