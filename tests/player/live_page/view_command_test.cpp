// `swplay view`: a trace that does not load, or a scene that does not, ends it with a message
// naming the file (and the line) before anything is served.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <fmt/format.h>

#include "catalog/builtin_catalog.hpp"
#include "player/core/frame_loop.hpp"
#include "player/live_page/live_page.hpp"

namespace swkit {
namespace {

namespace fs = std::filesystem;

struct TraceFile {
  explicit TraceFile(const std::string& text) { std::ofstream(path) << text; }
  ~TraceFile() { fs::remove(path); }
  std::string path = (fs::temp_directory_path() / fmt::format("view_test_{}.jsonl", ::getpid())).string();
};

TEST(LivePageView, RefusesATraceOrSceneThatDoesNotLoad) {
  struct Case {
    std::string trace;  // empty: no such file
    std::string scene;
    std::string message;
  };
  const Case cases[] = {
      {"", "", "cannot open the file"},
      {"{\"frame\":1}\nnot json\n", "", ": line 2: expected a trace record (a JSON object with \"frame\")"},
      {"{\"frame\":1}\n\n[1]\n", "", ": line 3: expected a trace record"},
      {"{\"frame\":\"1\"}\n", "", ": line 1: expected a trace record"},
      {"{\"frame\":1}\n", "/nonexistent/scene.json", "scene.json"},
      // A line nested 200,000 deep (which crashed the reader) is refused, with where it goes past.
      {"{\"frame\":1}\n{\"frame\":2,\"v\":" + std::string(200000, '[') + std::string(200000, ']') + "}\n", "",
       ": line 2: /v/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0/0"},
      {"{\"frame\":1}\n{\"frame\":2,\"v\":" + std::string(200000, '[') + std::string(200000, ']') + "}\n", "",
       "nests deeper than 512 levels of arrays and objects"},
  };
  for (const Case& c : cases) {
    std::optional<TraceFile> file;
    std::string path = "/nonexistent/trace.jsonl";
    if (!c.trace.empty()) path = file.emplace(c.trace).path;
    std::ostringstream out, err;
    EXPECT_EQ(viewTrace(builtinCatalog(), path, c.scene, LiveOptions{}, out, err), 1) << c.message;
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    EXPECT_TRUE(err.str().starts_with("error: ")) << err.str();
    EXPECT_EQ(out.str(), "") << "nothing is served";
  }
}

}  // namespace
}  // namespace swkit
