// ManagerAssetBundle: the queue, the download routine, the registry and unloading, against a
// local server that counts requests.

#include "content_packs/manager_asset_bundle.hpp"

#include <gtest/gtest.h>

#include "platform/engine/pack_cache.hpp"
#include "tests/content_packs/pack_test_support.hpp"

namespace swkit {
namespace {

class Manager : public testing::Test {
protected:
  Manager() {
    test::useFolders(e, dir);
    server.put("/props.swpack", test::samplePack());
    // The engine owns the component; `m` is a plain pointer that is good as long as the "Bundles"
    // object lives.
    m = e.createObject("Bundles")->addComponent<ManagerAssetBundle>();
  }

  /// Steps until the manager has worked off its queue.
  bool drain() {
    // A request that needs the routine lowers the flag as it is queued, so calling this after
    // QBundleForDownload waits for that request and for the rest of the queue.
    return test::stepUntil(e, [&] { return m->IsDownloadFinished; });
  }
  int count(std::string_view name) const {
    int n = 0;
    // Objects that are being destroyed can still be in the root list, so they are left out. The
    // condition adds 0 or 1.
    for (SceneObject* o : e.roots()) n += o->name() == name && !o->destroying();
    return n;
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> k;
    for (auto& [key, pack] : m->AssetBundleDict) k.push_back(key);
    return k;
  }
  bool logged(const std::string& prefix) const { return e.log.contains(prefix, true); }

  test::TempDir dir;
  test::PackServer server;
  Engine e{&builtinCatalog()};
  ManagerAssetBundle* m = nullptr;
  // Depends on `server` being declared above it, because members are initialised in declaration
  // order.
  const std::string url = server.url("/props.swpack");
};

TEST_F(Manager, BundleKeysPutTheVersionFirst) {
  // The URL goes into the key unchanged, spaces included, and a null view gives the same key as an
  // empty one. The asset name has no part in the key, so requests for different assets of one pack
  // meet in one registry entry.
  struct Case {
    int version;
    std::string_view url;
    const char* key;
  };
  for (const Case& c :
       {Case{1, "http://h/p.swpack", "1 : http://h/p.swpack"}, Case{-12, " u ", "-12 :  u "},
        Case{0, "", "0 : "}, Case{7, std::string_view(), "7 : "}, Case{2147483647, "x", "2147483647 : x"}}) {
    EXPECT_EQ(ManagerAssetBundle::BundleName(c.version, c.url), c.key);
    EXPECT_EQ(AssetBundleInfo(std::string(c.url), "any asset", c.version).BundleName(), c.key);
  }
}

TEST_F(Manager, TwoAssetsOfOnePackAreOneDownloadAndTwoInstances) {
  // The first call starts the routine, which takes the request at once. This is why the queue
  // holds 1 entry and not 2 after the second call.
  m->QBundleForDownload(url, "Lamp", 1);
  EXPECT_TRUE(m->routineRunning());
  EXPECT_FALSE(m->IsDownloadFinished);
  m->QBundleForDownload(url, "", 1);  // joins the queue of the running routine: the main asset
  EXPECT_EQ(m->BundleQ.size(), 1u);
  ASSERT_TRUE(drain());
  EXPECT_FALSE(m->routineRunning());
  EXPECT_EQ(server.requests(), 1);
  EXPECT_EQ(keys(), std::vector<std::string>{"1 : " + url});
  ASSERT_EQ(count("Lamp(Clone)"), 1);
  ASSERT_EQ(count("Crate(Clone)"), 1);
  SceneObject* crate = e.findPath("Crate(Clone)");
  EXPECT_EQ(crate->parent(), nullptr);
  EXPECT_EQ(crate->tag(), "Prop");
  EXPECT_EQ(crate->transform.localPosition, Vector3(1, 2, 3));
  EXPECT_NE(e.findPath("Lamp(Clone)/Bulb"), nullptr);
  // Served in queue order.
  auto it = std::find_if(e.roots().begin(), e.roots().end(),
                         [](SceneObject* o) { return o->name() == "Lamp(Clone)"; });
  // New instances are appended to the roots, so the object right after the lamp is the one
  // instantiated next.
  EXPECT_EQ((*(it + 1))->name(), "Crate(Clone)");
}

TEST_F(Manager, RegistryHitIsCompleteWhenTheQueueCallReturns) {
  m->QBundleForDownload(url, "Crate", 5);
  ASSERT_TRUE(drain());
  // No step follows this call. The pack is already registered under version 5, so the instance is
  // made inside the call and no routine is started.
  m->QBundleForDownload(url, "Lamp", 5);
  EXPECT_TRUE(m->IsDownloadFinished);
  EXPECT_FALSE(m->routineRunning());
  EXPECT_EQ(count("Lamp(Clone)"), 1);
  EXPECT_EQ(server.requests(), 1);
  EXPECT_EQ(e.routineCount(), 0u);
}

TEST_F(Manager, TwoVersionsAreTwoKeysAndTwoDownloads) {
  m->QBundleForDownload(url, "Crate", 1);
  m->QBundleForDownload(url, "Crate", 2);
  ASSERT_TRUE(drain());
  EXPECT_EQ(keys(), (std::vector<std::string>{"1 : " + url, "2 : " + url}));
  EXPECT_EQ(server.requests(), 2);
  // The cache keeps a file per version as well, so asking for version 2 does not overwrite the
  // file of version 1.
  EXPECT_EQ(test::filesIn(dir / "cache").size(), 2u);
  EXPECT_EQ(count("Crate(Clone)"), 2);
}

TEST_F(Manager, SecondRunIsServedFromTheCacheFolder) {
  m->QBundleForDownload(url, "Crate", 3);
  ASSERT_TRUE(drain());
  // With the server stopped, the second engine has no network source. Its registry is new and
  // empty too, so the pack can only come from the folder that both engines share. The version has
  // to be 3 again, since another version would not match the cached file.
  server.stop();
  Engine second(&builtinCatalog());
  test::useFolders(second, dir);
  auto* m2 = second.createObject("Bundles")->addComponent<ManagerAssetBundle>();
  m2->QBundleForDownload(url, "Lamp", 3);
  ASSERT_TRUE(test::stepUntil(second, [&] { return m2->IsDownloadFinished; }));
  EXPECT_NE(second.findPath("Lamp(Clone)"), nullptr);
  EXPECT_EQ(server.requests(), 1);
}

TEST_F(Manager, DownloadErrorIsReportedAndTheQueueGoesOn) {
  // The failing request is queued first on purpose: the second one is served only if the routine
  // carries on after an error. The failed key must not enter the registry.
  m->QBundleForDownload(server.url("/missing.swpack"), "Crate", 1);
  m->QBundleForDownload(url, "Crate", 1);
  ASSERT_TRUE(drain());
  EXPECT_TRUE(logged("WWW download had an error:HTTP 404 Not Found"));
  EXPECT_EQ(count("Crate(Clone)"), 1);
  EXPECT_EQ(keys(), std::vector<std::string>{"1 : " + url});
  EXPECT_FALSE(m->routineRunning());

  // A lone failing request ends with the flag raised too, and later requests are served.
  m->QBundleForDownload("file://missing.swpack", "Crate", 1);
  EXPECT_FALSE(m->IsDownloadFinished);
  ASSERT_TRUE(drain());
  EXPECT_TRUE(logged("WWW download had an error:"));
  m->QBundleForDownload(url, "Lamp", 1);
  // The pack was registered by the earlier success, so this request completes inside the call,
  // even though a failure came in between.
  EXPECT_TRUE(m->IsDownloadFinished);
  EXPECT_EQ(count("Lamp(Clone)"), 1);
  EXPECT_EQ(e.routineCount(), 0u) << "no handle or routine left behind";
  EXPECT_EQ(e.service<HttpService>().activeCount(), 0u);
}

TEST_F(Manager, UnloadOfAnUnknownKeyChangesNothing) {
  m->QBundleForDownload(url, "Crate", 1);
  ASSERT_TRUE(drain());
  // Writing to the queue directly starts no routine, so the entry just sits there. It shows that
  // unloading an unknown key leaves waiting requests alone.
  m->BundleQ.emplace_back(url, "Lamp", 9);
  size_t lines = e.log.recent().size();
  // Three near misses of the registered key: another version, one extra character in the URL, and
  // an empty URL. None may remove the entry or write a log line.
  m->UnloadBundle(2, url);
  m->UnloadBundleCompressedContents(1, url + "x");
  m->UnloadBundle(1, "");
  EXPECT_EQ(keys(), std::vector<std::string>{"1 : " + url});
  EXPECT_TRUE(m->AssetBundleDict.begin()->second);
  EXPECT_EQ(m->BundleQ.size(), 1u);
  EXPECT_EQ(e.log.recent().size(), lines);
}

TEST_F(Manager, UnloadingFreesThePackAndOptionallyItsAssets) {
  for (bool compressedOnly : {true, false}) {
    m->QBundleForDownload(url, "Crate", 1);
    ASSERT_TRUE(drain());
    // The weak references are taken while the pack is registered, because afterwards there is no
    // way to reach it. The asset is loaded through the pack to get hold of the object that the
    // instance was made from.
    Ref<ContentPack> pack = m->AssetBundleDict.at("1 : " + url);
    Ref<PackAsset> crate(pack->loadAsset("Crate"));
    if (compressedOnly)
      m->UnloadBundleCompressedContents(1, url);
    else
      m->UnloadBundle(1, url);
    EXPECT_TRUE(m->AssetBundleDict.empty());
    EXPECT_FALSE(pack);
    EXPECT_FALSE(crate) << "nothing could reach the asset objects after either unload";
    EXPECT_GE(count("Crate(Clone)"), 1) << "instances belong to the scene";

    // A new request goes through the cached download again: from the folder, no network.
    int requests = server.requests();
    m->QBundleForDownload(url, "Lamp", 1);
    ASSERT_TRUE(drain());
    EXPECT_EQ(server.requests(), requests);
    ASSERT_EQ(keys(), std::vector<std::string>{"1 : " + url});
    EXPECT_FALSE(m->AssetBundleDict.begin()->second == pack);
    // Empties the registry, so the next round starts with a pack that has to be loaded again, just
    // like the first.
    m->UnloadBundle(1, url);
  }
}

// Load, unload the compressed contents, load again, over and over, also of ever new versions:
// no asset object is left behind.
TEST_F(Manager, CompressedUnloadsLeaveNoAssetsBehind) {
  std::vector<size_t> live;
  for (int round = 0; round < 6; ++round) {
    // Even rounds come back to version 1 and odd rounds bring a new one. For round 3 this is 1 +
    // (3 % 2) * 3 = 4.
    const int version = 1 + round % 2 * round;  // 1, 2, 1, 4, 1, 6
    m->QBundleForDownload(url, "Crate", version);
    ASSERT_TRUE(drain());
    Ref<PackAsset> crate(
        m->AssetBundleDict.at(ManagerAssetBundle::BundleName(version, url))->loadAsset("Crate"));
    m->UnloadBundleCompressedContents(version, url);
    EXPECT_FALSE(crate);
    // Loops over a copy, because destroyImmediate changes the root list during the loop. The
    // instances are removed so that a rise in the live count can only come from objects left
    // behind by loading and unloading.
    for (SceneObject* o : std::vector<SceneObject*>(e.roots()))
      if (o->name() == "Crate(Clone)") e.destroyImmediate(o);
    live.push_back(e.objects().liveCount());
  }
  EXPECT_EQ(live.front(), live.back()) << "no asset objects pile up";
}

TEST_F(Manager, UnknownAssetNameIsAnErrorAndCreatesNothing) {
  m->QBundleForDownload(url, "Nope", 1);
  // Counted after queueing but before any step, when the pack is not loaded yet. An instance made
  // by mistake during the drain would raise the number.
  size_t roots = e.roots().size();
  ASSERT_TRUE(drain());
  EXPECT_EQ(e.roots().size(), roots);
  EXPECT_TRUE(
      logged("Asset bundle \"1 : " + url + "\" holds no asset named \"Nope\"; nothing was instantiated"));
  EXPECT_EQ(keys().size(), 1u) << "the pack itself loaded fine";
}

TEST_F(Manager, AssetsInstantiateLikeSceneObjects) {
  server.put("/machines.swpack", writeContentPack({{"Spinner", Json::parse(R"({
      "name": "Spinner",
      "components": [{ "type": "StateMachine", "name": "Spin", "start": "Go",
                       "states": [{ "name": "Go", "actions": [{ "type": "DebugLog", "text": "spinning" }] }] }] })")}},
                                                  "Spinner"));
  m->QBundleForDownload(server.url("/machines.swpack"), "", 1);
  ASSERT_TRUE(drain());
  // The first instance comes from the download and this one from the registry. The step after it
  // gives the new machine time to start, and two log lines in total mean that each machine ran its
  // state once.
  m->QBundleForDownload(server.url("/machines.swpack"), "", 1);
  e.step(1.0f / 60);
  EXPECT_EQ(count("Spinner(Clone)"), 2);
  int lines = 0;
  for (const LogEntry& l : e.log.recent()) lines += l.text == "spinning";
  EXPECT_EQ(lines, 2);
}

TEST_F(Manager, AbandonedRoutineReleasesItsDownload) {
  test::SilentListener silent;
  m->QBundleForDownload(silent.url("/p.swpack"), "Crate", 1);
  HttpService& http = e.service<HttpService>();
  // Waits until the request is really under way. Destroying the manager earlier would not test the
  // release of an open download.
  ASSERT_TRUE(test::stepUntil(e, [&] { return http.activeCount() == 1; }));
  // destroy() does not have to take effect at once, unlike destroyImmediate, so two steps follow
  // before the counts are checked. The routine and its open request must both be gone by then,
  // although no reply has come.
  e.destroy(m->owner());
  e.step(1.0f / 60);
  e.step(1.0f / 60);
  EXPECT_EQ(http.activeCount(), 0u);
  EXPECT_EQ(e.routineCount(), 0u);
}

TEST_F(Manager, WaitsForTheCacheFolderBeforeEveryRequest) {
  Engine blocked(&builtinCatalog());
  test::useFolders(blocked, dir);
  // useFolders sets the paths first and this line then replaces the cache folder; the other way
  // round the change would be lost. An ordinary file at that path keeps the folder from being
  // created.
  blocked.paths.cacheDir = dir / "blocked";
  test::writeFile(dir / "blocked", "not a folder");
  auto* mb = blocked.createObject("Bundles")->addComponent<ManagerAssetBundle>();
  mb->QBundleForDownload(url, "Crate", 1);
  for (int i = 0; i < 10; ++i) blocked.step(1.0f / 60);
  mb->QBundleForDownload(url, "Lamp", 1);
  // Here the routine leaves the first request in the queue while it waits, so both are counted.
  // With a usable cache the first one would have been taken at once, leaving 1.
  EXPECT_EQ(mb->BundleQ.size(), 2u) << "requests keep queueing while the cache is not ready";
  EXPECT_FALSE(mb->IsDownloadFinished);
  EXPECT_EQ(server.requests(), 0);
  // Removing the file clears the way for the folder. The waiting routine has to notice this by
  // itself, since no new request is made, and it then serves both requests from one download.
  std::filesystem::remove(dir / "blocked");
  ASSERT_TRUE(test::stepUntil(blocked, [&] { return mb->IsDownloadFinished; }));
  EXPECT_NE(blocked.findPath("Lamp(Clone)"), nullptr);
  EXPECT_EQ(server.requests(), 1);
}

}  // namespace
}  // namespace swkit
