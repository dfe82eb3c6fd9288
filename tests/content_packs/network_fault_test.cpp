// Network faults on the way to a pack: the download error is reported, the machine that waits for
// the pack goes on, and the cache folder keeps exactly what it had.

#include <gtest/gtest.h>

#include "content_packs/manager_asset_bundle.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "tests/content_packs/pack_test_support.hpp"

namespace swkit {
namespace {

using test::ScriptedReply;

// One row of the fault table. `reply` matters only for Where::Server; with the two other values
// the test replaces the URL, so the scripted reply is never asked for. `error` is a fragment that
// the logged message must contain, not the whole message.
struct Fault {
  const char* name;
  ScriptedReply reply;
  enum class Where { Server, Refused, NeverAccepts } where = Where::Server;
  const char* error;
};

class PackNetworkFault : public testing::TestWithParam<Fault> {};

// The machine first loads a good pack and only then the faulty one, so the failure meets a cache,
// a log and a scene that already hold something. What exists on entry to Fault is the baseline for
// the checks at the end.
TEST_P(PackNetworkFault, IsReportedAndTheMachineGoesOn) {
  const Fault& f = GetParam();
  test::TempDir dir;
  test::PackServer server;
  server.put("/kept.swpack", test::samplePack());
  server.script("/fault.swpack", f.reply);
  test::SilentListener silent;
  std::string url = server.url("/fault.swpack");
  if (f.where == Fault::Where::Refused)
    url = "http://127.0.0.1:" + std::to_string(test::closedPort()) + "/p.swpack";
  if (f.where == Fault::Where::NeverAccepts) url = silent.url("/p.swpack");

  Engine e(&builtinCatalog());
  test::useFolders(e, dir);
  // The stall limit has to stay below the 500 ms delay given to ByteByByteStalling, or that row
  // would not stall. The byte limit works the same way: FarTooLarge sends 4 << 20 = 4194304 bytes,
  // 64 times the 65536 allowed.
  e.settings["SWKIT_HTTP_STALL_TIMEOUT"] = "0.3";
  e.settings["SWKIT_HTTP_CONNECT_TIMEOUT"] = "2";
  e.settings["SWKIT_PACK_MAX_BYTES"] = "65536";
  Json scene = Json::parse(R"({ "objects": [
    { "name": "Bundles", "components": [{ "type": "ManagerAssetBundle" }] },
    { "name": "Loader", "components": [{ "type": "StateMachine", "name": "Loader", "start": "Kept",
        "states": [
          { "name": "Kept", "actions": [{ "type": "LoadAssetBundle", "BundleManager": "Bundles",
                                          "BundleURL": "", "AssetName": "Crate", "VersionNumber": 1 }],
            "transitions": { "FINISHED": "Fault" } },
          { "name": "Fault", "actions": [{ "type": "LoadAssetBundle", "BundleManager": "Bundles",
                                           "BundleURL": "", "AssetName": "Crate", "VersionNumber": 2 }],
            "transitions": { "FINISHED": "Done" } },
          { "name": "Done" } ] }] } ] })");
  // A reference into `scene`, so the URLs written here are in the scene that is loaded below. They
  // cannot be in the literal because they are known only once the servers run. The indices follow
  // the order of objects and states in the literal.
  Json& states = scene["objects"][1]["components"][0]["states"];
  states[0]["actions"][0]["BundleURL"] = server.url("/kept.swpack");
  states[1]["actions"][0]["BundleURL"] = url;
  loadScene(e, builtinCatalog(), scene, "fault.json");
  StateMachine* m = Runtime::findMachine(e.findPath("Loader"), "Loader");

  // stepUntil checks the condition before it steps, so no further frame runs between the entry to
  // Fault and the snapshot that follows.
  ASSERT_TRUE(test::stepUntil(e, [&] { return m->activeStateName() == "Fault"; }));
  auto files = test::filesIn(dir / "cache");
  ASSERT_EQ(files.size(), 1u);
  std::string kept = test::readFile(dir / "cache" / files[0]);
  size_t instances = e.roots().size();

  ASSERT_TRUE(test::stepUntil(
      e, [&] { return m->activeStateName() == "Done"; }, 15));
  bool reported = false;
  // Each matching entry overwrites `reported`, so the last one in the log's order decides.
  for (const LogEntry& l : e.log.recent())
    if (l.level == LogLevel::Error && l.text.starts_with("WWW download had an error:"))
      reported = l.text.find(f.error) != std::string::npos;
  EXPECT_TRUE(reported) << f.error;
  EXPECT_EQ(test::filesIn(dir / "cache"), files);
  EXPECT_EQ(test::readFile(dir / "cache" / files[0]), kept);
  EXPECT_EQ(e.roots().size(), instances) << "nothing instantiated from a failed download";
  // The kept pack is still registered, and version 2 has left no entry of its own.
  EXPECT_EQ(e.findPath("Bundles")->component<ManagerAssetBundle>()->AssetBundleDict.size(), 1u);
}

// In CutShort 1000 of 5000 bytes are sent, hence the 4000 in its message. NotAPack completes with
// status 200, so there the content is refused and not the transfer. The name becomes part of the
// test's name: gtest wants it unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, PackNetworkFault,
    testing::Values(
        Fault{"Refused", test::reply(200), Fault::Where::Refused, "127.0.0.1"},
        Fault{"NeverAccepts", test::reply(200), Fault::Where::NeverAccepts, "stall timeout"},
        Fault{"NeverAnswers", test::replyOf(ScriptedReply::Kind::Silent), Fault::Where::Server,
              "stall timeout"},
        Fault{"NotFound", test::reply(404), Fault::Where::Server, "HTTP 404 Not Found"},
        Fault{"ServerError", test::reply(500), Fault::Where::Server, "HTTP 500 Internal Server Error"},
        Fault{"ByteByByteStalling", test::slowReply(std::string(64, 'p'), std::chrono::milliseconds(500)),
              Fault::Where::Server, "stall timeout"},
        Fault{"CutShort", test::cutShortReply(std::string(5000, 'p'), 1000), Fault::Where::Server,
              "4000 bytes remaining"},
        Fault{"FarTooLarge", test::reply(200, std::string(4 << 20, 'p')), Fault::Where::Server,
              "limit of 65536 bytes"},
        Fault{"NotAPack", test::reply(200, "<html>maintenance</html>"), Fault::Where::Server,
              "not a valid content pack"}),
    [](const testing::TestParamInfo<Fault>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace swkit
