// Upload and download actions against kb2-server and against a scripted server that fails on
// purpose.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/engine/codec/md5.hpp"
#include "platform/engine/http.hpp"
#include "platform/fsm/scene_dump.hpp"
#include "platform/save/block_reader.hpp"
#include "platform/save/save_file.hpp"
#include "platform/store/array_list_store.hpp"
#include "platform/store/hash_table_store.hpp"
#include "tests/actions/persistence/persistence_fixture.hpp"
#include "tests/support/http_server.hpp"
#include "tools/kb2_server/kb2_server.hpp"

namespace swkit {
namespace {

using test::PersistScene;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Shared by the server configuration and the client settings. If the two differed, transfers in
// the Kb2Test cases would end with code 02. The fault tests also search error messages for it.
constexpr const char* kPassword = "test-password";

// Settings of every web test: the server's password, and short timeouts.
std::map<std::string, std::string, std::less<>> webSettings() {
  // Timeouts are in seconds. The slow replies of the fault tests are tuned to the stall timeout of
  // 1: pauses of 150 ms have to pass and pauses of 1600 ms have to fail.
  return {{"SWKIT_WEB_PASSWORD", kPassword},
          {"SWKIT_HTTP_CONNECT_TIMEOUT", "2"},
          {"SWKIT_HTTP_STALL_TIMEOUT", "1"}};
}

// Object "O" with the store and a machine "M" that idles until the test moves it to "Up" or
// "Down"; the transfer's events lead to "Uploaded", "Downloaded" and "Failed".
std::string webScene(const std::string& store, const std::string& up, const std::string& down) {
  // The arguments are pasted in as JSON text: the store is one component object, up and down are
  // lists of actions, and an empty string leaves that state without actions. The store comes first
  // and the machine second, an order that tests rely on when they address components[1].
  return R"({"objects":[{"name":"O","components":[)" + store +
         R"(,{"type":"StateMachine","name":"M","start":"Idle",
         "variables":{"msg":{"string":""},"code":{"string":""}},
         "states":[{"name":"Idle"},
           {"name":"Up","actions":[)" +
         up + R"(],"transitions":{"UPLOADED":"Uploaded","ERROR":"Failed"}},
           {"name":"Down","actions":[)" +
         down + R"(],"transitions":{"DOWNLOADED":"Downloaded","ERROR":"Failed"}},
           {"name":"Uploaded"},{"name":"Downloaded"},{"name":"Failed"}]}]}]})";
}

// A web action with the outputs bound to the machine's variables.
std::string webAction(const std::string& type, const std::string& url, const std::string& extra = "") {
  // The type name decides which success event is bound, so a type containing "Upload" gets
  // isUploaded and everything else gets isDownloaded.
  std::string event = type.find("Upload") != std::string::npos ? R"("isUploaded":"UPLOADED")"
                                                               : R"("isDownloaded":"DOWNLOADED")";
  // The extra text is appended as bare key and value pairs without braces. The separating comma is
  // added only when there is something to append, since a trailing comma would be invalid JSON.
  return R"({"type":")" + type + R"(","urlToPHPFile":")" + url + R"(",)" + event +
         R"(,"isError":"ERROR","errorMessage":{"var":"msg"},"errorCode":{"var":"code"})" +
         (extra.empty() ? "" : ",") + extra + "}";
}

// Steps frames until the machine is in one of the states, for at most `limit` of wall time.
bool runUntil(PersistScene& s, std::initializer_list<const char*> states,
              std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  // Measured on the steady clock, so a change of the system time cannot shorten or extend the
  // wait.
  auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    s.step();
    for (const char* st : states)
      if (s.machine()->activeStateName() == st) return true;
    // The pause leaves the server time to answer instead of spinning through frames.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Reached only on a timeout. Callers list "Failed" next to the success state, so a failed
  // transfer ends the wait at once and the state check that follows can report its message.
  return false;
}

// Enters the state directly, without an event. Actions that start on entry have run when this
// returns, so tests can check the start messages before stepping a frame.
void go(PersistScene& s, const char* state) { s.machine()->setState(s.machine()->findState(state)); }
// The lookup result is used without a null check, so the name must be a declared variable;
// webScene declares "msg" and "code".
std::string var(PersistScene& s, const char* name) {
  return s.machine()->variables.find(name)->get<std::string>();
}
// Returns the live table inside the store, not a copy. Tests fetch it again after a transfer
// instead of holding on to the reference, and it must not be called once the store has been
// destroyed.
OrderedHashtable& tableOf(PersistScene& s) {
  return *s.engine.findPath("O")->component<HashTableStore>()->hashtable;
}
std::vector<DynamicValue>& listOf(PersistScene& s) {
  return *s.engine.findPath("O")->component<ArrayListStore>()->arrayList;
}

// Runs a real server for each test with a database of its own in a temporary folder, so no test
// sees the uploads of another.
class Kb2Test : public ::testing::Test {
protected:
  void SetUp() override {
    kb2::Kb2ServerConfig config;
    config.database = folder_ / "kb2.sqlite";
    config.userName = "KB2";
    config.password = kPassword;
    server_ = std::make_unique<kb2::Kb2Server>(config);
    // Port 0 lets the system pick a free port, so tests can run side by side. The number is known
    // only after the start, which is why url() asks the server each time.
    server_->start(0);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_->port()) + "/KB2.php"; }
  // Declared before the server so that it is destroyed after it; the database file lies in this
  // folder.
  test::TempDir folder_;
  std::unique_ptr<kb2::Kb2Server> server_;
};

// The scene piece entry names "O", the object that holds the store, so the lookup by name succeeds
// when the table is read back. The string contains parentheses and a comma to exercise the
// unescaped text form.
const char* kEveryKind = R"({"type":"HashTableStore","hashtable":{
    "s":{"string":"a(b),c"},"b":{"bool":true},"f":{"float":-0.5},"i":{"int":7},"v2":{"vector2":[1,2]},
    "v3":{"vector3":[1,2,3]},"v4":{"vector4":[1,2,3,4]},"q":{"quaternion":[0,0,0.6,0.8]},"r":{"rect":[1,2,3,4]},
    "c":{"color":[0.1,0.2,0.3,0.4]},"t":{"texture":{"width":3,"height":2,"fill":[1,0,1,1]}},"o":{"scenePiece":"O"}}})";

// ---- against kb2-server -----------------------------------------------------------------------

TEST_F(Kb2Test, HashtableUploadThenDownloadRestoresEveryKind) {
  PersistScene s(webScene(kEveryKind, webAction("HashTableStashUpload", url()),
                          webAction("HashTableStashDownload", url(), R"("localFile":"copies/local.kb2")")),
                 webSettings());
  // A copy, because the live table is cleared before the download and the comparison needs the old
  // entries. Its texture reference still points to the original texture.
  const OrderedHashtable original = tableOf(s);
  go(s, "Up");
  // No uniqueTag is given, so the tag is derived from the object, the machine and the kind of
  // store: O/M/hashTable/.
  EXPECT_TRUE(s.logged("Uploading to " + url() + "?tag=O/M/hashTable/&webfilename=defaultKB2File.txt"));
  ASSERT_TRUE(runUntil(s, {"Uploaded", "Failed"}));
  ASSERT_EQ(s.machine()->activeStateName(), "Uploaded") << var(s, "msg");

  tableOf(s).clear();
  // An entry that was never uploaded. The size check below would find it if the download merged
  // into the table instead of replacing its contents.
  tableOf(s).set(std::string("stale"), 1);
  go(s, "Down");
  // The start message shows the tag parameter as given, here empty, while the message at the end
  // shows the derived tag.
  EXPECT_TRUE(s.logged("Downloading from " + url() + "?tag=&webfilename=defaultKB2File.txt"));
  ASSERT_TRUE(runUntil(s, {"Downloaded", "Failed"}));
  ASSERT_EQ(s.machine()->activeStateName(), "Downloaded") << var(s, "msg");
  EXPECT_TRUE(s.logged("DownLoaded from defaultKB2File.txt?tag=O/M/hashTable/"));

  const OrderedHashtable& back = tableOf(s);
  ASSERT_EQ(back.size(), original.size());
  // Compares by position, so the order of the entries has to survive the round trip as well as the
  // values.
  for (size_t i = 0; i < back.size(); ++i) {
    const auto& [key, value] = original.entries()[i];
    // Reading a texture creates a new object, so references would differ even for identical
    // images; the pixels are compared instead.
    if (const auto* t = std::get_if<Ref<Texture2D>>(&value))
      EXPECT_EQ(std::get<Ref<Texture2D>>(back.entries()[i].second)->pixels(), (*t)->pixels());
    else
      EXPECT_TRUE(sameValue(back.entries()[i].second, value)) << std::get<std::string>(key);
  }
  // The local copy holds the downloaded bytes: exactly the table's block.
  const save::Bytes local = save::readFileBytes(s.engine.paths.saveDir / "copies/local.kb2");
  EXPECT_EQ(save::blockTags(local), std::vector<std::string>{"O/M/hashTable/"});
  EXPECT_EQ(save::readDictionary(local, "O/M/hashTable/").size(), original.size());
}

TEST_F(Kb2Test, ArrayListRoundTripAndLocalFileReplaced) {
  const std::string store =
      R"({"type":"ArrayListStore","arrayList":[{"int":3},{"string":"a"},{"bool":false}]})";
  PersistScene s(
      webScene(store, webAction("ArrayListStashUpload", url(), R"("uniqueTag":"list")"),
               webAction("ArrayListStashDownload", url(), R"("uniqueTag":"list","localFile":"copy.kb2")")),
      webSettings());
  // Puts another tag into the local file beforehand, so that the last check can tell a replaced
  // file from one that had the downloaded block merged in.
  save::saveDictionary(s.engine.paths.saveDir / "copy.kb2", "unrelated", {{"x", "int(1)"}});
  go(s, "Up");
  ASSERT_TRUE(runUntil(s, {"Uploaded", "Failed"}));
  ASSERT_EQ(s.machine()->activeStateName(), "Uploaded") << var(s, "msg");
  // Emptied so that the three items checked below can only come from the server.
  listOf(s).clear();
  go(s, "Down");
  EXPECT_TRUE(s.logged("Downloading from " + url() + "?tag=list&webfilename=defaultKB2File.txt"));
  ASSERT_TRUE(runUntil(s, {"Downloaded", "Failed"}));
  ASSERT_EQ(s.machine()->activeStateName(), "Downloaded") << var(s, "msg");
  EXPECT_TRUE(s.logged("Loaded from defaultKB2File.txt?tag=list"));
  ASSERT_EQ(listOf(s).size(), 3u);
  EXPECT_TRUE(sameValue(listOf(s)[0], 3));
  EXPECT_TRUE(sameValue(listOf(s)[1], std::string("a")));
  EXPECT_TRUE(sameValue(listOf(s)[2], false));
  // The whole local file was replaced: the other tag is gone.
  EXPECT_EQ(save::loadTags(s.engine.paths.saveDir / "copy.kb2"), std::vector<std::string>{"list"});
}

TEST_F(Kb2Test, ServerCodesReachTheOutputs) {
  struct Case {
    const char* name;
    std::string extra;
    const char* code;
    const char* message;
  };
  // A wrong user and a wrong password give the same code and message, so the answer does not say
  // which of them was wrong. The login is evidently settled before the tag matters, since "x" was
  // never uploaded either and still gives 02.
  const Case cases[] = {
      {"missing tag", R"("uniqueTag":"never-uploaded")", "05",
       "The data you are trying to load does not exist."},
      {"wrong password", R"("uniqueTag":"x","password":"wrong")", "02",
       "Username and password specified in Hostkit does not match that specified in KB2.php file."},
      {"wrong user", R"("uniqueTag":"x","username":"someone")", "02",
       "Username and password specified in Hostkit does not match that specified in KB2.php file."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PersistScene s(webScene(R"({"type":"HashTableStore","hashtable":{"keep":{"int":1}}})", "",
                            webAction("HashTableStashDownload", url(), c.extra)),
                   webSettings());
    go(s, "Down");
    ASSERT_TRUE(runUntil(s, {"Downloaded", "Failed"}));
    EXPECT_EQ(s.machine()->activeStateName(), "Failed");
    EXPECT_EQ(var(s, "code"), c.code);
    EXPECT_EQ(var(s, "msg"), c.message);
    // A failed download must not clear or change the table it was meant to fill.
    EXPECT_EQ(tableOf(s).size(), 1u);
  }
}

// A local copy named outside the save folder is refused on entry, before any request: the error
// names the file and why, reaches errorMessage and isError, and nothing is downloaded or written.
TEST(WebActions, LocalCopyOutsideTheSaveFolderIsRefusedOnEntry) {
  // The server would answer normally, so a request that slipped through would be counted and fail
  // the check after the loop.
  test::TestHttpServer server([](const test::HttpExchange&) { return test::reply(200, "xy"); });
  // Each name comes with the reason expected in the message. The first four are refused by their
  // spelling alone; the last three look harmless and are refused because of the symbolic links
  // created in the loop.
  const std::pair<const char*, const char*> cases[] = {
      {"../escape.kb2", "\"..\" is not allowed"},
      {"/tmp/swkit-absolute.kb2", "absolute paths are not allowed"},
      {"a/../../escape.kb2", "\"..\" is not allowed"},
      {"dir/", "the name is a folder"},
      {"out/escape.kb2", "the symbolic link 'out' leads out of the folder"},
      {"deep/out/escape.kb2", "the symbolic link 'deep/out' leads out of the folder"},
      {"escape.kb2", "the symbolic link 'escape.kb2' leads out of the folder"},
  };
  for (const auto& [name, why] : cases) {
    SCOPED_TRACE(name);
    PersistScene s(webScene(R"({"type":"HashTableStore","hashtable":{"k":{"int":1}}})", "",
                            webAction("HashTableStashDownload", server.url("/KB2.php"),
                                      std::string(R"("localFile":")") + name + "\"")),
                   webSettings());
    // Links out of the save folder: a folder, a folder further down, and the file itself.
    fs::create_directories(s.engine.paths.saveDir / "deep");
    fs::create_directories(s.folder / "outside");
    fs::create_directory_symlink(s.folder / "outside", s.engine.paths.saveDir / "out");
    // A relative target is resolved from the folder that holds the link. Two steps up from "deep"
    // is the parent of the save folder, so this reaches the "outside" folder only while the save
    // folder lies directly in the scene's folder.
    fs::create_directory_symlink("../../outside", s.engine.paths.saveDir / "deep/out");
    // The target does not exist, so this link is dangling. The refusal has to come from following
    // the link itself and cannot depend on whether the target file is there.
    fs::create_symlink(s.folder / "escape.kb2", s.engine.paths.saveDir / "escape.kb2");
    go(s, "Down");
    // A few frames without waiting on the network are enough, because the refusal happens on
    // entry. They also give a wrongly started request the chance to show up.
    s.step(3);
    const std::string message = std::string("Download not started: file name '") + name +
                                "' refused: " + why + " (localFile must name a file inside the save folder)";
    EXPECT_EQ(s.machine()->activeStateName(), "Failed");
    EXPECT_EQ(var(s, "msg"), message);
    // The code stays empty because no server was involved; only the message and the error event
    // report the refusal.
    EXPECT_EQ(var(s, "code"), "");
    // Compares the complete log, so a second error or a "Downloading from" line would fail the
    // test too.
    EXPECT_EQ(s.logLines(), std::vector<std::string>{"error: " + message});
    EXPECT_EQ(tableOf(s).size(), 1u);
    // Checks the places the links and names lead to, not only the machine's state, since a file
    // could be written and an error reported all the same.
    EXPECT_FALSE(fs::exists(s.folder / "escape.kb2"));
    EXPECT_TRUE(fs::is_empty(s.folder / "outside"));
    EXPECT_FALSE(fs::exists("/tmp/swkit-absolute.kb2"));
  }
  EXPECT_EQ(server.requests(), 0) << "nothing was requested";
}

// A link that stays inside the save folder is followed.
TEST_F(Kb2Test, LocalCopyThroughALinkInsideTheSaveFolder) {
  const std::string store = R"({"type":"HashTableStore","hashtable":{"k":{"int":1}}})";
  PersistScene s(webScene(store, webAction("HashTableStashUpload", url()),
                          webAction("HashTableStashDownload", url(), R"("localFile":"alias/copy.kb2")")),
                 webSettings());
  fs::create_directories(s.engine.paths.saveDir / "copies");
  // The target "copies" is relative to the save folder in which the link lies, so the link never
  // leaves it.
  fs::create_directory_symlink("copies", s.engine.paths.saveDir / "alias");
  go(s, "Up");
  ASSERT_TRUE(runUntil(s, {"Uploaded", "Failed"}));
  go(s, "Down");
  ASSERT_TRUE(runUntil(s, {"Downloaded", "Failed"}));
  EXPECT_EQ(s.machine()->activeStateName(), "Downloaded") << var(s, "msg");
  // Read through the real path rather than the alias, which shows that the file was written where
  // the link leads.
  EXPECT_EQ(save::loadTags(s.engine.paths.saveDir / "copies/copy.kb2"),
            std::vector<std::string>{"O/M/hashTable/"});
}

// A store destroyed while its download is in flight: the fill step finds no store, logs it and
// nothing else happens.
TEST_F(Kb2Test, StoreDestroyedDuringTheDownload) {
  PersistScene s(
      webScene(R"({"type":"HashTableStore","hashtable":{"k":{"int":1}}})",
               webAction("HashTableStashUpload", url()), webAction("HashTableStashDownload", url())),
      webSettings());
  go(s, "Up");
  ASSERT_TRUE(runUntil(s, {"Uploaded", "Failed"}));
  go(s, "Down");
  // Destroyed right after the download starts and before another frame is stepped, so the fill
  // step cannot have run yet.
  s.engine.destroy(s.engine.findPath("O")->component<HashTableStore>());
  ASSERT_TRUE(runUntil(s, {"Downloaded", "Failed"}));
  // The transfer itself succeeded, so the machine still reaches "Downloaded"; the missing store is
  // only reported in the log.
  EXPECT_EQ(s.machine()->activeStateName(), "Downloaded");
  EXPECT_TRUE(s.logged("HashTable proxy is null"));
  s.step(3);
}

// 200 machines upload at once, then download at once: every transfer ends done or in error, the
// server answers them all, keeps every table apart, and still answers afterwards.
TEST_F(Kb2Test, TwoHundredTransfersInFlightAtOnce) {
  constexpr int kMachines = 200;
  Json doc = Json::parse(R"({"objects":[]})");
  for (int i = 0; i < kMachines; ++i) {
    std::string scene =
        webScene(R"({"type":"HashTableStore","hashtable":{"n":{"int":)" + std::to_string(i) + "}}}",
                 webAction("HashTableStashUpload", url()), webAction("HashTableStashDownload", url()));
    // Builds a complete scene and takes its single object. Only the name is changed, which is
    // enough to give each machine a tag of its own, such as O7/M/hashTable/, so no uniqueTag is
    // needed. The number in the table identifies the owner when the results are checked.
    Json object = Json::parse(scene)["objects"][0];
    object["name"] = "O" + std::to_string(i);
    doc["objects"].push_back(object);
  }
  // This test is about many transfers at once, not about timeouts: with 200 in flight against one
  // server on a busy machine a transfer can wait its turn for longer than the other tests' 1 s.
  auto settings = webSettings();
  settings["SWKIT_HTTP_CONNECT_TIMEOUT"] = "15";
  settings["SWKIT_HTTP_STALL_TIMEOUT"] = "15";
  PersistScene s(doc.dump(), settings);
  std::vector<StateMachine*> machines;
  for (int i = 0; i < kMachines; ++i) machines.push_back(s.machine(("O" + std::to_string(i)).c_str()));

  // Steps until no machine is left in `state`; the machines' end states by name.
  auto runAll = [&](const char* state) {
    // All machines are moved before any frame is stepped, so no transfer can finish in between and
    // the active count has to equal the number of machines.
    for (StateMachine* m : machines) m->setState(m->findState(state));
    EXPECT_EQ(s.engine.service<HttpService>().activeCount(), machines.size()) << "all in flight at once";
    // The limit covers the whole batch. Machines that have not finished by then are counted under
    // the state they are still in.
    auto until = Clock::now() + std::chrono::seconds(60);
    auto pending = [&] {
      return std::count_if(machines.begin(), machines.end(),
                           [&](StateMachine* m) { return m->activeStateName() == state; });
    };
    while (pending() > 0 && Clock::now() < until) {
      s.step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::map<std::string, int> ends;
    // Counting by state name makes the result easy to compare: a single failed or stuck machine
    // adds a second key, and the map no longer equals the expected one.
    for (StateMachine* m : machines) ++ends[m->activeStateName()];
    return ends;
  };
  EXPECT_EQ(runAll("Up"), (std::map<std::string, int>{{"Uploaded", kMachines}}));
  // Without this the values checked after the download could be the ones left over from the
  // upload.
  for (int i = 0; i < kMachines; ++i)
    s.engine.findPath("O" + std::to_string(i))->component<HashTableStore>()->hashtable->clear();
  EXPECT_EQ(runAll("Down"), (std::map<std::string, int>{{"Downloaded", kMachines}}));
  for (int i = 0; i < kMachines; ++i) {
    const OrderedHashtable& t =
        *s.engine.findPath("O" + std::to_string(i))->component<HashTableStore>()->hashtable;
    ASSERT_EQ(t.size(), 1u) << i;
    // Machine i must get back i; a table delivered to the wrong machine would show here.
    EXPECT_TRUE(sameValue(t.entries()[0].second, i)) << i;
  }
  // Still up: one more round trip on the first machine.
  machines.resize(1);
  EXPECT_EQ(runAll("Down"), (std::map<std::string, int>{{"Downloaded", 1}}));
}

// Empty login parameters take the settings; the built-in defaults match kb2-server's.
TEST(WebSettings, EmptyLoginTakesTheSettings) {
  // Declared before the server, so that the folder holding the database outlives it.
  test::TempDir folder;
  kb2::Kb2ServerConfig config;
  config.database = folder / "kb2.sqlite";
  config.userName = "KB2";
  config.password = "Tk3rVm8xQa2Lp7J";  // what a fresh checkout runs with on both sides
  kb2::Kb2Server server(config);
  server.start(0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/KB2.php";
  auto settings = webSettings();
  // With the setting gone and no login in the scene, the client has only its built-in password to
  // use. The upload passes only if that equals the one given to the server above.
  settings.erase("SWKIT_WEB_PASSWORD");
  // The action names no address, so this setting is the only way the upload can find the port
  // chosen at start.
  settings["SWKIT_WEB_URL"] = url;
  // No urlToPHPFile in the scene: the reset default is the SWKIT_WEB_URL setting.
  PersistScene s(
      webScene(
          R"({"type":"HashTableStore","hashtable":{"k":{"int":1}}})",
          R"({"type":"HashTableStashUpload","isUploaded":"UPLOADED","isError":"ERROR","errorMessage":{"var":"msg"}})",
          ""),
      settings);
  go(s, "Up");
  ASSERT_TRUE(runUntil(s, {"Uploaded", "Failed"}));
  EXPECT_EQ(s.machine()->activeStateName(), "Uploaded") << var(s, "msg");
}

// ---- faults -----------------------------------------------------------------------------------

// Every transport fault, for uploads and downloads: the outputs report it, the machine goes on to
// its error state, and the table and the local file keep what they had. A redirect is such a
// fault too: the form (login and table) never goes where the server points.
TEST(WebFaults, TransportFaultsLeaveTablesAndFilesAsTheyWere) {
  // Tells the loop what stands behind the address: a scripted server, a port on which nothing
  // listens, or a listener that is there but does not accept.
  enum class Where { Server, Refused, NeverAccepts };
  struct Case {
    const char* name;
    Where where;
    test::ScriptedReply reply;
    const char* code;  // "" when the answer counts as a success
    // Only the beginning of the message is compared, because details after the common prefix can
    // depend on the system.
    std::string messageStart;
  };
  const std::string transport = "Hostkit has reported an upload error: ";
  // Where the redirects point: it must never hear from the client.
  test::TestHttpServer elsewhere([](const test::HttpExchange&) { return test::reply(200, "xy"); });
  const std::string target = elsewhere.url("/KB2.php");
  const auto redirect = [&](int status) {
    test::ScriptedReply r = test::reply(status, "xy");
    // The address goes into the Location header only; the body stays "xy", which a client that
    // ignored the status would take for a successful answer.
    r.headers.push_back("Location: " + target);
    return r;
  };
  const auto refused = [&](const char* status) {
    return transport + status + ": redirect to " + target + " refused";
  };
  // The bodies are chosen to mislead. HTTP 404 and 500 carry "02", which must not be read as a
  // server code, so the code stays 00. The two slow replies differ only in whether each pause fits
  // into the stall timeout of one second. 256 << 10 is 262,144 bytes, four times the body limit of
  // 65,536 set in the loop.
  const Case cases[] = {
      {"refused", Where::Refused, test::reply(200), "00", transport},
      {"accepted, never read", Where::NeverAccepts, test::reply(200), "00", transport},
      {"never answers", Where::Server, test::replyOf(test::ScriptedReply::Kind::Silent), "00", transport},
      {"byte by byte, within the stall timeout", Where::Server,
       test::slowReply("04", std::chrono::milliseconds(150)), "04",
       "KB2 MySQL table could not be found on database."},
      {"byte by byte, stalling", Where::Server, test::slowReply("0404", std::chrono::milliseconds(1600)),
       "00", transport},
      {"HTTP 404", Where::Server, test::reply(404, "02"), "00", transport + "HTTP 404"},
      {"HTTP 500", Where::Server, test::reply(500, "02"), "00", transport + "HTTP 500"},
      {"cut short", Where::Server, test::cutShortReply(std::string(200, 'x'), 50), "00", transport},
      {"far larger than the limit", Where::Server, test::reply(200, std::string(256 << 10, 'x')), "00",
       transport},
      {"code 04", Where::Server, test::reply(200, "04"), "04",
       "KB2 MySQL table could not be found on database."},
      {"non-code answer", Where::Server, test::reply(200, "xy"), "", ""},
      {"HTTP 301", Where::Server, redirect(301), "00", refused("HTTP 301 Status")},
      {"HTTP 302", Where::Server, redirect(302), "00", refused("HTTP 302 Found")},
      {"HTTP 303", Where::Server, redirect(303), "00", refused("HTTP 303 Status")},
      {"HTTP 307", Where::Server, redirect(307), "00", refused("HTTP 307 Status")},
      {"HTTP 308", Where::Server, redirect(308), "00", refused("HTTP 308 Status")},
  };
  for (const Case& c : cases) {
    // Uploads and downloads must report a fault identically, so each case runs in both directions
    // with the same expectations.
    for (const bool upload : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (upload ? ", upload" : ", download"));
      // Held outside the branches so that the server or listener lives until the end of the
      // iteration; created inside one, it would be gone before the transfer starts.
      std::unique_ptr<test::TestHttpServer> server;
      std::unique_ptr<test::SilentListener> silent;
      // The address of a closed port is the starting point and stays in use for the Refused case;
      // the other two replace it.
      std::string url = "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/KB2.php";
      if (c.where == Where::Server) {
        server = std::make_unique<test::TestHttpServer>([&](const test::HttpExchange&) { return c.reply; });
        url = server->url("/KB2.php");
      } else if (c.where == Where::NeverAccepts) {
        silent = std::make_unique<test::SilentListener>();
        url = silent->url("/KB2.php");
      }
      auto settings = webSettings();
      settings["SWKIT_HTTP_MAX_BODY"] = "65536";
      const std::string store = R"({"type":"HashTableStore","hashtable":{"keep":{"int":1}}})";
      PersistScene s(
          upload
              ? webScene(store, webAction("HashTableStashUpload", url), "")
              : webScene(store, "", webAction("HashTableStashDownload", url, R"("localFile":"local.kb2")")),
          settings);
      const fs::path local = s.engine.paths.saveDir / "local.kb2";
      // Given the same name as the localFile of the download, so any write by a faulty transfer
      // would change these bytes.
      save::saveDictionary(local, "old", {{"k", "int(1)"}});
      const save::Bytes before = save::readFileBytes(local);
      go(s, upload ? "Up" : "Down");
      ASSERT_TRUE(runUntil(s, {"Uploaded", "Downloaded", "Failed"}));
      // An empty code marks the one case that counts as a success. Its expected message start is
      // empty as well, so the comparison below passes there whatever the message is.
      const bool success = std::string_view(c.code).empty();
      EXPECT_EQ(s.machine()->activeStateName(), success ? (upload ? "Uploaded" : "Downloaded") : "Failed");
      EXPECT_EQ(var(s, "code"), c.code);
      EXPECT_TRUE(var(s, "msg").starts_with(c.messageStart)) << var(s, "msg");
      EXPECT_EQ(var(s, "msg").find(kPassword), std::string::npos);
      EXPECT_EQ(tableOf(s).size(), 1u);
      EXPECT_TRUE(tableOf(s).contains(std::string("keep")));
      EXPECT_EQ(save::readFileBytes(local), before);
      // "xy" is no error code, so the download counts as done and isDownloaded is sent, but the
      // bytes hold no table to load. The extra frames check that the resulting error is logged
      // once and not again on each frame.
      if (success && !upload) {
        // The load step failed after isDownloaded: an error in the log, once, and nothing more.
        s.step(5);
        size_t errors = 0;
        for (const auto& e : s.machine()->logEntries()) errors += e.level == LogLevel::Error;
        EXPECT_EQ(errors, 1u);
        EXPECT_FALSE(s.logged("DownLoaded from defaultKB2File.txt?tag=O/M/hashTable/"));
      }
      // The machine goes on: it takes the next event.
      go(s, "Idle");
      s.step();
      EXPECT_EQ(s.machine()->activeStateName(), "Idle");
    }
  }
  // Checked after all cases, so it covers the five redirect statuses in both directions.
  EXPECT_EQ(elsewhere.requests(), 0) << "nothing was sent where a redirect pointed";
}

// No frame waits on the network: while the server takes its time, frames keep coming quickly.
TEST(WebFaults, FramesKeepSteppingDuringASlowAnswer) {
  // The pause of 300 ms is below the stall timeout of one second, so the answer arrives complete
  // and the error comes from code 05, not from a timeout.
  test::TestHttpServer server(
      [](const test::HttpExchange&) { return test::slowReply("05", std::chrono::milliseconds(300)); });
  PersistScene s(webScene(R"({"type":"HashTableStore"})", "",
                          webAction("HashTableStashDownload", server.url("/KB2.php"))),
                 webSettings());
  go(s, "Down");
  int frames = 0;
  Clock::duration longest{};
  auto until = Clock::now() + std::chrono::seconds(10);
  while (s.machine()->activeStateName() == "Down" && Clock::now() < until) {
    auto t0 = Clock::now();
    s.step();
    // Times the step alone. The sleep that follows is left out, so the longest time reflects only
    // the work done in a frame.
    longest = std::max(longest, Clock::now() - t0);
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(s.machine()->activeStateName(), "Failed");
  EXPECT_EQ(var(s, "code"), "05");
  // With 2 ms of sleep per round, a wait of 300 ms leaves room for up to 150 frames, so 50 allows
  // for a slow computer.
  EXPECT_GT(frames, 50) << "frames ran while the answer was pending";
  // 200 ms is less than one pause of the server, so a single frame that waited for the next byte
  // would exceed it.
  EXPECT_LT(longest, std::chrono::milliseconds(200)) << "no frame blocked on the server";
}

// ---- safety -----------------------------------------------------------------------------------

// The clear password appears in no log line, trace record, dump or request; the form carries
// its digest.
TEST(WebSecurity, PasswordNeverInTheClear) {
  const std::string secret = "s3cr3t-Pa55word";
  // Answering 02 makes both transfers fail, so the search also covers the error messages about the
  // login, where a password would be most likely to turn up.
  test::TestHttpServer server([](const test::HttpExchange&) { return test::reply(200, "02"); });
  PersistScene s(
      webScene(
          R"({"type":"HashTableStore","hashtable":{"k":{"int":1}}})",
          webAction("HashTableStashUpload", server.url("/KB2.php"), R"("password":")" + secret + "\""),
          webAction("HashTableStashDownload", server.url("/KB2.php"), R"("password":")" + secret + "\"")),
      webSettings());
  std::vector<std::string> seen;
  // The tracer and the log listener are attached before the first transfer, so their records cover
  // both transfers from start to end.
  Runtime::of(s.engine).tracer = [&](const Json& j) { seen.push_back(j.dump()); };
  s.engine.log.listen([&](const LogEntry& e) { seen.push_back(e.source + " " + e.text); });
  go(s, "Up");
  ASSERT_TRUE(runUntil(s, {"Uploaded", "Failed"}));
  go(s, "Down");
  ASSERT_TRUE(runUntil(s, {"Downloaded", "Failed"}));
  seen.push_back(dumpScene(s.engine).dump());
  for (const State* st : {s.machine()->findState("Up"), s.machine()->findState("Down")}) {
    // webScene puts a single web action into each of the two states, so index 0 is the action with
    // the password.
    StateAction* a = st->actions[0];
    const TypeInfo* t = builtinCatalog().find(a->typeName());
    // Every field is dumped, not only the password, in case another field holds or repeats the
    // secret.
    for (const FieldDesc& f : t->fields) seen.push_back(f.name + "=" + f.dump(a).dump());
    EXPECT_EQ(t->field("password")->dump(a), "********");
  }
  std::vector<std::string> requests;
  for (const test::HttpExchange& r : server.seen()) requests.push_back(r.raw);
  // Exactly one request per transfer. The count also guards the two index accesses at the end.
  ASSERT_EQ(requests.size(), 2u);
  seen.insert(seen.end(), requests.begin(), requests.end());
  for (const std::string& line : seen) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  // The digest has to be present, otherwise the search above would pass just because no password
  // was sent at all.
  for (const std::string& r : requests) EXPECT_NE(r.find(codec::md5Hex(secret)), std::string::npos);
  EXPECT_TRUE(requests[0].starts_with("POST /KB2.php HTTP/1.1")) << "the upload goes to the address alone";
  // The download puts the tag into the address. Either spelling is accepted because the slashes
  // may be sent as they are or percent-encoded.
  EXPECT_TRUE(requests[1].starts_with("POST /KB2.php?tag=O%2FM%2FhashTable%2F") ||
              requests[1].starts_with("POST /KB2.php?tag=O/M/hashTable/"))
      << requests[1].substr(0, 80);
}

// A password bound to a variable, the machine's own or a global: the dump shows that the variable
// holds a text, never the text; the form still carries the digest.
TEST(WebSecurity, PasswordVariablesAreMaskedInDumps) {
  const std::string secret = "v4r-s3cr3t";
  test::TestHttpServer server([](const test::HttpExchange&) { return test::reply(200, "02"); });
  Json doc = Json::parse(
      webScene(R"({"type":"HashTableStore","hashtable":{"k":{"int":1}}})",
               webAction("HashTableStashUpload", server.url("/KB2.php"), R"("password":{"var":"pw"})"),
               webAction("HashTableStashDownload", server.url("/KB2.php"), R"("password":{"var":"gpw"})")));
  // "gpw" is the variable bound to the download's password. "plain" is the counterpart: a string
  // global that no password field uses and that has to stay readable in the dump.
  doc["globals"] = {{"gpw", {{"string", secret}}}, {"plain", {{"string", "shown"}}}};
  // Index 1 is the state machine, since webScene lists the store first. This variable is local to
  // the machine and bound to the upload's password, so both kinds of variable are covered.
  doc["objects"][0]["components"][1]["variables"]["pw"] = {{"string", secret}};
  PersistScene s(doc.dump(), webSettings());
  go(s, "Up");
  ASSERT_TRUE(runUntil(s, {"Uploaded", "Failed"}));
  go(s, "Down");
  ASSERT_TRUE(runUntil(s, {"Downloaded", "Failed"}));
  const Json dump = dumpScene(s.engine);
  EXPECT_EQ(dump.dump().find(secret), std::string::npos) << dump.dump();
  EXPECT_EQ(dump["globals"]["gpw"], "********");
  EXPECT_EQ(dump["globals"]["plain"], "shown");
  EXPECT_EQ(dump["objects"][0]["components"][1]["variables"]["pw"], "********");
  // An ordinary variable of the same machine keeps its real value, so the masking does not simply
  // hide all strings.
  EXPECT_EQ(dump["objects"][0]["components"][1]["variables"]["msg"], var(s, "msg"));
  ASSERT_EQ(server.seen().size(), 2u);
  for (const test::HttpExchange& r : server.seen()) {
    // Masking concerns dumps only. The request must hold the digest of the variable's real value,
    // not of the mask, and never the text itself.
    EXPECT_EQ(r.raw.find(secret), std::string::npos);
    EXPECT_NE(r.raw.find(codec::md5Hex(secret)), std::string::npos);
  }
}

// Identifier parts holding "?", "&" or "=", and an address holding "?", are refused before
// anything is sent; the error names no password.
TEST(WebSecurity, RefusedIdentifierParts) {
  test::TestHttpServer server([](const test::HttpExchange&) { return test::reply(200, "05"); });
  // Each part would change the meaning of the address or the form if it were passed on:
  // "f&webpassword=x", for instance, would read as a second parameter after the file name.
  const std::string cases[] = {
      R"("uniqueTag":"a&b")",
      R"("uniqueTag":"a=b")",
      R"("uniqueTag":"a?b")",
      R"("saveFile":"f?x")",
      R"("saveFile":"f&webpassword=x")",
      R"("password":"p=q&r")",
      R"("username":"u&v")",
      R"("reference":"r=1")",  // reaches the derived tag
  };
  auto check = [&](const std::string& extra, const std::string& url) {
    SCOPED_TRACE(extra + " " + url);
    // The store's reference name equals the reference of the last case, so that case gets past the
    // reference match and its "=" goes on into the derived tag.
    const std::string store = R"({"type":"HashTableStore","referenceName":"r=1","hashtable":{}})";
    PersistScene s(webScene(store, "", webAction("HashTableStashDownload", url, extra)), webSettings());
    go(s, "Down");
    s.step(5);
    // The machine stays where it is: unlike a refused localFile, this refusal sends no error event
    // and sets no code, and only the log reports it.
    EXPECT_EQ(s.machine()->activeStateName(), "Down");
    EXPECT_EQ(var(s, "code"), "");
    ASSERT_FALSE(s.logLines().empty());
    EXPECT_TRUE(s.logLines().back().starts_with("error: ")) << s.logLines().back();
    // The error may name the part that was refused but must not repeat its value when that part is
    // the password.
    EXPECT_EQ(s.logLines().back().find("p=q&r"), std::string::npos);
    EXPECT_FALSE(s.logged("Downloading from ", "O"));
  };
  for (const std::string& extra : cases) check(extra, server.url("/KB2.php"));
  // Here the parts are fine and the address itself has a query, which would clash with the one the
  // download appends.
  check("", server.url("/KB2.php") + "?x=1");
  EXPECT_EQ(server.requests(), 0);
}

// When the lookup fails on entry no transfer starts, and the frames that follow do nothing.
TEST(WebActions, NothingStartsWhenTheLookupFails) {
  // The server is there only to count: the test expects that it is never asked.
  test::TestHttpServer server([](const test::HttpExchange&) { return test::reply(200, "05"); });
  // The store is named "a" and the action asks for "b", so the store is found on the object but
  // its reference does not match.
  PersistScene s(webScene(R"({"type":"ArrayListStore","referenceName":"a"})", "",
                          webAction("ArrayListStashDownload", server.url("/KB2.php"), R"("reference":"b")")),
                 webSettings());
  go(s, "Down");
  s.step(10);
  // Comparing the whole log after ten frames shows that the error is written once on entry and not
  // again on each frame.
  EXPECT_EQ(s.logLines(), std::vector<std::string>{"error: ArrayList Proxy reference do not match"});
  EXPECT_EQ(s.machine()->activeStateName(), "Down");
  EXPECT_EQ(server.requests(), 0);
}

}  // namespace
}  // namespace swkit
