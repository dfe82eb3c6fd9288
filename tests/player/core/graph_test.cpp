// swplay graph: pinned DOT of example scenes, laid-out SVG, what the graph marks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/codec/utf8.hpp"
#include "platform/engine/text_file.hpp"
#include "player/core/graph.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit {
namespace {

std::filesystem::path sourceDir() {
  const char* d = std::getenv("SWKIT_SOURCE_DIR");
  return d ? d : ".";
}

std::string graphOf(const std::filesystem::path& scene, bool svg, const std::string& machine = "") {
  std::ostringstream out, err;
  EXPECT_EQ(writeSceneGraph(builtinCatalog(), scene.string(), machine, svg, out, err), 0) << err.str();
  return out.str();
}

/// The text as a label shows it: quotes as &quot;.
std::string htmlQuoted(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '"' ? std::string("&quot;") : std::string(1, c);
  return out;
}

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// A machine with every kind of mark: a FINISHED edge, a global transition, an unreachable state.
constexpr const char* kMarks = R"({
  "objects": [ { "name": "Box", "components": [ { "type": "StateMachine", "name": "Flow", "start": "Idle",
    "states": [
      { "name": "Idle", "actions": [ { "type": "DebugLog", "text": "a <b> & \"c\"" } ],
        "transitions": { "FINISHED": "Busy" } },
      { "name": "Busy", "transitions": { "DONE": "Idle" } },
      { "name": "Orphan" } ],
    "globalTransitions": { "RESET": "Idle" } } ] } ] })";

TEST(Graph, DotOfExampleScenesIsPinned) {
  // Regenerate with: swplay graph examples/NAME.json --format dot -o tests/player/core/graphs/NAME.dot
  for (const char* name : {"bend", "ui_bridge"}) {
    SCOPED_TRACE(name);
    const std::string dot = graphOf(sourceDir() / "examples" / (std::string(name) + ".json"), false);
    EXPECT_EQ(
        dot,
        readTextFile(sourceDir() / "tests/player/core/graphs" / (std::string(name) + ".dot")).value_or(""));
    EXPECT_EQ(dot, graphOf(sourceDir() / "examples" / (std::string(name) + ".json"), false));
  }
}

TEST(Graph, SvgIsWellFormedWithOneNodePerState) {
  test::TempDir dir;
  std::ofstream(dir / "marks.json") << kMarks;
  const std::string svg = graphOf(dir / "marks.json", true);
  ASSERT_NE(svg.find("<svg"), std::string::npos);
  EXPECT_NE(svg.rfind("</svg>"), std::string::npos);
  // Every element that opens is closed (the SVG parses as XML).
  std::regex open(R"(<([a-z]+)(\s[^>]*[^/])?>)"), close(R"(</([a-z]+)>)");
  std::map<std::string, int> depth;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), open); it != std::sregex_iterator(); ++it)
    ++depth[(*it)[1]];
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), close); it != std::sregex_iterator(); ++it)
    --depth[(*it)[1]];
  for (auto& [tag, d] : depth) EXPECT_EQ(d, 0) << tag;
  EXPECT_EQ(count(svg, "class=\"node state"), 3u);
  for (const char* id : {"m0_s0", "m0_s1", "m0_s2", "m0_t0_0", "m0_t1_0", "m0_g0", "m0_any", "m0_start"})
    EXPECT_NE(svg.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
}

TEST(Graph, MarksStartFinishedGlobalAndUnreachable) {
  test::TempDir dir;
  std::ofstream(dir / "marks.json") << kMarks;
  const std::string dot = graphOf(dir / "marks.json", false);
  EXPECT_NE(dot.find(R"(m0_s0	[class="state start")"), std::string::npos) << dot;
  EXPECT_NE(dot.find(R"(m0_s2	[class="state unreachable")"), std::string::npos);
  EXPECT_EQ(count(dot, "unreachable\""), 1u);  // Busy is reached by FINISHED, Idle by RESET too
  EXPECT_NE(dot.find(R"(class="transition finished")"), std::string::npos);
  EXPECT_NE(dot.find(R"(class="transition global")"), std::string::npos);
  EXPECT_NE(dot.find("DebugLog  text=&quot;a &lt;b&gt; &amp; "), std::string::npos)
      << "label text is escaped";
}

// Long values are cut to 24 characters, counted as characters: a text of two-, three- and
// four-byte characters is cut between two of them, so the label stays UTF-8.
TEST(Graph, LabelsOfMultiByteTextsAreCutBetweenCharacters) {
  test::TempDir dir;
  // 30 characters, the cut lands at every byte offset within a sequence across the cases.
  for (const char* text :
       {"\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc"
        "\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc\u00e4\u00f6\u00fc",
        "a\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e\u65e5\u672c"
        "\u8a9e\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e\u65e5\u672c",
        "ab\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
        "\U0001F600"
        "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"
        "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"}) {
    SCOPED_TRACE(text);
    std::ofstream(dir / "utf8.json")
        << R"({ "objects": [ { "name": "Box", "components": [ { "type": "StateMachine",
      "name": "M", "start": "S", "states": [ { "name": "S", "actions": [ { "type": "DebugLog", "text": ")"
        << text << R"(" } ] } ] } ] } ] })";
    const std::string dot = graphOf(dir / "utf8.json", false);
    EXPECT_TRUE(isValidUtf8(dot));
    // The label holds the quoted text's first 20 characters (21 with the opening quote), then "...".
    const Json full = Json::parse(std::string("\"") + text + "\"");
    const std::string value = Json(full).dump();
    const std::string kept = value.substr(0, utf8PrefixBytes(value, 21)) + "...";
    EXPECT_NE(dot.find(htmlQuoted(kept)), std::string::npos) << kept << "\n" << dot;
  }
}

TEST(Graph, OneMachineOrAnError) {
  const auto bend = sourceDir() / "examples/bend.json";
  EXPECT_EQ(graphOf(bend, false, "Pipe/Bender"), graphOf(bend, false));
  EXPECT_EQ(graphOf(bend, false, "Pipe"), graphOf(bend, false));
  std::ostringstream out, err;
  EXPECT_EQ(writeSceneGraph(builtinCatalog(), bend.string(), "Pipe/Nope", false, out, err), 1);
  EXPECT_NE(err.str().find("no state machine Pipe/Nope"), std::string::npos);
  EXPECT_EQ(writeSceneGraph(builtinCatalog(), "missing.json", "", false, out, err), 1);
}

}  // namespace
}  // namespace swkit
