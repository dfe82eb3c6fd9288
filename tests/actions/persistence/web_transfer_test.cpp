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
#include "tests/actions/persistence/scripted_server.hpp"
#include "tools/kb2_server/kb2_server.hpp"

namespace swkit {
namespace {

using test::PersistScene;
using test::ScriptedServer;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "test-password";

// Settings of every web test: the server's password, and short timeouts.
std::map<std::string, std::string, std::less<>> webSettings() {
  return {{"SWKIT_WEB_PASSWORD", kPassword}, {"SWKIT_HTTP_CONNECT_TIMEOUT", "2"}, {"SWKIT_HTTP_STALL_TIMEOUT", "1"}};
}

// Object "O" with the store and a machine "M" that idles until the test moves it to "Up" or
// "Down"; the transfer's events lead to "Uploaded", "Downloaded" and "Failed".
std::string webScene(const std::string& store, const std::string& up, const std::string& down) {
  return R"({"objects":[{"name":"O","components":[)" + store +
         R"(,{"type":"StateMachine","name":"M","start":"Idle",
         "variables":{"msg":{"string":""},"code":{"string":""}},
         "states":[{"name":"Idle"},
           {"name":"Up","actions":[)" + up + R"(],"transitions":{"UPLOADED":"Uploaded","ERROR":"Failed"}},
           {"name":"Down","actions":[)" + down + R"(],"transitions":{"DOWNLOADED":"Downloaded","ERROR":"Failed"}},
           {"name":"Uploaded"},{"name":"Downloaded"},{"name":"Failed"}]}]}]})";
}

// A web action with the outputs bound to the machine's variables.
std::string webAction(const std::string& type, const std::string& url, const std::string& extra = "") {
  std::string event = type.find("Upload") != std::string::npos ? R"("isUploaded":"UPLOADED")" : R"("isDownloaded":"DOWNLOADED")";
  return R"({"type":")" + type + R"(","urlToPHPFile":")" + url + R"(",)" + event +
         R"(,"isError":"ERROR","errorMessage":{"var":"msg"},"errorCode":{"var":"code"})" + (extra.empty() ? "" : ",") +
         extra + "}";
}

// Steps frames until the machine is in one of the states, for at most `limit` of wall time.
bool runUntil(PersistScene& s, std::initializer_list<const char*> states, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    s.step();
    for (const char* st : states)
      if (s.machine()->activeStateName() == st) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

void go(PersistScene& s, const char* state) { s.machine()->setState(s.machine()->findState(state)); }
std::string var(PersistScene& s, const char* name) { return s.machine()->variables.find(name)->get<std::string>(); }
OrderedHashtable& tableOf(PersistScene& s) { return *s.engine.findPath("O")->getComponent<HashTableStore>()->hashtable; }
std::vector<DynamicValue>& listOf(PersistScene& s) { return *s.engine.findPath("O")->getComponent<ArrayListStore>()->arrayList; }

class Kb2Test : public ::testing::Test {
 protected:
  void SetUp() override {
    kb2::Kb2ServerConfig config;
    config.database = folder_ / "kb2.sqlite";
    config.userName = "KB2";
    config.password = kPassword;
    server_ = std::make_unique<kb2::Kb2Server>(config);
    server_->start(0);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(server_->port()) + "/KB2.php"; }
  test::TempFolder folder_;
  std::unique_ptr<kb2::Kb2Server> server_;
};

const char* kEveryKind = R"({"type":"HashTableStore","hashtable":{
    "s":{"string":"a(b),c"},"b":{"bool":true},"f":{"float":-0.5},"i":{"int":7},"v2":{"vector2":[1,2]},
    "v3":{"vector3":[1,2,3]},"v4":{"vector4":[1,2,3,4]},"q":{"quaternion":[0,0,0.6,0.8]},"r":{"rect":[1,2,3,4]},
    "c":{"color":[0.1,0.2,0.3,0.4]},"t":{"texture":{"width":3,"height":2,"fill":[1,0,1,1]}},"o":{"scenePiece":"O"}}})";

// ---- against kb2-server -----------------------------------------------------------------------

TEST_F(Kb2Test, HashtableUploadThenDownloadRestoresEveryKind) {
  PersistScene s(webScene(kEveryKind, webAction("HashTableStashUpload", url()),
                          webAction("HashTableStashDownload", url(), R"("localFile":"copies/local.kb2")")),
                 webSettings());
  const OrderedHashtable original = tableOf(s);
  go(s, "Up");
  EXPECT_TRUE(s.logged("Uploading to " + url() + "?tag=O/M/hashTable/&webfilename=defaultKB2File.txt"));
  ASSERT_TRUE(runUntil(s, {"Uploaded", "Failed"}));
  ASSERT_EQ(s.machine()->activeStateName(), "Uploaded") << var(s, "msg");

  tableOf(s).clear();
  tableOf(s).set(std::string("stale"), 1);
  go(s, "Down");
  EXPECT_TRUE(s.logged("Downloading from " + url() + "?tag=&webfilename=defaultKB2File.txt"));
  ASSERT_TRUE(runUntil(s, {"Downloaded", "Failed"}));
  ASSERT_EQ(s.machine()->activeStateName(), "Downloaded") << var(s, "msg");
  EXPECT_TRUE(s.logged("DownLoaded from defaultKB2File.txt?tag=O/M/hashTable/"));

  const OrderedHashtable& back = tableOf(s);
  ASSERT_EQ(back.size(), original.size());
  for (size_t i = 0; i < back.size(); ++i) {
    const auto& [key, value] = original.entries()[i];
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
  const std::string store = R"({"type":"ArrayListStore","arrayList":[{"int":3},{"string":"a"},{"bool":false}]})";
  PersistScene s(webScene(store, webAction("ArrayListStashUpload", url(), R"("uniqueTag":"list")"),
                          webAction("ArrayListStashDownload", url(), R"("uniqueTag":"list","localFile":"copy.kb2")")),
                 webSettings());
  save::saveDictionary(s.engine.paths.saveDir / "copy.kb2", "unrelated", {{"x", "int(1)"}});
  go(s, "Up");
  ASSERT_TRUE(runUntil(s, {"Uploaded", "Failed"}));
  ASSERT_EQ(s.machine()->activeStateName(), "Uploaded") << var(s, "msg");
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
  const Case cases[] = {
      {"missing tag", R"("uniqueTag":"never-uploaded")", "05", "The data you are trying to load does not exist."},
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
    EXPECT_EQ(tableOf(s).size(), 1u);
  }
}

// A store destroyed while its download is in flight: the fill step finds no store, logs it and
// nothing else happens.
TEST_F(Kb2Test, StoreDestroyedDuringTheDownload) {
  PersistScene s(webScene(R"({"type":"HashTableStore","hashtable":{"k":{"int":1}}})",
                          webAction("HashTableStashUpload", url()), webAction("HashTableStashDownload", url())),
                 webSettings());
  go(s, "Up");
  ASSERT_TRUE(runUntil(s, {"Uploaded", "Failed"}));
  go(s, "Down");
  s.engine.destroy(s.engine.findPath("O")->getComponent<HashTableStore>());
  ASSERT_TRUE(runUntil(s, {"Downloaded", "Failed"}));
  EXPECT_EQ(s.machine()->activeStateName(), "Downloaded");
  EXPECT_TRUE(s.logged("HashTable proxy is null"));
  s.step(3);
}

// Empty login parameters take the settings; the built-in defaults match kb2-server's.
TEST(WebSettings, EmptyLoginTakesTheSettings) {
  test::TempFolder folder;
  kb2::Kb2ServerConfig config;
  config.database = folder / "kb2.sqlite";
  config.userName = "KB2";
  config.password = "Tk3rVm8xQa2Lp7J";  // what a fresh checkout runs with on both sides
  kb2::Kb2Server server(config);
  server.start(0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/KB2.php";
  auto settings = webSettings();
  settings.erase("SWKIT_WEB_PASSWORD");
  settings["SWKIT_WEB_URL"] = url;
  // No urlToPHPFile in the scene: the reset default is the SWKIT_WEB_URL setting.
  PersistScene s(webScene(R"({"type":"HashTableStore","hashtable":{"k":{"int":1}}})",
                          R"({"type":"HashTableStashUpload","isUploaded":"UPLOADED","isError":"ERROR","errorMessage":{"var":"msg"}})",
                          ""),
                 settings);
  go(s, "Up");
  ASSERT_TRUE(runUntil(s, {"Uploaded", "Failed"}));
  EXPECT_EQ(s.machine()->activeStateName(), "Uploaded") << var(s, "msg");
}

// ---- faults -----------------------------------------------------------------------------------

// Refused connection, silence, HTTP 500, a body cut short, a non-code two-character answer: no
// crash, the outputs tell, the table and the local file keep what they had.
TEST(WebFaults, TransportFailuresAndNonCodeAnswers) {
  struct Case {
    const char* name;
    std::optional<ScriptedServer::Script> script;  // none: a port with nothing listening
    const char* endState;
    const char* code;
    const char* messageStart;
  };
  const std::string block = [] {
    std::string b(200, 'x');
    return b;
  }();
  const Case cases[] = {
      {"refused", std::nullopt, "Failed", "00", "Hostkit has reported an upload error: "},
      {"never answers", ScriptedServer::Script{ScriptedServer::Mode::NeverAnswer, 200, "", {}}, "Failed", "00",
       "Hostkit has reported an upload error: "},
      {"HTTP 500", ScriptedServer::Script{ScriptedServer::Mode::Answer, 500, "02", {}}, "Failed", "00",
       "Hostkit has reported an upload error: HTTP 500"},
      {"cut body", ScriptedServer::Script{ScriptedServer::Mode::CutBody, 200, block, {}}, "Failed", "00",
       "Hostkit has reported an upload error: "},
      {"code 04", ScriptedServer::Script{ScriptedServer::Mode::Answer, 200, "04", {}}, "Failed", "04",
       "KB2 MySQL table could not be found on database."},
      {"non-code answer", ScriptedServer::Script{ScriptedServer::Mode::Answer, 200, "xy", {}}, "Downloaded", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScriptedServer> server;
    std::string url = "http://127.0.0.1:" + std::to_string(ScriptedServer::closedPort()) + "/KB2.php";
    if (c.script) {
      server = std::make_unique<ScriptedServer>(*c.script);
      url = server->url();
    }
    PersistScene s(webScene(R"({"type":"HashTableStore","hashtable":{"keep":{"int":1}}})", "",
                            webAction("HashTableStashDownload", url, R"("localFile":"local.kb2")")),
                   webSettings());
    const fs::path local = s.engine.paths.saveDir / "local.kb2";
    save::saveDictionary(local, "old", {{"k", "int(1)"}});
    const save::Bytes before = save::readFileBytes(local);
    go(s, "Down");
    ASSERT_TRUE(runUntil(s, {"Downloaded", "Failed"}));
    EXPECT_EQ(s.machine()->activeStateName(), c.endState);
    EXPECT_EQ(var(s, "code"), c.code);
    EXPECT_TRUE(var(s, "msg").starts_with(c.messageStart)) << var(s, "msg");
    EXPECT_EQ(tableOf(s).size(), 1u);
    EXPECT_TRUE(tableOf(s).contains(std::string("keep")));
    EXPECT_EQ(save::readFileBytes(local), before);
    if (std::string_view(c.endState) == "Downloaded") {
      // The load step failed after isDownloaded: an error in the log, once, and nothing more.
      s.step(5);
      size_t errors = 0;
      for (const auto& e : s.machine()->logEntries()) errors += e.level == LogLevel::Error;
      EXPECT_EQ(errors, 1u);
      EXPECT_FALSE(s.logged("DownLoaded from defaultKB2File.txt?tag=O/M/hashTable/"));
    }
  }
}

// Uploads fail the same way.
TEST(WebFaults, UploadToARefusedPort) {
  const std::string url = "http://127.0.0.1:" + std::to_string(ScriptedServer::closedPort()) + "/KB2.php";
  PersistScene s(webScene(R"({"type":"ArrayListStore","arrayList":[{"int":1}]})",
                          webAction("ArrayListStashUpload", url), ""),
                 webSettings());
  go(s, "Up");
  ASSERT_TRUE(runUntil(s, {"Uploaded", "Failed"}));
  EXPECT_EQ(s.machine()->activeStateName(), "Failed");
  EXPECT_EQ(var(s, "code"), "00");
}

// No frame waits on the network: while the server takes its time, frames keep coming quickly.
TEST(WebFaults, FramesKeepSteppingDuringASlowAnswer) {
  ScriptedServer server({ScriptedServer::Mode::Slow, 200, "05", std::chrono::milliseconds(600)});
  PersistScene s(webScene(R"({"type":"HashTableStore"})", "", webAction("HashTableStashDownload", server.url())),
                 webSettings());
  go(s, "Down");
  int frames = 0;
  Clock::duration longest{};
  auto until = Clock::now() + std::chrono::seconds(10);
  while (s.machine()->activeStateName() == "Down" && Clock::now() < until) {
    auto t0 = Clock::now();
    s.step();
    longest = std::max(longest, Clock::now() - t0);
    ++frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(s.machine()->activeStateName(), "Failed");
  EXPECT_EQ(var(s, "code"), "05");
  EXPECT_GT(frames, 50) << "frames ran while the answer was pending";
  EXPECT_LT(longest, std::chrono::milliseconds(200)) << "no frame blocked on the server";
}

// ---- safety -----------------------------------------------------------------------------------

// The clear password appears in no log line, trace record, dump or request; the form carries
// its digest.
TEST(WebSecurity, PasswordNeverInTheClear) {
  const std::string secret = "s3cr3t-Pa55word";
  ScriptedServer server({ScriptedServer::Mode::Answer, 200, "02", {}});
  PersistScene s(webScene(R"({"type":"HashTableStore","hashtable":{"k":{"int":1}}})",
                          webAction("HashTableStashUpload", server.url(), R"("password":")" + secret + "\""),
                          webAction("HashTableStashDownload", server.url(), R"("password":")" + secret + "\"")),
                 webSettings());
  std::vector<std::string> seen;
  Runtime::of(s.engine).tracer = [&](const Json& j) { seen.push_back(j.dump()); };
  s.engine.log.listen([&](const LogEntry& e) { seen.push_back(e.source + " " + e.text); });
  go(s, "Up");
  ASSERT_TRUE(runUntil(s, {"Uploaded", "Failed"}));
  go(s, "Down");
  ASSERT_TRUE(runUntil(s, {"Downloaded", "Failed"}));
  seen.push_back(dumpScene(s.engine).dump());
  for (const State* st : {s.machine()->findState("Up"), s.machine()->findState("Down")}) {
    StateAction* a = st->actions[0];
    const TypeInfo* t = builtinCatalog().find(a->typeName());
    for (const FieldDesc& f : t->fields) seen.push_back(f.name + "=" + f.dump(a).dump());
    EXPECT_EQ(t->field("password")->dump(a), "********");
  }
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  seen.insert(seen.end(), requests.begin(), requests.end());
  for (const std::string& line : seen) EXPECT_EQ(line.find(secret), std::string::npos) << line;
  for (const std::string& r : requests) EXPECT_NE(r.find(codec::md5Hex(secret)), std::string::npos);
  EXPECT_TRUE(requests[0].starts_with("POST /KB2.php HTTP/1.1")) << "the upload goes to the address alone";
  EXPECT_TRUE(requests[1].starts_with("POST /KB2.php?tag=O%2FM%2FhashTable%2F") ||
              requests[1].starts_with("POST /KB2.php?tag=O/M/hashTable/"))
      << requests[1].substr(0, 80);
}

// Identifier parts holding "?", "&" or "=", and an address holding "?", are refused before
// anything is sent; the error names no password.
TEST(WebSecurity, RefusedIdentifierParts) {
  ScriptedServer server({ScriptedServer::Mode::Answer, 200, "05", {}});
  const std::string cases[] = {
      R"("uniqueTag":"a&b")",   R"("uniqueTag":"a=b")",     R"("uniqueTag":"a?b")",  R"("saveFile":"f?x")",
      R"("saveFile":"f&webpassword=x")", R"("password":"p=q&r")", R"("username":"u&v")",
      R"("reference":"r=1")",  // reaches the derived tag
  };
  auto check = [&](const std::string& extra, const std::string& url) {
    SCOPED_TRACE(extra + " " + url);
    const std::string store = R"({"type":"HashTableStore","referenceName":"r=1","hashtable":{}})";
    PersistScene s(webScene(store, "", webAction("HashTableStashDownload", url, extra)), webSettings());
    go(s, "Down");
    s.step(5);
    EXPECT_EQ(s.machine()->activeStateName(), "Down");
    EXPECT_EQ(var(s, "code"), "");
    ASSERT_FALSE(s.logLines().empty());
    EXPECT_TRUE(s.logLines().back().starts_with("error: ")) << s.logLines().back();
    EXPECT_EQ(s.logLines().back().find("p=q&r"), std::string::npos);
    EXPECT_FALSE(s.logged("Downloading from ", "O"));
  };
  for (const std::string& extra : cases) check(extra, server.url());
  check("", server.url() + "?x=1");
  EXPECT_TRUE(server.requests().empty());
}

// When the lookup fails on entry no transfer starts, and the frames that follow do nothing.
TEST(WebActions, NothingStartsWhenTheLookupFails) {
  ScriptedServer server({ScriptedServer::Mode::Answer, 200, "05", {}});
  PersistScene s(webScene(R"({"type":"ArrayListStore","referenceName":"a"})", "",
                          webAction("ArrayListStashDownload", server.url(), R"("reference":"b")")),
                 webSettings());
  go(s, "Down");
  s.step(10);
  EXPECT_EQ(s.logLines(), std::vector<std::string>{"error: ArrayList Proxy reference do not match"});
  EXPECT_EQ(s.machine()->activeStateName(), "Down");
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace swkit
