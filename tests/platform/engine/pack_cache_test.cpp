// The engine's cached download: a pack crosses the network once per URL and version, the cache
// folder holds whole, checked files named by a hash, and nothing a failed or damaged download
// brings ends up in it.

#include "platform/engine/pack_cache.hpp"

#include <gtest/gtest.h>

#include "tests/content_packs/pack_test_support.hpp"

namespace swkit {
namespace {

using test::PackServer;
using test::TempDir;

// A download moves forward only as the engine steps, so this steps until it is done. If it never
// finishes, the failure is recorded and the unfinished handle is still returned. Callers should
// hold on to the handle while they use the pack, since a pack nobody took is unloaded with it.
std::shared_ptr<PackDownload> fetch(Engine& e, const std::string& url, int version) {
  auto d = e.service<PackCache>().download(url, version);
  EXPECT_TRUE(test::stepUntil(e, [&] { return d->done(); }));
  return d;
}

TEST(PackCache, FetchesOnceThenServesTheCacheFolderWithoutNetwork) {
  TempDir dir;
  PackServer server;
  server.put("/packs/props.swpack", test::samplePack());
  const std::string url = server.url("/packs/props.swpack");
  {
    // This engine is gone before the second one starts, so the later hit can come only from the
    // cache folder and not from anything held in memory.
    Engine e;
    test::useFolders(e, dir);
    EXPECT_TRUE(e.service<PackCache>().ready());
    auto d = fetch(e, url, 3);
    ASSERT_EQ(d->error(), "");
    EXPECT_FALSE(d->fromCache());
    Ref<ContentPack> pack = d->pack();
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->mainAssetName(), "Crate");
    EXPECT_EQ(pack->name(), "props.swpack");
  }
  EXPECT_EQ(server.requests(), 1);
  // One file, named by a hash: no trace of the URL's text.
  auto files = test::filesIn(dir / "cache");
  ASSERT_EQ(files.size(), 1u);
  // 64 hexadecimal digits plus the 7 characters of ".swpack". The first character that is not a
  // digit of the hash must then be the dot at index 64.
  EXPECT_EQ(files[0].size(), 64u + 7u);
  EXPECT_TRUE(files[0].ends_with(".swpack"));
  EXPECT_EQ(files[0].find_first_not_of("0123456789abcdef"), 64u);

  // With the server stopped, the next fetch can succeed only without the network, and a version
  // missing from the cache has to fail.
  server.stop();
  Engine again;
  test::useFolders(again, dir);
  auto d = fetch(again, url, 3);
  ASSERT_EQ(d->error(), "");
  EXPECT_TRUE(d->fromCache());
  EXPECT_TRUE(d->pack()->contains("Lamp"));
  // The cached file holds the same bytes the server sent, and cacheFile gives its path from the
  // URL and version alone.
  EXPECT_EQ(test::readFile(again.service<PackCache>().cacheFile(url, 3)), test::samplePack());

  auto other = fetch(again, url, 4);  // another version is another file, and the server is gone
  EXPECT_NE(other->error(), "");
}

// Pack downloads carry no login, so they keep following a redirect (a pack moved to a mirror),
// unlike the web transfers of the save actions.
TEST(PackCache, FollowsARedirectToWherePackMoved) {
  TempDir dir;
  PackServer server;
  server.put("/packs/props.swpack", test::samplePack());
  test::ScriptedReply moved = test::reply(301);
  moved.headers.push_back("Location: " + server.url("/packs/props.swpack"));
  server.script("/old/props.swpack", moved);
  Engine e;
  test::useFolders(e, dir);
  auto d = fetch(e, server.url("/old/props.swpack"), 1);
  ASSERT_EQ(d->error(), "");
  EXPECT_EQ(d->pack()->mainAssetName(), "Crate");
  // One request for the old address and one for the address in its Location header.
  EXPECT_EQ(server.requests(), 2);
}

TEST(PackCache, DamagedCachedCopyIsFetchedAgain) {
  TempDir dir;
  PackServer server;
  server.put("/p.swpack", test::samplePack());
  Engine e;
  test::useFolders(e, dir);
  const std::string url = server.url("/p.swpack");
  // The path can be asked for before anything is cached, which lets the test plant a bad file
  // exactly where the cache will look.
  auto file = e.service<PackCache>().cacheFile(url, 1);
  std::filesystem::create_directories(file.parent_path());
  std::string damaged = test::samplePack();
  // Flips one bit near the end and leaves the length alone, so comparing sizes would not reveal
  // the damage.
  damaged[damaged.size() - 5] ^= 1;
  test::writeFile(file, damaged);

  auto d = fetch(e, url, 1);
  ASSERT_EQ(d->error(), "");
  EXPECT_FALSE(d->fromCache());
  EXPECT_EQ(server.requests(), 1);
  EXPECT_TRUE(
      e.log.contains("Pack cache: the cached copy " + file.filename().string() + " cannot be used", true));
  // The fresh download has replaced the damaged file under the same name, so the next fetch need
  // not download again.
  EXPECT_EQ(test::readFile(file), test::samplePack());
}

TEST(PackCache, FailedOrDamagedDownloadsLeaveTheCacheAsItWas) {
  TempDir dir;
  PackServer server;
  server.put("/good.swpack", test::samplePack());
  std::string junk = test::samplePack();
  junk[100] ^= 4;
  server.put("/junk.swpack", junk);
  server.script("/half.swpack", test::cutShortReply(test::samplePack(), 70));
  Engine e;
  test::useFolders(e, dir);
  ASSERT_EQ(fetch(e, server.url("/good.swpack"), 1)->error(), "");
  // Taken after one good download, so the comparison at the end also shows that the failures did
  // not remove an existing entry.
  auto before = test::filesIn(dir / "cache");

  struct Case {
    std::string url;
    const char* error;
  };
  // Four ways to fail: whole data with a wrong checksum, a transfer that ends early, an HTTP
  // error, and a local file that does not exist. All run on one engine, so each fetch also shows
  // that the failure before it did not block the cache.
  for (const Case& c :
       {Case{server.url("/junk.swpack"), "the downloaded data is not a valid content pack: its checksum"},
        Case{server.url("/half.swpack"), "bytes remaining"},
        Case{server.url("/missing.swpack"), "HTTP 404 Not Found"},
        Case{"file://missing.swpack", "missing.swpack"}}) {
    auto d = fetch(e, c.url, 1);
    EXPECT_NE(d->error().find(c.error), std::string::npos) << c.url << ": " << d->error();
    EXPECT_FALSE(d->pack());
  }
  EXPECT_EQ(test::filesIn(dir / "cache"), before) << "no new, partial or temporary file";
}

TEST(PackCache, FileUrlsStayInsideTheSceneFolder) {
  TempDir dir;
  std::filesystem::create_directories(dir / "packs");
  test::writeFile(dir / "packs" / "my pack.swpack", test::samplePack());
  Engine e;
  test::useFolders(e, dir);
  // The forms that must work: a plain space or %20, with or without the two slashes, the scheme in
  // capitals, and a leading "./".
  for (const char* ok :
       {"file://packs/my pack.swpack", "file:packs/my%20pack.swpack", "FILE://./packs/my pack.swpack"}) {
    auto d = fetch(e, ok, 1);
    EXPECT_EQ(d->error(), "") << ok;
  }
  struct Refused {
    const char* url;
    const char* error;
  };
  // Escapes are decoded before the path is checked, so %2e%2e is refused just like a written "..".
  // An encoded zero byte is refused as a broken escape, as it could cut the path short in system
  // calls.
  for (const Refused& r :
       {Refused{"file:///etc/hostname", "absolute path"}, Refused{"file://../outside.swpack", "\"..\""},
        Refused{"file://packs/%2e%2e/%2e%2e/x", "\"..\""}, Refused{"file://packs/x%zz", "broken escape"},
        Refused{"file://packs/x%00", "broken escape"}, Refused{"file://packs/x?y=1", "query"},
        Refused{"ftp://example.org/x", "unsupported URL"}, Refused{"", "unsupported URL"}}) {
    // Calls download directly instead of fetch, because a refused URL must be done at once,
    // without a single engine step.
    auto d = e.service<PackCache>().download(r.url, 1);
    ASSERT_TRUE(d->done()) << r.url;
    EXPECT_NE(d->error().find(r.error), std::string::npos) << r.url << ": " << d->error();
  }
}

TEST(PackCache, DownloadsWaitUntilTheCacheFolderOpens) {
  TempDir dir;
  test::writeFile(dir / "packs.swpack", test::samplePack());
  // A plain file at this path keeps the cache folder from being created, so the cache cannot
  // become ready until the file is removed.
  test::writeFile(dir / "cache", "a file where the folder should be");
  Engine e;
  test::useFolders(e, dir);
  PackCache& cache = e.service<PackCache>();
  EXPECT_FALSE(cache.ready());
  auto d = cache.download("file://packs.swpack", 1);
  for (int i = 0; i < 5; ++i) e.step(1.0f / 60);
  EXPECT_FALSE(d->done());
  std::filesystem::remove(dir / "cache");
  // One step after the obstacle goes is enough, so opening the folder is tried again as the engine
  // steps. The waiting download then carries on by itself, without a second call.
  e.step(1.0f / 60);
  EXPECT_TRUE(cache.ready());
  EXPECT_TRUE(test::stepUntil(e, [&] { return d->done(); }));
  EXPECT_EQ(d->error(), "");
}

TEST(PackCache, ReleasedHandlesFreeWhatNobodyTook) {
  TempDir dir;
  test::writeFile(dir / "p.swpack", test::samplePack());
  test::SilentListener silent;
  Engine e;
  test::useFolders(e, dir);
  size_t before = e.objects().liveCount();
  Ref<ContentPack> untaken;
  {
    // This is the only handle and no Ref to the pack is taken, so leaving the scope drops
    // everything that keeps the pack loaded. While it lives, the pack adds exactly one object to
    // the count.
    auto d = fetch(e, "file://p.swpack", 1);
    ASSERT_EQ(d->error(), "");
    EXPECT_EQ(e.objects().liveCount(), before + 1);
  }
  EXPECT_EQ(e.objects().liveCount(), before) << "a pack nobody took is unloaded with its handle";

  HttpService& http = e.service<HttpService>();
  {
    auto d = e.service<PackCache>().download(silent.url("/p.swpack"), 1);
    // Steps until the transfer is running, since releasing the handle earlier would leave nothing
    // to cancel. The listener never answers, so the transfer cannot finish by itself first.
    test::stepUntil(e, [&] { return http.activeCount() == 1; });
  }
  // The cancelled transfer is cleared away during a step, not at the moment the handle goes.
  e.step(1.0f / 60);
  EXPECT_EQ(http.activeCount(), 0u) << "a fetch nobody waits for is cancelled";
  // The one file left is the pack fetched at the start of the test, so packs from file URLs are
  // stored in the cache as well.
  EXPECT_EQ(test::filesIn(dir / "cache").size(), 1u) << "its temporary file is gone";
}

}  // namespace
}  // namespace swkit
