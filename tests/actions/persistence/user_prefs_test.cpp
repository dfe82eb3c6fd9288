// The typed preference actions and UserPrefsX.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "actions/persistence/user_prefs_actions.hpp"
#include "actions/persistence/user_prefs_x.hpp"
#include "platform/engine/codec/base64.hpp"
#include "platform/engine/prefs.hpp"
#include "tests/actions/persistence/persistence_fixture.hpp"

namespace swkit {
namespace {

using test::PersistScene;

// Object "O" with machine "M" (variables as given) whose state "S" runs the actions.
std::string prefsScene(const std::string& variables, const std::string& actions,
                       const std::string& globals = "{}") {
  // The arguments are inserted as raw JSON: `variables` and `globals` must be objects, and
  // `actions` a comma-separated list without brackets, which may be empty. A machine that stays in
  // "S" after a step has an action that did not finish.
  return R"({"globals":)" + globals +
         R"(,"objects":[{"name":"O","components":[{"type":"StateMachine","name":"M",)" +
         R"("start":"S","variables":)" + variables + R"(,"states":[{"name":"S","actions":[)" + actions +
         R"(],"transitions":{"FINISHED":"Done"}},{"name":"Done"}]}]}]})";
}

// Keys and values are two parallel arrays paired by position, so they must have the same order.
// The type names differ in spelling, "UserPrefx" for setting and "UserPrefsx" for getting, and
// have to match the action types.
std::string setAction(const std::string& keys, const std::string& values) {
  return R"({"type":"UserPrefxSetValue","keys":)" + keys + R"(,"values":)" + values + "}";
}
std::string getAction(const std::string& keys, const std::string& values) {
  return R"({"type":"UserPrefsxGetValue","keys":)" + keys + R"(,"values":)" + values + "}";
}

// Vectors, rects, quaternions and colors are stored as Base64 text in a string entry, so the raw
// record is reached by reading the string and decoding it.
std::vector<std::uint8_t> recordBytes(Preferences& p, const char* key) {
  return codec::decodeBase64(p.getString(key));
}

TEST(UserPrefs, FloatRecordBytes) {
  PersistScene s(prefsScene("{}", setAction(R"(["pos"])", R"([{"type":"vector2","value":[1,2]}])")));
  s.step();
  Preferences& p = s.engine.service<Preferences>();
  // A record is one leading byte followed by four bytes per float, lowest byte first. Two floats
  // take 1 + 2 * 4 = 9 bytes, and Base64 turns these into 12 characters without padding.
  EXPECT_EQ(recordBytes(p, "pos"),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40}));
  EXPECT_EQ(p.getString("pos"), "AAAAgD8AAABA");
  EXPECT_EQ(s.machine()->activeStateName(), "Done");
  // 3 and 4 floats: 13 and 17 bytes, 20 and 24 characters.
  UserPrefsX::SetVector3(p, "v3", Vector3(1, 2, 3));
  UserPrefsX::SetRect(p, "r", Rect{1, 2, 3, 4});
  EXPECT_EQ(p.getString("v3").size(), 20u);
  EXPECT_EQ(p.getString("r").size(), 24u);
  const auto rect = recordBytes(p, "r");
  ASSERT_EQ(rect.size(), 17u);
  // Index 12 skips the leading byte and two floats and lands on the highest byte of the third.
  EXPECT_EQ(rect[1 + 4 * 2 + 3], 0x40) << "third float is 3.0f (0x40400000): width after x and y";
  // This byte separates width from height. 3.0f is 0x40400000 and 4.0f is 0x40800000, so both have
  // 0x40 at index 12, but index 11 would be 0x80 if the height came third.
  EXPECT_EQ(rect[1 + 4 * 2 + 2], 0x40);
}

// Every supported kind set from inline values and read back into variables of the machine.
TEST(UserPrefs, SetThenGetEveryKind) {
  const std::string values =
      R"([{"type":"float","value":1.5},{"type":"int","value":-3},{"type":"bool","value":true},
      {"type":"string","value":"hé"},{"type":"vector2","value":[1,2]},{"type":"vector3","value":[1,2,3]},
      {"type":"rect","value":[1,2,3,4]},{"type":"quaternion","value":[0.1,0.2,0.3,0.9]},
      {"type":"color","value":[1,0.5,0.25,0.75]}])";
  const std::string keys = R"(["f","i","b","s","v2","v3","r","q","c"])";
  // The starting values differ from the ones that are set, so a get that left a variable untouched
  // would be noticed.
  const std::string vars = R"({"f":{"float":0},"i":{"int":0},"b":{"bool":false},"s":{"string":""},
      "v2":{"vector2":[0,0]},"v3":{"vector3":[0,0,0]},"r":{"rect":[0,0,0,0]},"q":{"quaternion":[0,0,0,1]},
      "c":{"color":[0,0,0,0]}})";
  const std::string gets = R"([{"type":"float","var":"f"},{"type":"int","var":"i"},{"type":"bool","var":"b"},
      {"type":"string","var":"s"},{"type":"vector2","var":"v2"},{"type":"vector3","var":"v3"},{"type":"rect","var":"r"},
      {"type":"quaternion","var":"q"},{"type":"color","var":"c"}])";
  // Both actions are in one state and run in this order, so the get reads what the set has just
  // stored.
  PersistScene s(prefsScene(vars, setAction(keys, values) + "," + getAction(keys, gets)));
  s.step();
  EXPECT_TRUE(s.logLines().empty());
  auto& v = s.machine()->variables;
  EXPECT_EQ(v.find("f")->get<float>(), 1.5f);
  EXPECT_EQ(v.find("i")->get<int>(), -3);
  EXPECT_TRUE(v.find("b")->get<bool>());
  EXPECT_EQ(v.find("s")->get<std::string>(), "hé");
  EXPECT_EQ(v.find("v2")->get<Vector2>(), Vector2(1, 2));
  EXPECT_EQ(v.find("v3")->get<Vector3>(), Vector3(1, 2, 3));
  EXPECT_EQ(v.find("r")->get<Rect>(), (Rect{1, 2, 3, 4}));
  // The constructor takes w first, while the JSON array gives x, y, z, w. The 0.9 that stands last
  // in the scene is therefore the first argument here.
  EXPECT_EQ(v.find("q")->get<Quaternion>(), Quaternion(0.9f, 0.1f, 0.2f, 0.3f));
  EXPECT_EQ(v.find("c")->get<Color>(), (Color{1, 0.5f, 0.25f, 0.75f}));
  Preferences& p = s.engine.service<Preferences>();
  // A bool has no entry type of its own: true is stored as the integer 1. A single float is stored
  // as a float entry and not as a Base64 record.
  EXPECT_EQ(p.getInt("b"), 1);
  EXPECT_EQ(p.getFloat("f"), 1.5f);
}

TEST(UserPrefs, FallbacksAndCorruptRecords) {
  // The scene has no actions. It supplies the engine, and the functions are called directly on its
  // preferences.
  PersistScene s(prefsScene("{}", ""));
  Preferences& p = s.engine.service<Preferences>();
  const PersistenceLog log(s.engine);
  EXPECT_EQ(UserPrefsX::GetQuaternion(p, "missing", log), identityQuaternion());
  EXPECT_EQ(UserPrefsX::GetColor(p, "missing", log), (Color{0, 0, 0, 0}));
  EXPECT_FALSE(UserPrefsX::GetBool(p, "missing"));
  // Just being nonzero does not make an entry true: 2 reads as false, as does a missing key.
  p.setInt("two", 2);
  EXPECT_FALSE(UserPrefsX::GetBool(p, "two"));
  EXPECT_TRUE(s.engine.log.recent().empty());

  // Too few floats: the fallback, no message; more than needed: the first ones.
  UserPrefsX::SetVector3(p, "three", Vector3(1, 2, 3));
  // A color needs four floats and the record has three, so the whole value falls back instead of
  // being filled in part.
  EXPECT_EQ(UserPrefsX::GetColor(p, "three", log), (Color{0, 0, 0, 0}));
  EXPECT_EQ(UserPrefsX::GetVector2(p, "three", log), Vector2(1, 2));
  EXPECT_TRUE(s.engine.log.recent().empty());

  struct Corrupt {
    const char* key;
    std::vector<std::uint8_t> bytes;  // stored Base64-encoded; empty: an integer entry instead
    const char* message;
  };
  // "odd" has 4 bytes, which leaves 3 after the leading byte and so no whole float. "typed" has
  // the right length for one float, but its leading byte is 1, while float records start with 0.
  const Corrupt cases[] = {
      {"int", {}, "Corrupt preference file for int"},
      {"odd", {0, 1, 2, 3}, "Corrupt preference file for odd"},
      {"typed", {1, 0, 0, 0x80, 0x3F}, "typed is not a Float array"},
  };
  for (const Corrupt& c : cases) {
    // Empties the log so that the check below sees just the messages of this case.
    s.engine.log.clear();
    if (c.bytes.empty())
      p.setInt(c.key, 7);  // reads as the empty text: an empty record
    else
      p.setString(c.key, codec::encodeBase64(c.bytes));
    EXPECT_EQ(UserPrefsX::GetVector2(p, c.key, log), Vector2(0, 0)) << c.key;
    EXPECT_TRUE(s.engine.log.contains(c.message)) << c.key;
  }
  // Text that is not Base64 is treated differently from a damaged record: the call throws, and
  // neither a message nor the fallback stands in for the value.
  p.setString("text", "not base64!");
  EXPECT_ANY_THROW(UserPrefsX::GetVector2(p, "text", log));
}

TEST(UserPrefs, BlankValuesSkippedPairsAndUnsupportedKinds) {
  // The first key is bound to no variable and the second to a variable holding an empty text. The
  // last key comes after the unsupported material, to show that the action carries on past it.
  const std::string keys = R"([{"var":null},{"var":"emptyKey"},"col","mat","after"])";
  const std::string values =
      R"([{"type":"int","value":1},{"type":"int","value":2},{"type":"color","var":null},
          {"type":"material","value":null},{"type":"string","value":"still set"}])";
  PersistScene s(prefsScene(R"({"emptyKey":{"string":""}})", setAction(keys, values)));
  s.step();
  Preferences& p = s.engine.service<Preferences>();
  EXPECT_EQ(p.getInt(""), 2) << "an empty key bound to a variable is used";
  EXPECT_FALSE(p.hasKey("mat"));
  // A color without a variable is stored as opaque black. The alpha of 1 shows that an entry was
  // really written, since the fallback for a missing key has alpha 0.
  EXPECT_EQ(UserPrefsX::GetColor(p, "col", PersistenceLog(s.engine)), (Color{0, 0, 0, 1}));
  EXPECT_EQ(p.getString("after"), "still set");
  EXPECT_EQ(s.logLines(), std::vector<std::string>{"error: UserPrefsx does not support saving Material"});
  EXPECT_EQ(s.machine()->activeStateName(), "Done");
}

TEST(UserPrefs, GetLooksUpLocalThenGlobalVariables) {
  const std::string keys = R"(["a","b","c","d"])";
  // "a" goes to the local variable, "b" to the global one (the local "b" is of another kind),
  // "c" matches no variable of its kind, "d" is an unsupported kind.
  const std::string gets = R"([{"type":"int","var":"a"},{"type":"int","var":"b"},{"type":"vector2","var":"b"},
                               {"type":"texture","var":null}])";
  // Local "a" and global "a" are both integers, so the lookup order decides which one is written.
  // "b" is a text locally and an integer globally, so there the kind decides.
  PersistScene s(prefsScene(R"({"a":{"int":0},"b":{"string":"local"}})", getAction(keys, gets),
                            R"({"a":{"int":0},"b":{"int":0}})"));
  Preferences& p = s.engine.service<Preferences>();
  p.setInt("a", 11);
  p.setInt("b", 22);
  UserPrefsX::SetVector2(p, "c", Vector2(1, 2));
  s.step();
  auto& globals = Runtime::of(s.engine).globals;
  EXPECT_EQ(s.machine()->variables.find("a")->get<int>(), 11);
  // The global stays at 0 because the search ends at the matching local variable.
  EXPECT_EQ(globals.find("a")->get<int>(), 0);
  EXPECT_EQ(s.machine()->variables.find("b")->get<std::string>(), "local");
  EXPECT_EQ(globals.find("b")->get<int>(), 22);
  // This is the complete log: the vector for "c", which finds no variable of its kind, is dropped
  // without a message. The text says "saving" although the action reads.
  EXPECT_EQ(s.logLines(), std::vector<std::string>{"error: UserPrefsx does not support saving Texture"});
  EXPECT_EQ(s.machine()->activeStateName(), "Done");
}

TEST(UserPrefs, InvalidBase64StopsTheGet) {
  // The vector starts at (5, 5) and not at the fallback (0, 0), so an unchanged value shows that
  // no fallback was written before the action stopped.
  PersistScene s(
      prefsScene(R"({"v":{"vector2":[5,5]},"n":{"int":0}})",
                 getAction(R"(["bad","n"])", R"([{"type":"vector2","var":"v"},{"type":"int","var":"n"}])")));
  Preferences& p = s.engine.service<Preferences>();
  p.setString("bad", "%%%%");
  p.setInt("n", 4);
  s.step();
  EXPECT_EQ(s.machine()->activeStateName(), "S");
  EXPECT_EQ(s.machine()->variables.find("v")->get<Vector2>(), Vector2(5, 5));
  EXPECT_EQ(s.machine()->variables.find("n")->get<int>(), 0)
      << "the pairs after the failing one are not read";
}

TEST(UserPrefs, ErrorCheck) {
  // With several unsupported kinds, only the first in the list is reported: the second case names
  // SceneObject and says nothing of Material.
  const std::pair<std::vector<VarKind>, std::string> cases[] = {
      {{VarKind::Float, VarKind::Color, VarKind::Quaternion, VarKind::String}, ""},
      {{VarKind::Float, VarKind::SceneObject, VarKind::Material}, "UserPrefsx does not support SceneObject"},
      {{VarKind::Texture}, "UserPrefsx does not support Texture"},
      {{VarKind::Object}, "UserPrefsx does not support Object"},
      {{VarKind::Array}, "UserPrefsx does not support Array"},
      {{VarKind::Enum}, "UserPrefsx does not support Enum"},
      {{VarKind::Vector4}, "UserPrefsx does not support Vector4"},
      {{VarKind::Unknown}, "UserPrefsx does not support Unknown"},
  };
  for (const auto& [kinds, expected] : cases) {
    // The actions are created without a scene, as the check needs nothing but the kinds in
    // `values`.
    UserPrefxSetValue set;
    UserPrefsxGetValue get;
    for (VarKind k : kinds) {
      AnyVar a;
      a.type = k;
      set.values.push_back(a);
      get.values.push_back(a);
    }
    EXPECT_EQ(set.ErrorCheck(), expected);
    EXPECT_EQ(get.ErrorCheck(), expected);
  }
}

// A preference database that is not one: the engine's log names it as it lies in the save
// folder, and a get reaches the machine as an error and leaves the variables of keys this run did
// not set as they were (not zeros); what this run set still reads back.
TEST(UserPrefs, ACorruptDatabaseIsAnErrorToTheMachineNotZeros) {
  // The variables start at nonzero values, so zeros written by a failed read would show. "n"
  // starts at 9 and is set to 3 in this run, which tells a value that was read back from one left
  // alone.
  const std::string vars = R"({"f":{"float":7.5},"i":{"int":4},"n":{"int":9}})";
  PersistScene s(prefsScene(vars, setAction(R"(["n"])", R"([{"type":"int","value":3}])") + "," +
                                      getAction(R"(["f","i","n"])",
                                                R"([{"type":"float","var":"f"},{"type":"int","var":"i"},
                                                    {"type":"int","var":"n"}])")));
  // The folder must exist before the stream can create the file in it, and the file must be there
  // before the step, in which the actions first use the preferences.
  std::filesystem::create_directories(s.engine.paths.saveDir);
  std::ofstream(s.engine.paths.saveDir / Preferences::kFileName) << std::string(4096, 'x');
  s.step();
  const std::string problem = "cannot set up 'prefs.sqlite' in the save folder: file is not a database";
  EXPECT_TRUE(s.logged("Preferences: " + problem + "; stored values cannot be read"))
      << testing::PrintToString(s.logLines());
  auto& v = s.machine()->variables;
  EXPECT_EQ(v.find("f")->get<float>(), 7.5f);
  EXPECT_EQ(v.find("i")->get<int>(), 4);
  // "n" is last in the list, so the get goes on after the failed reads of "f" and "i". This
  // differs from a Base64 error, which stops it.
  EXPECT_EQ(v.find("n")->get<int>(), 3);
  EXPECT_TRUE(s.engine.log.contains("Preferences: " + problem + "; preferences are kept for this run only"));
  for (const auto& e : s.engine.log.recent())
    EXPECT_EQ(e.text.find(s.folder.path().string()), std::string::npos) << e.text;
}

// A link planted under the database's name is not followed: the store keeps this run's entries
// in memory, and the file the link names is left as it was.
TEST(UserPrefs, ALinkUnderTheDatabaseNameIsNotFollowed) {
  PersistScene s(prefsScene("{}", setAction(R"(["k"])", R"([{"type":"int","value":3}])")));
  std::filesystem::create_directories(s.engine.paths.saveDir);
  std::ofstream(s.folder / "outside.txt") << "not the store's";
  // The link's target exists and has known content, so a store that opened it through the link
  // would have a real file to change.
  std::filesystem::create_symlink(s.folder / "outside.txt", s.engine.paths.saveDir / Preferences::kFileName);
  s.step();
  EXPECT_TRUE(s.engine.log.contains("Preferences: cannot open 'prefs.sqlite' in the save folder", true));
  // The value set during the step can still be read although no database was opened.
  EXPECT_EQ(s.engine.service<Preferences>().getInt("k"), 3);
  std::ifstream in(s.folder / "outside.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not the store's");
}

}  // namespace
}  // namespace swkit
