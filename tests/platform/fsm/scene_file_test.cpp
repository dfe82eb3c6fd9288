// Scene files: the fast reader gives the library's own documents and errors, a file loads as its
// parsed document does (objects, machines, kept sources, errors), and a load's work grows
// linearly with the file.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/bounded_json.hpp"
#include "platform/fsm/scene_dump.hpp"
#include "tests/platform/fsm/fsm_fixture.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit::test {
namespace {

/// Whether two documents hold the same values with the same types (unsigned and signed integers
/// apart, which equality does not tell) and their members in the same order. The one exception:
/// "-0" is a signed zero to the library's parser and an unsigned one to the fast reader, which
/// cannot tell it from "0"; the two are the same value in every use (equality, text, CBOR).
::testing::AssertionResult sameDocument(const Json& a, const Json& b, const std::string& at = "") {
  const bool zeros = a.is_number_integer() && b.is_number_integer() && a == 0 && b == 0;
  if (a.type() != b.type() && !zeros)
    return ::testing::AssertionFailure() << at << ": " << a.type_name() << " " << a.dump() << " against "
                                         << b.type_name() << " " << b.dump();
  if (a.is_array()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": lengths differ";
    for (size_t i = 0; i < a.size(); ++i)
      if (auto r = sameDocument(a[i], b[i], at + "/" + std::to_string(i)); !r) return r;
    return ::testing::AssertionSuccess();
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return ::testing::AssertionFailure() << at << ": sizes differ";
    for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
      if (x.key() != y.key())
        return ::testing::AssertionFailure() << at << ": " << x.key() << " against " << y.key();
      if (auto r = sameDocument(x.value(), y.value(), at + "/" + x.key()); !r) return r;
    }
    return ::testing::AssertionSuccess();
  }
  if (a.dump() != b.dump())
    return ::testing::AssertionFailure() << at << ": " << a.dump() << " against " << b.dump();
  return ::testing::AssertionSuccess();
}

std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Whatever the text, parseBoundedJson gives what the library's parser gives: the same document
// (types, numbers, strings, key order, a repeated key in its first place with its last value), or
// the same error, word for word. The cases are the ones where two JSON readers tend to part.
TEST(SceneFiles, TheFastReaderGivesTheLibrarysDocumentsAndErrors) {
  std::string manyKeys = "{";
  for (int i = 0; i < 40; ++i) manyKeys += fmt::format(R"("k{}":{},)", i % 25, i);
  manyKeys += R"("last":true})";
  const std::vector<std::string> texts = {
      R"({"b":[1,2.5,"x",null,true,{"c":{}}],"a":-3,"b":[]})",
      manyKeys,
      R"([0,-0,-0.0,0.0,1,-1,23,24,255,256,65535,65536,4294967295,4294967296])",
      R"([9223372036854775807,9223372036854775808,18446744073709551615,-9223372036854775808])",
      R"([18446744073709551616,-9223372036854775809,1e400,-1e400,1e-400,123456789012345678901234567890])",
      R"([30.0,1e2,0.1,1.5e300,5e-324,2.2250738585072014e-308,1.0000000000000002,3.4028234663852886e38])",
      R"(["\u00e9\u20ac\ud83d\ude00","é€😀","\u0000a","\"\\\/\b\f\n\r\t"])",
      "\xEF\xBB\xBF{\"bom\":1}",
      " \t\r\n{\"a\" : [ 1 , 2 ] }\n",
      nested(512),
      // Malformed: each must fail with the library's own message.
      nested(513),
      R"("\ud800")",
      R"("\udc00x")",
      "\"a\x01\"",
      "\"\xC3\x28\"",
      "\"\xED\xA0\x80\"",
      R"({"a":1} x)",
      R"({"a": [1, }")",
      "",
      "   ",
      "[01]",
      "[1.]",
      "[-]",
      "[.5]",
      "{\"a\":1,}",
      "[1,]",
      "nul",
      "[true false]",
      "{\"a\" 1}",
      "\"unterminated",
      std::string("[1]\0", 4),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 60));
    std::string expected;
    Json want;
    try {
      want = Json::parse(text);
    } catch (const Json::exception& e) {
      expected = e.what();
    }
    if (text == nested(513)) {
      EXPECT_THROW(parseBoundedJson(text), JsonNestingError);
      continue;
    }
    try {
      const Json got = parseBoundedJson(text);
      EXPECT_EQ(expected, "") << "parsed what the library refuses";
      EXPECT_TRUE(sameDocument(got, want));
    } catch (const Json::exception& e) {
      EXPECT_EQ(e.what(), expected);
    }
  }
}

/// A scene of `objects` roots, each with a child, a tag, a transform and a machine whose probe
/// refers to another object.
std::string sceneText(int objects) {
  std::string s = R"({"screen":{"width":320,"height":200},"objects":[)";
  for (int i = 0; i < objects; ++i) {
    if (i) s += ',';
    s += fmt::format(
        R"({{"name":"O{0}","tag":"T{1}","transform":{{"position":[{0},0.5,-1]}},"children":[{{"name":"C"}}],)"
        R"("components":[{{"type":"StateMachine","name":"M","variables":{{"f":{{"float":{0}.25}},"o":{{"sceneObject":"O{2}/C"}}}},)"
        R"("states":[{{"name":"A","actions":[{{"type":"Probe","label":"p{0}","value":{{"var":"f"}}}}],"transitions":{{"GO":"B"}}}},)"
        R"({{"name":"B","comment":{{"z":[1,-2,0.1,"x",{3}],"a":null}}}}]}}]}})",
        i, i % 3, (i + 1) % objects, 4294967296ull + static_cast<unsigned>(i));
  }
  return s + "]}";
}

struct FileScene {
  explicit FileScene(const std::string& text) : path(dir.path() / "scene.json") {
    std::ofstream(path) << text;
  }
  TempDir dir;
  std::filesystem::path path;
};

// A file loads as its parsed document does: the same objects, machines, variables and kept
// sources; the same errors, with the same file and JSON path, and nothing left of a failed load.
TEST(SceneFiles, AFileLoadsAsItsParsedDocumentDoes) {
  const std::string good = sceneText(40);
  std::string badLate = sceneText(40);
  badLate.replace(badLate.rfind("\"label\""), 7, "\"lable\"");
  std::string badRef = sceneText(40);
  badRef.replace(badRef.rfind("/C\""), 3, "/D\"");
  const std::vector<std::string> texts = {
      good,
      // "objects" twice: the last list counts, in the first place.
      R"({"objects":[{"name":"Lost"}],"screen":{"width":10,"height":10},"objects":[{"name":"Kept"}]})",
      R"({"objects":{"name":"NotAList"}})",
      R"({"objects":[],"input":[{"frame":1,"mouse":[1,2]}]})",
      R"({"objects":[{"name":"A"},{"name":"B","nonsense":1}]})",
      R"([{"name":"A"}])",
      R"({"screen":{"width":0,"height":1},"objects":[{"name":"A"}]})",
      badLate,
      badRef,
      "\xEF\xBB\xBF" + good,
      good.substr(0, good.size() / 2),
      R"({"objects":[)" + nested(600) + "]}",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 80));
    FileScene file(text);
    Engine fromText(&probeCatalog()), fromFile(&probeCatalog());
    std::string wantError, gotError;
    try {
      loadScene(fromText, probeCatalog(), parseJson(text, file.path.string()), file.path.string());
    } catch (const LoadError& e) {
      wantError = e.file + " | " + e.jsonPath + " | " + e.message;
    }
    try {
      loadSceneFile(fromFile, probeCatalog(), file.path);
    } catch (const LoadError& e) {
      gotError = e.file + " | " + e.jsonPath + " | " + e.message;
      EXPECT_TRUE(fromFile.roots().empty()) << "nothing of a failed scene is left";
    }
    EXPECT_EQ(gotError, wantError);
    EXPECT_EQ(dumpScene(fromFile).dump(), dumpScene(fromText).dump());
    if (!wantError.empty()) continue;
    for (SceneObject* o : fromText.allObjects())
      if (StateMachine* m = Runtime::findMachine(o, "M")) {
        StateMachine* twin = Runtime::findMachine(fromFile.findPath(o->path()), "M");
        ASSERT_NE(twin, nullptr);
        EXPECT_TRUE(sameDocument(twin->definition(), m->definition()));
      }
  }
}

// A machine keeps its source byte for byte as the library writes it (to_cbor): integers, floats
// and lengths at every width.
TEST(SceneFiles, AMachineKeepsItsSourceAsTheLibraryWritesIt) {
  Json comment = Json::object();
  for (int i = 0; i < 30; ++i) comment["k" + std::to_string(i)] = i;
  comment["ints"] = {0,  23,  24,  255,  256,  65535,  65536,  4294967295ull, 4294967296ull,
                     -1, -24, -25, -256, -257, -65536, -65537, -4294967296ll, -4294967297ll};
  comment["floats"] = {0.5, 0.1, -0.0, 1e300, 3.4028234663852886e38, 1e39};
  comment["texts"] = {std::string(23, 'a'), std::string(24, 'b'), std::string(256, 'c'),
                      std::string(70000, 'd')};
  comment["long"] = Json(std::vector<int>(300, 7));
  const Json source = {{"type", "StateMachine"},
                       {"name", "M"},
                       {"states", {{{"name", "A"}, {"comment", comment}}}},
                       {"comment", {true, false, nullptr}}};
  Engine e(&probeCatalog());
  loadScene(e, probeCatalog(), Json{{"objects", {{{"name", "O"}, {"components", {source}}}}}}, "test.json");
  const StateMachine* m = Runtime::findMachine(e.findPath("O"), "M");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->keptSource(), Json::to_cbor(source));
  EXPECT_TRUE(sameDocument(m->definition(), Json::from_cbor(Json::to_cbor(source))));
}

// The work of a load grows linearly with the file: each further object costs the same number of
// allocations whether the scene holds 200 objects or 3,200.
TEST(SceneFiles, ALoadsAllocationsGrowLinearlyWithTheFile) {
  auto allocations = [](int objects) {
    FileScene file(sceneText(objects));
    Engine e(&probeCatalog());
    AllocationWindow w;
    loadSceneFile(e, probeCatalog(), file.path);
    return static_cast<double>(w.count());
  };
  const double a200 = allocations(200), a800 = allocations(800), a3200 = allocations(3200);
  const double small = (a800 - a200) / 600, large = (a3200 - a800) / 2400;
  EXPECT_GT(small, 10);
  EXPECT_NEAR(large / small, 1.0, 0.05)
      << small << " allocations an object from 200 to 800, " << large << " from 800 to 3,200";
}

}  // namespace
}  // namespace swkit::test
