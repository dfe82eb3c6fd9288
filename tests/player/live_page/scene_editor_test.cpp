// Editing a scene file from the live page: a bad request is a 400 that changes nothing, an edit
// that would not load is refused with the loader's message, the findings of the check come placed
// on their state or transition, and Save writes the file atomically only while the disk still
// holds what was read (compared by content, so a change that keeps the time is still seen).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <fstream>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/text_file.hpp"
#include "platform/fsm/catalog.hpp"
#include "player/core/graph.hpp"
#include "player/core/player.hpp"
#include "player/live_page/scene_editor.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit {
namespace {

using live_page::SceneEditor;

// The layout is uneven on purpose: CRLF line ends, tabs, and an é written as an escape. Several
// tests compare the whole text after an edit, so an editor that parsed and rewrote the document,
// instead of changing it in place, would fail them. The tests also count on the order: state A is
// 0 with one action and one transition, state B is 1 with neither, and "n" is the one variable.
// Changing any of these shifts the indices and pointers expected below.
const std::string kScene =
    "{\r\n\t\"objects\": [\r\n\t\t{ \"name\": \"Box\", \"components\": [\r\n"
    "\t\t\t{ \"type\": \"StateMachine\", \"name\": \"M\", \"variables\": { \"n\": { \"float\": 1 } },\r\n"
    "\t\t\t  \"states\": [\r\n"
    "\t\t\t\t{ \"name\": \"A\", \"actions\": [ { \"type\": \"DebugLog\", \"text\": \"caf\\u00e9\" } ],\r\n"
    "\t\t\t\t  \"transitions\": { \"GO\": \"B\" } },\r\n"
    "\t\t\t\t{ \"name\": \"B\" }\r\n"
    "\t\t\t  ] }\r\n\t\t] }\r\n\t]\r\n}\r\n";
// JSON pointer to the first component of the first object, the machine that EditorRig::apply fills
// in when a request names none.
const std::string kMachine = "/objects/0/components/0";

// Binary mode keeps the CRLF pairs as they are on disk, so the result can be compared byte for
// byte with the editor's text. A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, destroyed at the end of the statement, so the text is flushed and the
// file closed before this returns. A read or stat that follows sees the whole content.
void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// An editor over a fresh copy of kScene in its own directory. The order of the members is part of
// how it works: they are built top to bottom, so the directory exists before the file and the file
// is written before the editor is given its path. Destruction runs the other way, and the
// directory outlives the editor.
struct EditorRig {
  // Takes the request by value because it adds "machine" to it; a request that names its own
  // machine keeps it. The HTTP status is folded into the parsed body as "status_code", so a test
  // can look at both in one object. A body that is not JSON makes the parse throw, which fails the
  // test.
  Json apply(Json request) {
    request["machine"] = request.value("machine", kMachine);
    const live_page::Reply r = editor.apply(request, renderer);
    Json j = Json::parse(r.body);
    j["status_code"] = r.status;
    return j;
  }
  test::TempDir dir;
  std::filesystem::path file = dir / "scene.json";
  // The comma expression exists for its side effect: it runs writeFile at this point of the
  // construction, and the bool just gives the call a member to hang on.
  bool written = (writeFile(file, kScene), true);
  GraphRenderer renderer;
  SceneEditor editor{builtinCatalog(), file, true};
};

TEST(SceneEditor, ABadRequestIsRefusedAndChangesNothing) {
  EditorRig rig;
  // Each message is compared as a prefix, so a row may stop early, as "unknown edit" does. The
  // FloatAdd and int rows name things that exist but give a value of the wrong type, and so get
  // the loader's message with its path. The path says actions/1 because A already has an action at
  // 0 and the new one would come after it.
  const std::vector<std::pair<Json, std::string>> bad{
      {{{"op", "addState"}, {"name", ""}}, "the state needs a name"},
      {{{"op", "addState"}, {"name", "A"}}, "a state named \"A\" is there already"},
      {{{"op", "addState"}}, "expected \"name\": a string"},
      {{{"op", "renameState"}, {"state", "Nope"}, {"name", "C"}}, "the machine has no state \"Nope\""},
      {{{"op", "renameState"}, {"state", "A"}, {"name", "B"}}, "a state named \"B\" is there already"},
      {{{"op", "deleteState"}, {"state", "Z"}}, "the machine has no state \"Z\""},
      {{{"op", "addTransition"}, {"state", "A"}, {"event", "GO"}, {"to", "B"}},
       "the state has a transition on \"GO\" already"},
      {{{"op", "addTransition"}, {"state", "A"}, {"event", "X"}, {"to", "Q"}},
       "the machine has no state \"Q\""},
      {{{"op", "deleteTransition"}, {"state", "B"}, {"event", "GO"}}, "no transition on \"GO\" to delete"},
      {{{"op", "addAction"}, {"state", "A"}, {"type", "NoSuchAction"}},
       "\"NoSuchAction\" is not an action of the catalogue"},
      {{{"op", "addAction"}, {"state", "A"}, {"type", "StateMachine"}},
       "\"StateMachine\" is not an action of the catalogue"},
      {{{"op", "addAction"}, {"state", "A"}, {"type", "DebugLog"}, {"params", {{"colour", 1}}}},
       "DebugLog has no parameter \"colour\""},
      {{{"op", "addAction"}, {"state", "A"}, {"type", "FloatAdd"}, {"params", {{"add", "lots"}}}},
       "the scene would not load: /objects/0/components/0/states/0/actions/1/add: expected a number, got a "
       "string"},
      {{{"op", "moveAction"}, {"state", "A"}, {"index", 0}, {"to", 5}},
       "expected \"to\": the index of the place to move it to (0 to 0)"},
      {{{"op", "deleteAction"}, {"state", "B"}, {"index", 0}},
       "expected \"index\": the index of an action of the state (0 to 0)"},
      {{{"op", "addVariable"}, {"name", "n"}, {"kind", "float"}}, "a variable named \"n\" is there already"},
      {{{"op", "addVariable"}, {"name", "v"}, {"kind", "colour"}}, "\"colour\" is not a kind of variable"},
      {{{"op", "addVariable"}, {"name", "v"}, {"kind", "int"}, {"value", "x"}},
       "the scene would not load: /objects/0/components/0/variables/v/int: expected an integer, got a "
       "string"},
      {{{"op", "addState"}, {"name", "C"}, {"machine", "/objects/0/name"}},
       "expected \"machine\": the JSON pointer of a StateMachine component (/objects/0/components/2)"},
      {{{"op", "addState"}, {"name", "C"}, {"machine", "/objects/4/components/0"}},
       "the scene has no machine at /objects/4/components/0"},
      {{{"op", "addMachine"}, {"object", "/objects/0"}, {"name", "M"}},
       "the object has a machine named \"M\" already"},
      {{{"op", "addMachine"}, {"object", "/objects/3"}, {"name", "N"}},
       "the scene has no object at /objects/3"},
      {{{"op", "addMachine"}, {"object", "/objects/0/components"}, {"name", "N"}}, "expected \"object\""},
      {{{"op", "addMachine"}, {"object", "/objects/0"}, {"name", ""}}, "the machine needs a name"},
      {{{"op", "deleteMachine"}, {"machine", "/objects/0/components/1"}},
       "the scene has no machine at /objects/0/components/1"},
      {{{"op", "renameVariable"}, {"variable", "m"}, {"name", "k"}}, "the machine has no variable \"m\""},
      {{{"op", "renameVariable"}, {"variable", "n"}, {"name", ""}}, "the variable needs a name"},
      {{{"op", "deleteVariable"}, {"variable", "q"}}, "the machine has no variable \"q\""},
      {{{"op", "frobnicate"}}, "unknown edit"},
  };
  for (const auto& [request, message] : bad) {
    const Json r = rig.apply(request);
    EXPECT_EQ(r["status_code"], 400) << request.dump();
    // A reply without "error" gives an empty string here, so a request accepted by mistake fails
    // the check with its dump instead of throwing.
    EXPECT_TRUE(r.value("error", std::string()).starts_with(message)) << request.dump() << ": " << r.dump();
    // The rows share one rig, so this is also what lets each start from the same scene: an edit
    // that slipped through would change what the later rows are tested against.
    EXPECT_EQ(rig.editor.text(), kScene) << request.dump();
  }
  EXPECT_FALSE(rig.editor.dirty());
}

TEST(SceneEditor, EditsCarryTheCheckFindingsPlacedOnTheGraph) {
  EditorRig rig;
  Json r = rig.apply({{"op", "addState"}, {"name", "C"}});
  ASSERT_EQ(r["status_code"], 200) << r.dump();
  // The new state comes after A and B, so it is state 2 of machine 0.
  EXPECT_TRUE(r["svg"].get<std::string>().find("m0_s2") != std::string::npos);
  // C cannot be reached: a warning on state 2.
  bool unreachable = false;
  // A finding that is not placed on a state has no "state" key; the default of -1 matches no
  // index, so it is passed over.
  for (const Json& f : r["findings"])
    if (f.value("state", -1) == 2 && f["level"] == "warning") unreachable = true;
  EXPECT_TRUE(unreachable) << r["findings"].dump();
  // A transition on an event nothing sends: placed on that transition (its name holds a '/').
  r = rig.apply({{"op", "addTransition"}, {"state", "B"}, {"event", "VELLUM / ON"}, {"to", "C"}});
  bool onTransition = false;
  // B is state 1 and had no transitions, so the new one is its transition 0. The '/' in the event
  // matters because JSON pointers use it as their separator: a path that held the name unescaped
  // would split in the wrong place and the finding would miss its transition.
  for (const Json& f : r["findings"])
    if (f.value("state", -1) == 1 && f.value("transition", -1) == 0) onTransition = true;
  EXPECT_TRUE(onTransition) << r["findings"].dump();
  // Renaming follows every transition into the state; deleting takes them away.
  r = rig.apply({{"op", "renameState"}, {"state", "B"}, {"name", "Bee"}});
  EXPECT_EQ(r["machines"][0]["states"][0]["transitions"][0]["to"], "Bee");
  r = rig.apply({{"op", "deleteState"}, {"state", "Bee"}});
  ASSERT_EQ(r["status_code"], 200) << r.dump();
  EXPECT_TRUE(r["machines"][0]["states"][0]["transitions"].empty());
  EXPECT_TRUE(rig.editor.dirty());
  EXPECT_EQ(readFile(rig.file), kScene);  // nothing is written before Save
}

TEST(SceneEditor, AMachineIsAddedToAnObjectAndDeleted) {
  // An object without components gets the array; one with them gets the machine after the last.
  test::TempDir dir;
  // The two objects are laid out differently so that the insertion has to follow its surroundings:
  // Bare sits on one line and gets its array inline, while Pipe has its component on a line of its
  // own and the machine gets one too, at the same indent.
  const std::string scene =
      "{\n  \"objects\": [\n    { \"name\": \"Bare\" },\n"
      "    { \"name\": \"Pipe\", \"components\": [\n        { \"type\": \"PlicoBend\", \"axis\": \"Y\" }\n"
      "      ] }\n  ]\n}\n";
  writeFile(dir / "s.json", scene);
  GraphRenderer renderer;
  SceneEditor editor{builtinCatalog(), dir / "s.json", true};
  // Unlike EditorRig::apply this fills in no machine, since the scene starts without one and each
  // request has to say which object or machine it means.
  auto apply = [&](const Json& request) {
    const live_page::Reply r = editor.apply(request, renderer);
    Json j = Json::parse(r.body);
    j["status_code"] = r.status;
    return j;
  };
  Json r = apply({{"op", "addMachine"}, {"object", "/objects/0"}, {"name", "A"}});
  ASSERT_EQ(r["status_code"], 200) << r.dump();
  EXPECT_EQ(r["machine"], "/objects/0/components/0");
  r = apply({{"op", "addMachine"}, {"object", "/objects/1"}, {"name", "B"}});
  ASSERT_EQ(r["status_code"], 200) << r.dump();
  // Index 1, because the PlicoBend already there keeps 0.
  EXPECT_EQ(r["machine"], "/objects/1/components/1");
  EXPECT_EQ(
      editor.text(),
      "{\n  \"objects\": [\n    { \"name\": \"Bare\", \"components\": [{ \"type\": \"StateMachine\", "
      "\"name\": \"A\", \"states\": [] }] },\n"
      "    { \"name\": \"Pipe\", \"components\": [\n        { \"type\": \"PlicoBend\", \"axis\": \"Y\" },\n"
      "        { \"type\": \"StateMachine\", \"name\": \"B\", \"states\": [] }\n      ] }\n  ]\n}\n");
  // A machine with states builds and deletes like any: the text goes back to what it was.
  ASSERT_EQ(apply({{"op", "addState"}, {"machine", "/objects/1/components/1"}, {"name", "S"}})["status_code"],
            200);
  r = apply({{"op", "deleteMachine"}, {"machine", "/objects/1/components/1"}});
  ASSERT_EQ(r["status_code"], 200) << r.dump();
  // The machine just deleted can no longer be the one named in the reply, so it names the one that
  // remains, on the first object.
  EXPECT_EQ(r["machine"], "/objects/0/components/0");
  r = apply({{"op", "deleteMachine"}, {"machine", "/objects/0/components/0"}});
  EXPECT_TRUE(r["machines"].empty());
  EXPECT_EQ(r["objects"][1]["pointer"], "/objects/1");
  EXPECT_EQ(editor.text().find("StateMachine"), std::string::npos);
}

TEST(SceneEditor, ARenamedVariableIsRenamedWhereTheMachineBindsIt) {
  EditorRig rig;
  ASSERT_EQ(rig.apply({{"op", "addVariable"}, {"name", "k"}, {"kind", "float"}})["status_code"], 200);
  // Binds "n" twice in a single action, which lands at index 1 after the DebugLog. The refused
  // delete below therefore names the first binding and counts 1 more.
  ASSERT_EQ(
      rig.apply({{"op", "addAction"},
                 {"state", "A"},
                 {"type", "FloatAdd"},
                 {"params", {{"floatVariable", {{"var", "n"}}}, {"add", {{"var", "n"}}}}}})["status_code"],
      200);
  EXPECT_TRUE(rig.apply({{"op", "renameVariable"}, {"variable", "n"}, {"name", "k"}})["error"]
                  .get<std::string>()
                  .starts_with("a variable named \"k\" is there already"));
  Json r = rig.apply({{"op", "deleteVariable"}, {"variable", "n"}});
  EXPECT_EQ(r["status_code"], 400);
  EXPECT_EQ(
      r["error"],
      "the variable \"n\" is bound at /objects/0/components/0/states/0/actions/1/floatVariable/var and 1 "
      "more places: unbind it there first");
  const std::string before = rig.editor.text();
  r = rig.apply({{"op", "renameVariable"}, {"variable", "n"}, {"name", "count"}});
  ASSERT_EQ(r["status_code"], 200) << r.dump();
  // The name changes in place, in the declaration and in both bindings, and nowhere else.
  std::string expected = before;
  // The quotes are part of the search, so "name" is not hit. Searching again from the same
  // position ends, because the replacement does not itself contain the quoted "n".
  for (size_t at = expected.find("\"n\""); at != std::string::npos; at = expected.find("\"n\"", at))
    expected.replace(at, 3, "\"count\"");
  EXPECT_EQ(rig.editor.text(), expected);
  std::vector<std::string> names;
  for (const Json& v : r["machines"][0]["variables"]) names.push_back(v["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"count", "k"}));
  // Unbound, it can go.
  ASSERT_EQ(rig.apply({{"op", "deleteAction"}, {"state", "A"}, {"index", 1}})["status_code"], 200);
  r = rig.apply({{"op", "deleteVariable"}, {"variable", "count"}});
  ASSERT_EQ(r["status_code"], 200) << r.dump();
  EXPECT_EQ(r["machines"][0]["variables"].size(), 1u);
}

TEST(SceneEditor, UndoTakesBackTheLastEditsNotSaved) {
  EditorRig rig;
  EXPECT_TRUE(rig.apply({{"op", "undo"}})["error"].get<std::string>().starts_with("nothing to undo"));
  std::vector<std::string> texts{rig.editor.text()};
  // A refused edit is no step; one that changes nothing is none either.
  EXPECT_EQ(rig.apply({{"op", "addState"}, {"name", "A"}})["status_code"], 400);
  EXPECT_EQ(rig.apply({{"op", "renameState"}, {"state", "A"}, {"name", "A"}})["status_code"], 200);
  // Two more edits than can be undone, so that the two oldest steps have to drop out.
  const size_t edits = SceneEditor::kUndoSteps + 2;
  for (size_t i = 0; i < edits; ++i) {
    ASSERT_EQ(
        rig.apply({{"op", "addVariable"}, {"name", "v" + std::to_string(i)}, {"kind", "int"}})["status_code"],
        200);
    texts.push_back(rig.editor.text());
  }
  EXPECT_EQ(rig.apply({{"op", "open"}})["undo"], SceneEditor::kUndoSteps);
  // The last kUndoSteps go back one at a time, to the text each had; the oldest are gone.
  for (size_t i = 0; i < SceneEditor::kUndoSteps; ++i) {
    const Json r = rig.apply({{"op", "undo"}});
    ASSERT_EQ(r["status_code"], 200) << r.dump();
    // texts[0] is the starting scene and texts[i] the text after i edits. The first undo goes back
    // to texts[edits - 1]; the last, with i = kUndoSteps - 1, reaches texts[2], and the two texts
    // before it are out of reach.
    EXPECT_EQ(rig.editor.text(), texts[edits - 1 - i]);
  }
  EXPECT_EQ(rig.apply({{"op", "undo"}})["status_code"], 400);
  EXPECT_EQ(rig.editor.text(), texts[2]);
  // A save ends what can be undone.
  ASSERT_EQ(rig.apply({{"op", "addState"}, {"name", "C"}})["status_code"], 200);
  ASSERT_EQ(rig.apply({{"op", "save"}})["status_code"], 200);
  const Json r = rig.apply({{"op", "undo"}});
  EXPECT_EQ(r["status_code"], 400);
  EXPECT_EQ(readFile(rig.file), rig.editor.text());
  EXPECT_FALSE(rig.editor.dirty());
}

TEST(SceneEditor, ChangingAnActionsParametersTouchesOnlyThoseThatChange) {
  EditorRig rig;
  // The text keeps its escape (the same value), a new parameter is added beside it.
  Json r = rig.apply({{"op", "setAction"},
                      {"state", "A"},
                      {"index", 0},
                      {"params", {{"text", "caf\xc3\xa9"}, {"everyFrame", true}}}});
  ASSERT_EQ(r["status_code"], 200) << r.dump();
  std::string expected = kScene;
  // The doubled backslash puts the six characters of the escape in the file, while the request
  // above sends the same letter as two UTF-8 bytes. They are equal once parsed, so "text" counts
  // as unchanged and its spelling stays.
  const std::string action = "{ \"type\": \"DebugLog\", \"text\": \"caf\\u00e9\" }";
  expected.replace(expected.find(action), action.size(),
                   "{ \"type\": \"DebugLog\", \"text\": \"caf\\u00e9\", \"everyFrame\": true }");
  EXPECT_EQ(rig.editor.text(), expected);
  // Left out: removed.
  r = rig.apply({{"op", "setAction"}, {"state", "A"}, {"index", 0}, {"params", {{"everyFrame", true}}}});
  expected.replace(expected.find("\"text\": \"caf\\u00e9\", "),
                   std::string("\"text\": \"caf\\u00e9\", ").size(), "");
  EXPECT_EQ(rig.editor.text(), expected);
  // In turn: a parameter DebugLog does not have, an index past A's single action, and a number
  // where everyFrame was given as a boolean.
  for (const Json& bad :
       {Json{{"op", "setAction"}, {"state", "A"}, {"index", 0}, {"params", {{"colour", 1}}}},
        Json{{"op", "setAction"}, {"state", "A"}, {"index", 1}, {"params", Json::object()}},
        Json{{"op", "setAction"}, {"state", "A"}, {"index", 0}, {"params", {{"everyFrame", 3}}}}})
    EXPECT_EQ(rig.apply(bad)["status_code"], 400) << bad.dump();
  EXPECT_EQ(rig.editor.text(), expected);
}

TEST(SceneEditor, TheEditedSceneStaysWithinTheRunsSceneSizeLimit) {
  // The limit as the run has it: from --settings FILE, or from the environment, which wins.
  const std::string limit = std::to_string(kScene.size() + 80);
  test::TempDir dir;
  writeFile(dir / "scene.json", kScene);
  writeFile(dir / "settings.json", "{\"SWKIT_SCENE_MAX_BYTES\": \"" + limit + "\"}");
  RunOptions fromFile;
  fromFile.scene = dir / "scene.json";
  fromFile.settingsFile = dir / "settings.json";
  RunOptions fromEnvironment;
  fromEnvironment.scene = dir / "scene.json";
  for (RunOptions* opt : {&fromFile, &fromEnvironment}) {
    if (opt == &fromEnvironment) ::setenv("SWKIT_SCENE_MAX_BYTES", limit.c_str(), 1);
    // The variable is set just for this construction and removed right after, so the limit has to
    // be taken by now. Neither editor saves, so the second one also starts from kScene.
    SceneEditor editor{builtinCatalog(), opt->scene, true, runSettings(*opt)};
    ::unsetenv("SWKIT_SCENE_MAX_BYTES");
    EXPECT_EQ(editor.maxBytes(), kScene.size() + 80);
    GraphRenderer renderer;
    const auto small = editor.apply({{"op", "addState"}, {"machine", kMachine}, {"name", "C"}}, renderer);
    const auto large =
        editor.apply({{"op", "addState"}, {"machine", kMachine}, {"name", std::string(100, 'D')}}, renderer);
    EXPECT_EQ(small.status, 200) << small.body;
    EXPECT_EQ(large.status, 400);
    EXPECT_TRUE(large.body.find("more than the limit of " + limit) != std::string::npos) << large.body;
    EXPECT_EQ(editor.text().find("DDDD"), std::string::npos);
  }
  // Without the setting, the default.
  SceneEditor plain{builtinCatalog(), dir / "scene.json", true, runSettings(fromEnvironment)};
  EXPECT_EQ(plain.maxBytes(), kDefaultSceneMaxBytes);
}

TEST(SceneEditor, SaveIsRefusedWhenTheFileChangedOnDisk) {
  EditorRig rig;
  ASSERT_EQ(rig.apply({{"op", "addState"}, {"name", "C"}})["status_code"], 200);
  // Another program rewrites the file, keeping its size and its modification time.
  struct stat before {};
  ASSERT_EQ(::stat(rig.file.c_str(), &before), 0);
  std::string other = kScene;
  // The + 1 steps over the opening quote, so one letter replaces another and the size stays the
  // same.
  other[other.find("\"M\"") + 1] = 'N';
  writeFile(rig.file, other);
  const utimbuf times{before.st_atime, before.st_mtime};
  ASSERT_EQ(::utime(rig.file.c_str(), &times), 0);
  Json r = rig.apply({{"op", "save"}});
  // 409 and not 400: the request itself is fine, it is the state of the disk that conflicts with
  // it.
  EXPECT_EQ(r["status_code"], 409);
  EXPECT_TRUE(r["error"].get<std::string>().find("changed on disk since it was loaded") != std::string::npos);
  EXPECT_EQ(readFile(rig.file), other);
  EXPECT_FALSE(rig.editor.takeSaved());
  // Revert takes what the disk holds; then a save goes through.
  r = rig.apply({{"op", "revert"}});
  EXPECT_EQ(r["machines"][0]["name"], "N");
  // Adding C succeeds again, which shows that the revert dropped the first one; had it stayed, the
  // name would be refused as taken.
  ASSERT_EQ(rig.apply({{"op", "addState"}, {"name", "C"}})["status_code"], 200);
  r = rig.apply({{"op", "save"}});
  EXPECT_EQ(r["status_code"], 200) << r.dump();
  EXPECT_EQ(readFile(rig.file), rig.editor.text());
  // True now that a save has gone through, where the refused one above left it false.
  EXPECT_TRUE(rig.editor.takeSaved());
  EXPECT_FALSE(rig.editor.dirty());
  // No temporary file is left beside it.
  size_t files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(rig.dir.path())) ++files;
  EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace swkit
