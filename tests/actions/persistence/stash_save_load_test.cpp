// Save and load actions of both store kinds: tags, file bytes, lookup messages, failures.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/save/block_reader.hpp"
#include "platform/save/block_writer.hpp"
#include "platform/save/save_file.hpp"
#include "platform/store/array_list_store.hpp"
#include "platform/store/hash_table_store.hpp"
#include "tests/actions/persistence/persistence_fixture.hpp"

namespace swkit {
namespace {

using test::PersistScene;
namespace fs = std::filesystem;

// Two hex digits make one byte: in "7E", 7 waits in `high`, then 14 joins it and 7 * 16 + 14 = 126
// is pushed. A character that is not 0-9 or A-F is skipped, so the expected bytes can be grouped
// with spaces. Lowercase letters are skipped in the same way, and a last digit without a partner
// is dropped, so expected texts need uppercase digits in pairs.
save::Bytes fromHex(std::string_view hex) {
  save::Bytes bytes;
  int high = -1;
  for (char c : hex) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return bytes;
}

// Object "O" with the given store components and a machine "M" whose state "S" runs the action
// and goes to "Done" when it finishes.
std::string scene(const std::string& stores, const std::string& action, const std::string& extraStates = "") {
  // The pieces are joined as raw text. The comma after `stores` is added here and left out when
  // there are no stores, whereas `extraStates` has to bring its own leading comma because it
  // follows the "Done" state directly. "S" stays the first state and "M" the last component.
  return R"({"objects":[{"name":"O","components":[)" + stores + (stores.empty() ? "" : ",") +
         R"({"type":"StateMachine","name":"M","start":"S","states":[{"name":"S","actions":[)" + action +
         R"(],"transitions":{"FINISHED":"Done"}},{"name":"Done"})" + extraStates + "]}]}]}";
}

// Both stores are named "r". An action with the reference "r" finds them by name, and one without
// a reference also finds them as long as the object has a single store of that kind.
const char* kTwoEntries =
    R"({"type":"HashTableStore","referenceName":"r","hashtable":{"a":{"int":5},"b":{"bool":true}}})";
const char* kThreeElements =
    R"({"type":"ArrayListStore","referenceName":"r","arrayList":[{"int":3},{"string":"a"},{"bool":false}]})";

// Returns a reference to the live table of store number `i`, so a test can change it between two
// actions. A test that needs the earlier content must take a copy before it clears or loads.
OrderedHashtable& tableOf(PersistScene& s, size_t i = 0) {
  return *s.engine.findPath("O")->components<HashTableStore>().at(i)->hashtable;
}
std::vector<DynamicValue>& listOf(PersistScene& s, size_t i = 0) {
  return *s.engine.findPath("O")->components<ArrayListStore>().at(i)->arrayList;
}
// The default is the name an action uses when its `saveFile` is not set, so a test passes a name
// here only when its action has one too.
fs::path saveFile(PersistScene& s, const char* name = "defaultKB2File.txt") {
  return s.engine.paths.saveDir / name;
}

// ---- bytes and tags ---------------------------------------------------------------------------

TEST(StashSave, HashtableFileBytesAndTag) {
  // The derived tag is object name, machine name, store kind and reference joined with slashes,
  // here "O/M/hashTable/r". The file is compared as a whole, so a change in the order of the
  // blocks' parts, in the entry order or in the value texts fails the test.
  PersistScene s(scene(kTwoEntries, R"({"type":"HashTableStashSave","reference":"r"})"));
  s.step();
  EXPECT_EQ(s.machine()->activeStateName(), "Done");
  EXPECT_TRUE(s.logged("Saved to defaultKB2File.txt?tag=O/M/hashTable/r"));
  EXPECT_EQ(save::readFileBytes(saveFile(s)),
            fromHex("7E 0F 4F2F4D2F 68617368 5461626C 652F72 24000000 52 FF EEF1E9FD EEF1E9FD 0000 02000000"
                    "01 61 06 696E7428 3529 01 62 07 626F6F6C 283129 7B"));
}

TEST(StashSave, ArrayListFileBytesAndTag) {
  // The kind part of a list tag is "arraylist" in lower case, while tables use "hashTable". Tags
  // are part of the saved data, so a change of spelling would leave blocks saved under the former
  // tag unfound.
  PersistScene s(scene(kThreeElements, R"({"type":"ArrayListStashSave","reference":"r"})"));
  s.step();
  EXPECT_EQ(s.machine()->activeStateName(), "Done");
  EXPECT_TRUE(s.logged("Saved to defaultKB2File.txt?tag=O/M/arraylist/r"));
  EXPECT_EQ(save::readFileBytes(saveFile(s)),
            fromHex("7E 0F 4F2F4D2F 61727261 796C6973 742F72 25000000 53 FF EEF1E9FD 00 03000000"
                    "06 696E7428 3329 09 73747269 6E672861 29 07 626F6F6C 283029 7B"));
}

TEST(StashSave, UniqueTagAndEmptyReference) {
  // Both actions run in one state and see the same empty table. The first derives its tag, which
  // ends in a slash because the reference is empty. The second uses "mine" as the whole tag, with
  // no object or machine name in front, and writes to a file of its own.
  PersistScene s(scene(
      R"({"type":"HashTableStore","hashtable":{}})",
      R"({"type":"HashTableStashSave"},{"type":"HashTableStashSave","uniqueTag":"mine","saveFile":"t.sav"})"));
  s.step();
  EXPECT_EQ(save::loadTags(saveFile(s)), std::vector<std::string>{"O/M/hashTable/"});
  EXPECT_EQ(save::loadTags(saveFile(s, "t.sav")), std::vector<std::string>{"mine"});
  EXPECT_TRUE(save::loadDictionary(saveFile(s, "t.sav"), "mine").empty()) << "an empty table saves 0 entries";
}

// Saving a tag again replaces only its block; the other tags stay in place.
TEST(StashSave, ReplacesOnlyItsTag) {
  // Entering "S" saves under "first" and entering "Second" saves under "second", so the test picks
  // the block to write by switching state. "Second" has no transition, and the machine stays there
  // until the next switch.
  PersistScene s(
      scene(kTwoEntries, R"({"type":"HashTableStashSave","uniqueTag":"first"})",
            R"(,{"name":"Second","actions":[{"type":"HashTableStashSave","uniqueTag":"second"}]})"));
  s.step();
  s.machine()->setState(s.machine()->findState("Second"));
  // The change falls between the two saves of "first". Its block must then hold a = 6, while
  // "second", written before the change, must still hold a = 5.
  tableOf(s).set(std::string("a"), 6);
  s.machine()->setState(s.machine()->findState("S"));
  // The order matters as much as the names: a save that removed the old block and appended the new
  // one would give "second", "first".
  EXPECT_EQ(save::loadTags(saveFile(s)), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(save::loadDictionary(saveFile(s), "first"),
            (save::TextDictionary{{"a", "int(6)"}, {"b", "bool(1)"}}));
  EXPECT_EQ(save::loadDictionary(saveFile(s), "second"),
            (save::TextDictionary{{"a", "int(5)"}, {"b", "bool(1)"}}));
}

// ---- round trips ------------------------------------------------------------------------------

// A store filled with a value of every kind, saved, cleared by the load of the other entries,
// loaded back.
TEST(StashLoad, HashtableRoundTripOfEveryKind) {
  // The text value "a(b),c" contains the parentheses and the comma that the value texts themselves
  // use, as in "int(5)", so it shows that a text is not cut at its first closing parenthesis.
  // "big" and "none" are the two entries that do not come back as they were.
  const std::string store = R"({"type":"HashTableStore","hashtable":{
      "text":{"string":"a(b),c"},"flag":{"bool":true},"f":{"float":0.1},"i":{"int":-7},
      "v2":{"vector2":[1,2]},"v3":{"vector3":[1,2.5,-3]},"v4":{"vector4":[1,2,3,4]},
      "q":{"quaternion":[0.1,0.2,0.3,0.9]},"r":{"rect":[1,2,3,4]},"c":{"color":[1,0.5,0,1]},
      "tex":{"texture":{"width":2,"height":2,"fill":[1,0,0,1]}},"obj":{"scenePiece":"O"},
      "big":{"int64":9000000000},"none":null}})";
  PersistScene s(scene(store, R"({"type":"HashTableStashSave"})",
                       R"(,{"name":"Load","actions":[{"type":"HashTableStashLoad"}]})"));
  s.step();
  // This has to be a copy: `tableOf` returns the live table, which the next lines clear and the
  // load fills again.
  const OrderedHashtable before = tableOf(s);
  tableOf(s).clear();
  // An entry the file does not have. The table holds 14 entries when saved, so a load that merged
  // instead of replacing would end with 15 and fail the size check.
  tableOf(s).set(std::string("stale"), 1);
  s.machine()->setState(s.machine()->findState("Load"));
  OrderedHashtable& after = tableOf(s);
  // An assertion that ends the test, because the loop below indexes `after` with positions taken
  // from `before`.
  ASSERT_EQ(after.size(), before.size()) << "keys absent from the file are gone";
  for (size_t i = 0; i < before.size(); ++i) {
    const auto& [key, value] = before.entries()[i];
    // Keys are compared position by position, so the load must restore the order of the entries
    // and not just the set of keys.
    EXPECT_TRUE(sameValue(after.entries()[i].first, key));
    const DynamicValue& got = after.entries()[i].second;
    if (std::get<std::string>(key) == "tex") {
      // The texture is compared by its pixels, as the loaded one need not be the same object as
      // the one that was saved.
      EXPECT_EQ(std::get<Ref<Texture2D>>(got)->pixels(), std::get<Ref<Texture2D>>(value)->pixels());
    } else if (std::get<std::string>(key) == "big" || std::get<std::string>(key) == "none") {
      EXPECT_TRUE(isNone(got)) << "the marker text of an unsupported kind and the empty text load as none";
    } else {
      EXPECT_TRUE(sameValue(got, value)) << std::get<std::string>(key);
    }
  }
  EXPECT_TRUE(s.logged("ParseValueToString type not supported int64"));
  EXPECT_TRUE(s.logged("Loaded from defaultKB2File.txt?tag=O/M/hashTable/"));
}

TEST(StashLoad, ArrayListRoundTripAndLogLine) {
  const std::string store =
      R"({"type":"ArrayListStore","referenceName":"r","arrayList":[{"int":3},{"string":"a"},{"bool":false},{"int64":1}]})";
  PersistScene s(scene(store, R"({"type":"ArrayListStashSave","reference":"r"})",
                       R"(,{"name":"Load","actions":[{"type":"ArrayListStashLoad","reference":"r"}]})"));
  s.step();
  // Checks the stored texts before anything is loaded. A bool is written as 0 or 1, and the
  // unsupported int64 leaves a marker text in its place instead of being left out.
  EXPECT_EQ(save::loadList(saveFile(s), "O/M/arraylist/r"),
            (save::TextList{"int(3)", "string(a)", "bool(0)", "<int64> not supported"}));
  listOf(s).clear();
  s.machine()->setState(s.machine()->findState("Load"));
  const auto& list = listOf(s);
  // The count stays 4 because the marker text still takes up a position: it loads as none, and the
  // elements around it keep their indexes.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_TRUE(sameValue(list[0], 3));
  EXPECT_TRUE(sameValue(list[1], std::string("a")));
  EXPECT_TRUE(sameValue(list[2], false));
  EXPECT_TRUE(isNone(list[3]));
  // The list load shows the designer's uniqueTag (empty here), not the derived tag.
  EXPECT_TRUE(s.logged("Loaded from defaultKB2File.txt?tag="));
}

TEST(StashLoad, FromTheResourceFolder) {
  PersistScene s(scene(
      R"({"type":"HashTableStore"})",
      R"({"type":"HashTableStashLoad","uniqueTag":"t","saveFile":"levels/one.kb2","loadFromResources":true})"));
  // The file is written after the scene exists, since the folder comes from its engine, and before
  // the first step, which runs the load. It lies in the resource folder and not in the save
  // folder, so finding "k" shows which folder was read.
  save::saveDictionary(s.engine.paths.resourcesDir / "levels/one.kb2", "t", {{"k", "float(2.5)"}});
  s.step();
  EXPECT_EQ(s.machine()->activeStateName(), "Done");
  EXPECT_TRUE(sameValue(*tableOf(s).find(std::string_view("k")), 2.5f));
}

// ---- failures ---------------------------------------------------------------------------------

struct LoadFailure {
  // Shown by the trace when a check fails, since the cases share the same checks.
  const char* name;
  std::function<void(const fs::path&)> prepare;  // writes the save file (or not)
};

// A missing file, a missing tag, a block of the other kind, a cut or corrupt file: the load stops
// with an error, the table keeps what it had, and the action does not finish.
TEST(StashLoad, FailuresLeaveTheTableUnchanged) {
  // The cases fail at different depths: no file, no block with the tag, a block with the right tag
  // but of the wrong kind, a block without its last byte, and bytes that form no block. "list
  // block" uses exactly the tag the table load derives, so that the kind is the one thing that
  // does not fit.
  const LoadFailure cases[] = {
      {"missing file", [](const fs::path&) {}},
      {"missing tag",
       [](const fs::path& f) {
         save::saveDictionary(f, "other", {{"x", "int(1)"}});
       }},
      {"list block", [](const fs::path& f) { save::saveList(f, "O/M/hashTable/", {"int(1)"}); }},
      {"cut file",
       [](const fs::path& f) {
         save::Bytes b = save::encodeDictionaryBlock("O/M/hashTable/", {{"x", "int(1)"}});
         b.pop_back();
         save::writeFileAtomically(f, b);
       }},
      {"corrupt file",
       [](const fs::path& f) {
         save::writeFileAtomically(f, save::Bytes{0x7E, 0xFF, 0xFF});
       }},
  };
  for (const LoadFailure& c : cases) {
    SCOPED_TRACE(c.name);
    PersistScene s(scene(R"({"type":"HashTableStore","hashtable":{"keep":{"int":1}}})",
                         R"({"type":"HashTableStashLoad"})"));
    // Runs between building the scene and the first step: the path is known only once the engine
    // exists, and the load reads the file during the step.
    c.prepare(saveFile(s));
    // With two steps, an action that finished one step late would also be noticed as a move to
    // "Done".
    s.step(2);
    EXPECT_EQ(s.machine()->activeStateName(), "S");
    EXPECT_EQ(tableOf(s).size(), 1u);
    EXPECT_TRUE(tableOf(s).contains(std::string("keep")));
    bool error = false;
    // Looks for the error level anywhere in the machine's log, while the checks that follow look
    // at the text of the last line.
    for (const auto& e : s.machine()->logEntries()) error = error || e.level == LogLevel::Error;
    EXPECT_TRUE(error);
    // The error names the file as the user gave it, never where the save folder lies.
    ASSERT_FALSE(s.logLines().empty());
    EXPECT_NE(s.logLines().back().find("'defaultKB2File.txt'"), std::string::npos) << s.logLines().back();
    EXPECT_EQ(s.logLines().back().find(s.folder.path().string()), std::string::npos) << s.logLines().back();
  }
}

// A corrupt save file no longer blocks saves: the load reports it, the save replaces it (with a
// warning naming both files), and the load then reads what was saved.
TEST(StashSave, CorruptFileIsKeptAsideAndReplaced) {
  // "S" loads and "Save" saves, and both lead to "Done" on success. The test enters them by hand
  // in the order load, save, load, so the same file is seen corrupt, then replaced, then readable.
  PersistScene s(scene(
      kTwoEntries, R"({"type":"HashTableStashLoad"})",
      R"(,{"name":"Save","actions":[{"type":"HashTableStashSave"}],"transitions":{"FINISHED":"Done"}})"));
  const save::Bytes garbage{'g', 'a', 'r', 'b', 'a', 'g', 'e'};
  save::writeFileAtomically(saveFile(s), garbage);
  s.step();
  EXPECT_EQ(s.machine()->activeStateName(), "S") << "the load fails";
  // The failed load leaves the machine in "S", so no transition leads to the saving state and the
  // test has to switch to it.
  s.machine()->setState(s.machine()->findState("Save"));
  EXPECT_EQ(s.machine()->activeStateName(), "Done");
  const std::vector<std::string> lines = s.logLines();
  ASSERT_GE(lines.size(), 2u);
  // The warning must come directly before the "Saved to" line. The reason in parentheses is not
  // fixed by this test: just the text before "(" and after "):" is compared.
  EXPECT_TRUE(lines[lines.size() - 2].starts_with(
      "warning: Save file 'defaultKB2File.txt' held no valid save data ("))
      << lines[lines.size() - 2];
  EXPECT_TRUE(lines[lines.size() - 2].ends_with(
      "): it was replaced by a new file, and its old bytes are kept in 'defaultKB2File.txt.corrupt'"))
      << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "info: Saved to defaultKB2File.txt?tag=O/M/hashTable/");
  // The name is the save file's with ".corrupt" added, in the same folder, and the content must
  // equal the garbage byte for byte.
  EXPECT_EQ(save::readFileBytes(saveFile(s, "defaultKB2File.txt.corrupt")), garbage);
  // Without the clear the table would still hold the saved values, and the checks below would pass
  // even if the second load did nothing.
  tableOf(s).clear();
  s.machine()->setState(s.machine()->findState("S"));
  EXPECT_EQ(s.machine()->activeStateName(), "Done");
  EXPECT_TRUE(sameValue(*tableOf(s).find(std::string_view("a")), 5));
  EXPECT_TRUE(sameValue(*tableOf(s).find(std::string_view("b")), true));
}

// Save errors too name the file relative to the save folder.
TEST(StashSave, FileErrorsNameTheFileAsGiven) {
  // Two obstacles are used. "blocked" is a regular file, so a path going through it fails with the
  // system's text "Not a directory". "folder.kb2" is itself a directory, which the save meets too,
  // as its error is about reading the file and not about opening it.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"HashTableStashSave","saveFile":"blocked/slot.kb2"})",
       "cannot open 'blocked/slot.kb2': Not a directory"},
      {R"({"type":"ArrayListStashSave","saveFile":"blocked/slot.kb2"})",
       "cannot open 'blocked/slot.kb2': Not a directory"},
      {R"({"type":"HashTableStashSave","saveFile":"folder.kb2"})",
       "cannot read 'folder.kb2': not a regular file"},
      {R"({"type":"HashTableStashLoad","saveFile":"folder.kb2"})",
       "cannot read 'folder.kb2': not a regular file"},
  };
  for (const auto& [action, text] : cases) {
    SCOPED_TRACE(action);
    // The object has one store of both kinds, so the lookup succeeds for table and list actions
    // alike and the error that appears is the one about the file.
    PersistScene s(scene(std::string(kTwoEntries) + "," + kThreeElements, action));
    // This comes first because it also creates the save folder above "folder.kb2". The stream on
    // the next line creates no folders and would fail without a message.
    fs::create_directories(s.engine.paths.saveDir / "folder.kb2");
    std::ofstream(s.engine.paths.saveDir / "blocked") << "a file, not a folder";
    s.step();
    // A file error keeps the save from finishing. This differs from a failed store lookup, after
    // which a save still goes on to "Done".
    EXPECT_EQ(s.machine()->activeStateName(), "S");
    ASSERT_FALSE(s.logLines().empty());
    const std::string line = s.logLines().back();
    EXPECT_TRUE(line.starts_with("error: ")) << line;
    EXPECT_NE(line.find(text), std::string::npos) << line;
    EXPECT_EQ(line.find(s.folder.path().string()), std::string::npos) << line;
  }
}

// A value text that reads with an error ends the filling there: the entries before it stay.
TEST(StashLoad, ReadErrorKeepsTheEntriesSoFar) {
  PersistScene s(scene(R"({"type":"HashTableStore","hashtable":{"old":{"int":0}}})",
                       R"({"type":"HashTableStashLoad"})"));
  // "x" is read, "y" fails because "zz" is no integer, and "z" is not reached. "old" is gone as
  // well, since the table is emptied before the filling starts, unlike with a missing or damaged
  // file, where the table keeps its content. That leaves one entry, "x".
  save::saveDictionary(saveFile(s), "O/M/hashTable/", {{"x", "int(1)"}, {"y", "int(zz)"}, {"z", "int(3)"}});
  s.step();
  EXPECT_EQ(s.machine()->activeStateName(), "S");
  ASSERT_EQ(tableOf(s).size(), 1u);
  EXPECT_TRUE(sameValue(*tableOf(s).find(std::string_view("x")), 1));

  // The same rule for lists: "int(1)" replaces the old 0, "float(x)" stops the filling, and
  // "int(3)" is not added, so the size is 1 and not 2 or 3.
  PersistScene l(
      scene(R"({"type":"ArrayListStore","arrayList":[{"int":0}]})", R"({"type":"ArrayListStashLoad"})"));
  save::saveList(saveFile(l), "O/M/arraylist/", {"int(1)", "float(x)", "int(3)"});
  l.step();
  EXPECT_EQ(l.machine()->activeStateName(), "S");
  ASSERT_EQ(listOf(l).size(), 1u);
  EXPECT_TRUE(sameValue(listOf(l)[0], 1));
}

TEST(StashSave, NonTextKeyWritesNothing) {
  // The table is given as a list of key and value pairs because an object in JSON can have only
  // text keys. The first key is a valid text and the second is the integer 2.
  PersistScene s(
      scene(R"({"type":"HashTableStore","hashtable":[[{"string":"a"},{"int":1}],[{"int":2},{"int":3}]]})",
            R"({"type":"HashTableStashSave"})"));
  s.step();
  EXPECT_EQ(s.machine()->activeStateName(), "S");
  // The valid first entry must not reach the disk either: one bad key stops the save before the
  // file is created.
  EXPECT_FALSE(fs::exists(saveFile(s)));
  EXPECT_FALSE(s.logLines().empty());
  EXPECT_NE(s.logLines().back().find("HashTable key of kind int is not a text"), std::string::npos)
      << s.logLines().back();
}

// File names from data resolve inside the save folder (or the resource folder); absolute paths,
// ".." and identifier characters are refused with an error by every action that takes a file
// name, and nothing is read or written outside. A readable save file waits outside the save
// folder under every name that points there, so a load that escaped would change the store.
TEST(StashFiles, RefusedFileNames) {
  struct Action {
    // The "%" marks where the file name goes; each text has exactly one, and the first one found
    // is replaced.
    const char* json;
    // The store of the kind the action works on. It also tells the checks below whether to count
    // the table or the list.
    const char* store;
  };
  const Action actions[] = {
      {R"({"type":"HashTableStashSave","saveFile":"%"})", kTwoEntries},
      {R"({"type":"HashTableStashLoad","saveFile":"%"})", kTwoEntries},
      {R"({"type":"HashTableStashLoad","saveFile":"%","loadFromResources":true})", kTwoEntries},
      {R"({"type":"ArrayListStashSave","saveFile":"%"})", kThreeElements},
      {R"({"type":"ArrayListStashLoad","saveFile":"%"})", kThreeElements},
      {R"({"type":"ArrayListStashLoad","saveFile":"%","loadFromResources":true})", kThreeElements},
  };
  // "a/../../outside.kb2" goes one folder down and two up, so it ends beside the save folder
  // although it does not start with "..". The empty name and "dir/" name no file. The characters
  // ?, & and = have a meaning in identifiers such as "file?tag=name".
  const char* names[] = {
      "../outside.kb2", "/tmp/swkit-absolute.kb2", "a/../../outside.kb2", "", "dir/", "a?b", "a&b", "a=b"};
  for (const Action& a : actions) {
    for (const char* name : names) {
      std::string action = a.json;
      action.replace(action.find('%'), 1, name);
      SCOPED_TRACE(action);
      PersistScene s(scene(a.store, action));
      // The bait: what a load from outside would find.
      save::saveDictionary(s.folder / "outside.kb2", "O/M/hashTable/", {{"bait", "int(1)"}});
      // The bait uses the tags these actions derive with an empty reference, and one file holds
      // both a table and a list block. A load that reached it would therefore find data of its
      // kind.
      save::saveList(s.folder / "outside.kb2", "O/M/arraylist/", {"int(1)"});
      const save::Bytes bait = save::readFileBytes(s.folder / "outside.kb2");
      // Taken before the step: 2 for the table or 3 for the list. The bait blocks have one entry,
      // so a load of them would change the count.
      const size_t entries = std::string_view(a.store) == kTwoEntries ? tableOf(s).size() : listOf(s).size();
      s.step();
      EXPECT_EQ(s.machine()->activeStateName(), "S");
      ASSERT_FALSE(s.logLines().empty());
      EXPECT_TRUE(s.logLines().back().starts_with("error: ")) << s.logLines().back();
      EXPECT_EQ(save::readFileBytes(s.folder / "outside.kb2"), bait);
      EXPECT_FALSE(fs::exists("/tmp/swkit-absolute.kb2"));
      // Both outcomes are accepted, as a refused name may leave the save folder uncreated or
      // created but empty.
      EXPECT_TRUE(!fs::exists(s.engine.paths.saveDir) || fs::is_empty(s.engine.paths.saveDir));
      EXPECT_EQ(std::string_view(a.store) == kTwoEntries ? tableOf(s).size() : listOf(s).size(), entries);
    }
  }
  // A tag holding "=" cannot travel in the identifier either.
  PersistScene t(scene(kTwoEntries, R"({"type":"HashTableStashSave","uniqueTag":"a=b"})"));
  t.step();
  EXPECT_EQ(t.machine()->activeStateName(), "S");
  EXPECT_FALSE(fs::exists(saveFile(t)));
}

// ---- store lookup -----------------------------------------------------------------------------

struct LookupCase {
  const char* stores;            // reference names of the stores on the object, "-" for none
  const char* reference;         // the action's reference
  std::vector<std::string> log;  // machine log lines before the save line
  int used;                      // index of the store that was saved, -1 for none
};

// Runs a save with stores named as given; each store holds its own index under key "i".
void checkLookup(const char* storeType, const char* action, const char* tagSegment, const LookupCase& c) {
  SCOPED_TRACE(std::string(action) + " stores [" + c.stores + "] reference \"" + c.reference + "\"");
  std::string stores;
  int index = 0;
  if (std::string_view(c.stores) != "-") {
    std::string_view names(c.stores);
    // Splits the names at "|" and keeps empty parts, since an unnamed store is a case of its own:
    // "x||y" gives three stores named "x", "" and "y", holding 0, 1 and 2. The loop ends after the
    // part that has no bar behind it, so the last name is handled too.
    while (true) {
      size_t bar = names.find('|');
      std::string_view name = names.substr(0, bar);
      if (!stores.empty()) stores += ",";
      stores +=
          std::string(R"({"type":")") + storeType + R"(","referenceName":")" + std::string(name) + "\",";
      stores += std::string_view(storeType) == "HashTableStore"
                    ? R"("hashtable":{"i":{"int":)" + std::to_string(index) + "}}}"
                    : R"("arrayList":[{"int":)" + std::to_string(index) + "}]}";
      ++index;
      if (bar == std::string_view::npos) break;
      names = names.substr(bar + 1);
    }
  }
  PersistScene s(
      scene(stores, std::string(R"({"type":")") + action + R"(","reference":")" + c.reference + "\"}"));
  s.step();
  std::vector<std::string> expected = c.log;
  // The tag is built from the reference the action gives and not from the name of the store that
  // was found. With the store "x" and no reference, it ends in a slash.
  const std::string tag = std::string("O/M/") + tagSegment + c.reference;
  if (c.used >= 0) expected.push_back("info: Saved to defaultKB2File.txt?tag=" + tag);
  // Compares the complete log, so an extra message fails the test as well as a missing one.
  EXPECT_EQ(s.logLines(), expected);
  EXPECT_EQ(s.machine()->activeStateName(), "Done") << "a save finishes also when the lookup fails";
  if (c.used < 0) {
    EXPECT_FALSE(fs::exists(saveFile(s)));
    return;
  }
  // The stored number identifies the store that was saved: for "x||y" without a reference the
  // block must hold "int(1)", the index of the unnamed store.
  const std::string value = "int(" + std::to_string(c.used) + ")";
  if (std::string_view(storeType) == "HashTableStore")
    EXPECT_EQ(save::loadDictionary(saveFile(s), tag), (save::TextDictionary{{"i", value}}));
  else
    EXPECT_EQ(save::loadList(saveFile(s), tag), save::TextList{value});
}

TEST(StoreLookup, HashtableMessages) {
  // For tables this message is a warning, while for lists the same situation is logged as an
  // error. In both kinds the search goes on after it, so it may be followed by a save or by a
  // second message.
  const std::string several =
      "warning: Several HashTable Proxies coexists on the same ScenePiece and no reference is given to find "
      "the "
      "expected HashTable";
  const LookupCase cases[] = {
      {"-", "", {"error: HashTable not found"}, -1},
      {"x", "r", {"error: HashTable Proxy reference do not match"}, -1},
      {"x", "", {}, 0},
      {"r", "r", {}, 0},
      {"x||y", "", {several}, 1},
      {"x|y", "", {several, "error: HashTable not found"}, -1},
      {"x|y", "y", {}, 1},
      {"x|y", "z", {"error: HashTable Proxy not found for reference <z>"}, -1},
  };
  for (const LookupCase& c : cases) checkLookup("HashTableStore", "HashTableStashSave", "hashTable/", c);
}

TEST(StoreLookup, ArrayListMessages) {
  const std::string several =
      "error: Several ArrayList Proxies coexists on the same ScenePiece and no reference is given to find "
      "the "
      "expected ArrayList";
  // With several stores and no reference, the unnamed store is the one that matches. "x||y"
  // therefore logs the message and still saves store 1, while "x|y" has no unnamed store and ends
  // with the not-found error.
  const LookupCase cases[] = {
      {"-", "", {"error: ArrayList proxy not found"}, -1},
      {"x", "r", {"error: ArrayList Proxy reference do not match"}, -1},
      {"x", "", {}, 0},
      {"x||y", "", {several}, 1},
      {"x|y", "", {several, "error: ArrayList proxy not found"}, -1},
      {"x|y", "y", {}, 1},
      {"x|y", "z", {"error: ArrayList Proxy not found for reference <z>"}, -1},
  };
  for (const LookupCase& c : cases) checkLookup("ArrayListStore", "ArrayListStashSave", "arraylist/", c);
}

TEST(StoreLookup, TableChecksAndNoTarget) {
  // The store itself is found here, but its table is null, which gives a message different from
  // the one for a missing store.
  PersistScene h(scene(R"({"type":"HashTableStore","hashtable":null})", R"({"type":"HashTableStashSave"})"));
  h.step();
  EXPECT_EQ(h.logLines(), std::vector<std::string>{"error: HashTable undefined"});
  PersistScene a(scene(R"({"type":"ArrayListStore","arrayList":null})", R"({"type":"ArrayListStashLoad"})"));
  a.step();
  EXPECT_EQ(a.logLines(), std::vector<std::string>{"error: ArrayList undefined"});
  // A target that names no object fails silently.
  PersistScene n(scene(kTwoEntries, R"({"type":"HashTableStashSave","targetObject":{"var":null}})"));
  n.step();
  EXPECT_TRUE(n.logLines().empty());
  // The action finishes although nothing was saved, so the empty log is the one trace that
  // separates this from a normal save.
  EXPECT_EQ(n.machine()->activeStateName(), "Done");
}

// ---- declarations -----------------------------------------------------------------------------

TEST(StashDeclarations, ParameterOrderAndResetDefaults) {
  // One type each for save, load, upload and download. The lists are compared in order and in
  // full, so a field that is added, removed or moved in one of these types must be changed here as
  // well.
  const std::pair<const char*, std::vector<std::string>> expected[] = {
      {"HashTableStashSave", {"targetObject", "reference", "uniqueTag", "saveFile"}},
      {"ArrayListStashLoad", {"targetObject", "reference", "uniqueTag", "saveFile", "loadFromResources"}},
      {"HashTableStashUpload",
       {"targetObject", "reference", "uniqueTag", "saveFile", "urlToPHPFile", "username", "password",
        "isUploaded", "isError", "errorMessage", "errorCode"}},
      {"ArrayListStashDownload",
       {"targetObject", "reference", "uniqueTag", "saveFile", "localFile", "urlToPHPFile", "username",
        "password", "isDownloaded", "isError", "errorMessage", "errorCode"}},
  };
  for (const auto& [type, fields] : expected) {
    const TypeInfo* t = builtinCatalog().find(type);
    // Ends the test for an unknown type name, because the loop below reads through the pointer.
    ASSERT_NE(t, nullptr) << type;
    std::vector<std::string> names;
    for (const FieldDesc& f : t->fields) names.push_back(f.name);
    EXPECT_EQ(names, fields) << type;
  }
  // Reset: cleared target and reference, none uniqueTag, the default file, the address setting;
  // the login stays empty, which means its settings.
  PersistScene s(scene("", R"({"type":"HashTableStashDownload"})"),
                 {{"SWKIT_WEB_URL", "http://127.0.0.1:9/KB2.php"}});
  // The first state is "S", and its single action is the one under test. No step is made, so the
  // fields still hold what the reset gave them.
  auto* a = s.machine()->states()[0]->actions[0];
  const TypeInfo* t = builtinCatalog().find("HashTableStashDownload");
  auto dump = [&](const char* f) { return t->field(f)->dump(a); };
  EXPECT_EQ(dump("targetObject"), "owner");
  EXPECT_EQ(dump("reference"), "");
  // The tag resets to a binding without a variable, whereas the reference above resets to a plain
  // empty text. The two are dumped differently and are not interchangeable.
  EXPECT_EQ(dump("uniqueTag"), Json({{"var", nullptr}}));
  EXPECT_EQ(dump("saveFile"), "defaultKB2File.txt");
  EXPECT_EQ(dump("urlToPHPFile"), "http://127.0.0.1:9/KB2.php");
  EXPECT_EQ(dump("localFile"), "");
  EXPECT_EQ(dump("username"), "") << "empty: the SWKIT_WEB_USER setting applies";
  EXPECT_EQ(dump("password"), "");
}

}  // namespace
}  // namespace swkit
