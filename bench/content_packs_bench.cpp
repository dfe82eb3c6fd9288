// Content packs: a request the manager's registry serves, a pack served from the cache folder, and
// a 20 MiB pack downloaded from loopback, each beside its anchor: instantiating the same object tree
// directly, reading the same file, fetching the same URL with libcurl alone (also the engine's HTTP
// layer alone). Every anchor does the work its path does: the cache hit's reads the file and checks
// its checksum; the download's is tuned libcurl (the engine's buffer size, the body's room
// reserved) plus SHA-256 of the bytes as they arrive and the same atomic cache write (temporary
// file, fsync, rename, fsync of the folder). Ratios of the medians (wall-clock: both sides wait
// for the same server and disk) are printed at the end; the download's goal is at most 1.2x.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "bench/median_reporter.hpp"
#include "catalog/builtin_catalog.hpp"
#include "content_packs/manager_asset_bundle.hpp"
#include "platform/engine/pack_cache.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "tests/support/http_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit {
namespace {

/// A folder for the cache and the pack files, removed at the end.
using Folder = test::TempDir;

const Json& crateTree() {
  static const Json tree = Json::parse(R"({
    "name": "Crate", "tag": "Prop", "transform": { "position": [1, 2, 3] },
    "children": [ { "name": "Lid" }, { "name": "Label" } ] })");
  return tree;
}

void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Frames until the download is done, waiting for the transfer's socket between frames (as the
/// player's run loop does), so the engine waits as libcurl's blocking call does.
void stepUntilDone(Engine& e, PackDownload& d) {
  while (!d.done()) {
    e.step(1.0f / 60.0f);
    if (!d.done()) e.waitForIo(1.0);
  }
}

// ---- registry hit: QBundleForDownload of a pack the manager holds ------------------------------

void RegistryHit(benchmark::State& state) {
  Folder dir;
  writeBytes(dir / "props.swpack", writeContentPack({{"Crate", crateTree()}}, "Crate"));
  Engine e(&builtinCatalog());
  e.paths.cacheDir = dir / "cache";
  e.paths.sceneDir = dir.path();
  auto* m = e.createObject("Bundles")->addComponent<ManagerAssetBundle>();
  m->QBundleForDownload("file://props.swpack", "Crate", 1);
  while (!m->IsDownloadFinished) e.step(1.0f / 60.0f);
  size_t n = 0;
  for (auto _ : state) {
    m->QBundleForDownload("file://props.swpack", "Crate", 1);
    SceneObject* o = e.roots().back();
    benchmark::DoNotOptimize(o);
    e.destroyImmediate(o);
    if (++n % 4096 == 0) {
      // Finished routines are let go in the frame's routine step, as in a running game.
      state.PauseTiming();
      e.step(1.0f / 60.0f);
      state.ResumeTiming();
    }
  }
  if (!m->IsDownloadFinished || e.routineCount() != 0)
    state.SkipWithError("the registry did not serve the request");
}

void InstantiateTreeDirectly(benchmark::State& state) {
  Engine e(&builtinCatalog());
  for (auto _ : state) {
    SceneObject* o = loadObjectTree(e, builtinCatalog(), crateTree(), nullptr, "bench");
    o->setName(o->name() + "(Clone)");
    benchmark::DoNotOptimize(o);
    e.destroyImmediate(o);
  }
}

// ---- cache folder hit: download of a URL and version the folder holds --------------------------

constexpr size_t kCachedPackBytes = 1 << 20;

std::string packOfSize(size_t bytes) {
  Json tree{{"name", "Big"}, {"comment", std::string(bytes, 'x')}};
  return writeContentPack({{"Big", tree}}, "Big");
}

void CacheFolderHit(benchmark::State& state) {
  Folder dir;
  writeBytes(dir / "big.swpack", packOfSize(kCachedPackBytes));
  Engine e(&builtinCatalog());
  e.paths.cacheDir = dir / "cache";
  e.paths.sceneDir = dir.path();
  PackCache& cache = e.service<PackCache>();
  stepUntilDone(e, *cache.download("file://big.swpack", 1));  // fills the folder
  for (auto _ : state) {
    auto d = cache.download("file://big.swpack", 1);
    stepUntilDone(e, *d);
    if (!d->fromCache()) state.SkipWithError("not served from the cache folder");
    d->pack()->unload(true);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCachedPackBytes));
}

// The pack's checksum over a file's bytes as the reader checks it (the header's first 32 bytes,
// then the body), compared with the one the header holds. OpenSSL's SHA-256, as the pack's.
class Sha256 {
public:
  Sha256() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
  ~Sha256() { EVP_MD_CTX_free(ctx_); }
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  /// Adds `n` bytes that lie at offset `at` of the file, leaving out the checksum's own 32.
  void update(const char* data, size_t n, size_t at) {
    constexpr size_t from = 32, to = pack::kHeaderSize;
    if (at < to && at + n > from) {
      if (at < from) EVP_DigestUpdate(ctx_, data, from - at);
      const size_t skip = std::min(at + n, to) - at;
      if (skip < n) EVP_DigestUpdate(ctx_, data + skip, n - skip);
      return;
    }
    EVP_DigestUpdate(ctx_, data, n);
  }
  /// Whether the digest equals the checksum in the file's header.
  bool matches(std::string_view file) {
    unsigned char digest[32];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_, digest, &n);
    return file.size() >= pack::kHeaderSize && std::memcmp(digest, file.data() + 32, sizeof digest) == 0;
  }

private:
  EVP_MD_CTX* ctx_;
};

/// The cache hit's anchor: the same file read whole as the cache reads it (open, size, one read
/// into a buffer of that size) and its checksum checked, which the cache's reader does before a
/// byte is used.
void ReadAndChecksumSameFile(benchmark::State& state) {
  Folder dir;
  std::filesystem::path p = dir / "big.swpack";
  writeBytes(p, packOfSize(kCachedPackBytes));
  for (auto _ : state) {
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    ::fstat(fd, &info);
    const auto size = static_cast<size_t>(info.st_size);
    auto bytes = std::make_unique_for_overwrite<char[]>(size);  // room, not zeros, as the cache reads
    size_t done = 0;
    while (done < size) {
      ssize_t n = ::read(fd, bytes.get() + done, size - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    Sha256 sum;
    sum.update(bytes.get(), done, 0);
    if (done != size || !sum.matches(std::string_view(bytes.get(), done)))
      state.SkipWithError("the file does not check");
    benchmark::DoNotOptimize(bytes.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kCachedPackBytes));
}

// ---- 20 MiB download from loopback -------------------------------------------------------------

constexpr size_t kDownloadBytes = 20u << 20;

struct BigServer {
  std::shared_ptr<const std::string> pack =
      std::make_shared<const std::string>(packOfSize(kDownloadBytes - 200));
  test::TestHttpServer server{[this](const test::HttpExchange&) {
    test::ScriptedReply r;
    r.sharedBody = pack;
    return r;
  }};
};

BigServer& bigServer() {
  static BigServer s;
  return s;
}

void DownloadPack20MiB(benchmark::State& state) {
  Folder dir;
  BigServer& s = bigServer();
  const std::string url = s.server.url("/big.swpack");
  Engine e(&builtinCatalog());
  e.paths.cacheDir = dir / "cache";
  PackCache& cache = e.service<PackCache>();
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(cache.cacheFile(url, 1));
    state.ResumeTiming();
    auto d = cache.download(url, 1);
    stepUntilDone(e, *d);
    if (!d->error().empty() || d->fromCache())
      state.SkipWithError(("download failed: " + d->error()).c_str());
    benchmark::DoNotOptimize(d->pack().get());
    d->pack()->unload(true);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.pack->size()));
}

/// The engine's HTTP layer alone on the same URL: the transfer through the frame loop, without the
/// pack's checksum and the cache copy.
void HttpGet20MiB(benchmark::State& state) {
  BigServer& s = bigServer();
  const std::string url = s.server.url("/big.swpack");
  Engine e;
  HttpService& http = e.service<HttpService>();
  for (auto _ : state) {
    auto t = http.start(HttpRequest::get(url));
    while (!t->done()) {
      e.step(1.0f / 60.0f);
      if (!t->done()) e.waitForIo(1.0);
    }
    if (t->error() || t->body().size() != s.pack->size()) state.SkipWithError("transfer failed");
    benchmark::DoNotOptimize(t->body().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.pack->size()));
}

/// libcurl as a program tuned for one large body would use it: the same buffer size as the
/// engine's transfers (256 KiB), the body's room reserved up front, the same server and URL.
void tuneCurl(CURL* easy, const std::string& url) {
  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024L);
}

size_t appendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

/// The engine's HTTP layer's anchor: tuned libcurl alone, the body into reserved room.
void CurlAlone20MiB(benchmark::State& state) {
  BigServer& s = bigServer();
  const std::string url = s.server.url("/big.swpack");
  CURL* easy = curl_easy_init();
  for (auto _ : state) {
    std::string body;
    body.reserve(s.pack->size());
    tuneCurl(easy, url);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(easy) != CURLE_OK || body.size() != s.pack->size())
      state.SkipWithError("curl failed");
    benchmark::DoNotOptimize(body.data());
  }
  curl_easy_cleanup(easy);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.pack->size()));
}

/// What the download's anchor keeps while the body arrives: the body (room reserved), its
/// checksum, and the temporary file the cache copy goes to, written in pieces of 1 MiB.
struct CachedBody {
  std::string body;
  Sha256 sum;
  int fd = -1;
  size_t written = 0;
  void writeRest() {
    while (written < body.size()) {
      ssize_t n = ::write(fd, body.data() + written, body.size() - written);
      if (n <= 0) std::abort();
      written += static_cast<size_t>(n);
    }
  }
  static size_t receive(char* data, size_t size, size_t count, void* user) {
    auto* c = static_cast<CachedBody*>(user);
    const size_t n = size * count;
    c->sum.update(data, n, c->body.size());
    c->body.append(data, n);
    if (c->body.size() - c->written >= (1u << 20)) c->writeRest();
    return n;
  }
};

/// The download's anchor: tuned libcurl into reserved room, SHA-256 of the bytes as they arrive
/// and checked against the header, and the same atomic cache write as the pack's: a temporary
/// file in the cache folder written in 1 MiB pieces, fsync, rename, fsync of the folder.
bool curlChecksumWrite(CURL* easy, const std::string& url, const std::filesystem::path& cache, size_t size) {
  const std::string temp = (cache / ".big.swpack.tmp").string(), target = (cache / "big.swpack").string();
  ::unlink(target.c_str());
  CachedBody c;
  c.body.reserve(size);
  c.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  tuneCurl(easy, url);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CachedBody::receive);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &c);
  const bool fetched = curl_easy_perform(easy) == CURLE_OK && c.body.size() == size;
  const bool checks = c.sum.matches(c.body);
  c.writeRest();
  ::fsync(c.fd);
  ::close(c.fd);
  ::rename(temp.c_str(), target.c_str());
  int folder = ::open(cache.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(folder);
  ::close(folder);
  benchmark::DoNotOptimize(c.body.data());
  return fetched && checks;
}

void CurlChecksumWrite20MiB(benchmark::State& state) {
  Folder dir;
  BigServer& s = bigServer();
  const std::string url = s.server.url("/big.swpack");
  const std::filesystem::path cache = dir / "cache";
  std::filesystem::create_directories(cache);
  CURL* easy = curl_easy_init();
  for (auto _ : state)
    if (!curlChecksumWrite(easy, url, cache, s.pack->size()))
      state.SkipWithError("curl failed or the body does not check");
  curl_easy_cleanup(easy);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.pack->size()));
}

/// The download and its anchor in paired blocks of one each, the order swapped every time:
/// counter "wallRatio" is the download's wall-clock time over the anchor's (the goal), "ratio"
/// the same in CPU time.
void DownloadPaired20MiB(benchmark::State& state) {
  Folder dir;
  BigServer& s = bigServer();
  const std::string url = s.server.url("/big.swpack");
  Engine e(&builtinCatalog());
  e.paths.cacheDir = dir / "cache";
  PackCache& cache = e.service<PackCache>();
  const std::filesystem::path anchorCache = dir / "anchor-cache";
  std::filesystem::create_directories(anchorCache);
  CURL* easy = curl_easy_init();
  bool failed = false;
  pairedBlocks(
      state, 1,
      [&] {
        std::filesystem::remove(cache.cacheFile(url, 1));
        auto d = cache.download(url, 1);
        stepUntilDone(e, *d);
        failed |= !d->error().empty() || d->fromCache();
        if (d->pack()) d->pack()->unload(true);
      },
      [&] { failed |= !curlChecksumWrite(easy, url, anchorCache, s.pack->size()); });
  curl_easy_cleanup(easy);
  if (failed) state.SkipWithError("a download failed");
}

/// Keeps each benchmark's mean real time per iteration for the closing ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The median of the repetitions: other work on the machine shows up as outliers.
    for (const Run& r : runs)
      if (!r.error_occurred && (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")) {
        times[r.run_name.function_name] = r.GetAdjustedRealTime();
        for (const auto& [name, c] : r.counters) counters[r.run_name.function_name][name] = c.value;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::map<std::string, std::map<std::string, double>> counters;
};

}  // namespace
}  // namespace swkit

int main(int argc, char** argv) {
  using namespace swkit;
  for (auto* b : {benchmark::RegisterBenchmark("RegistryHit", RegistryHit),
                  benchmark::RegisterBenchmark("InstantiateTreeDirectly", InstantiateTreeDirectly),
                  benchmark::RegisterBenchmark("CacheFolderHit1MiB", CacheFolderHit),
                  benchmark::RegisterBenchmark("ReadAndChecksum1MiB", ReadAndChecksumSameFile)})
    b->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("DownloadPaired20MiB", DownloadPaired20MiB)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(10)
      ->Repetitions(5)
      ->UseRealTime()
      ->ReportAggregatesOnly(true);
  for (auto* b : {benchmark::RegisterBenchmark("DownloadPack20MiB", DownloadPack20MiB),
                  benchmark::RegisterBenchmark("HttpGet20MiB", HttpGet20MiB),
                  benchmark::RegisterBenchmark("CurlAlone20MiB", CurlAlone20MiB),
                  benchmark::RegisterBenchmark("CurlChecksumWrite20MiB", CurlChecksumWrite20MiB)})
    b->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* what, const char* anchor, const char* goal) {
    auto a = reporter.times.find(what), b = reporter.times.find(anchor);
    if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
      std::printf("ratio %s / %s = %.2fx (goal %s)\n", what, anchor, a->second / b->second, goal);
  };
  ratio("RegistryHit", "InstantiateTreeDirectly", "-");
  ratio("CacheFolderHit1MiB", "ReadAndChecksum1MiB", "-");
  if (auto it = reporter.counters.find("DownloadPaired20MiB"); it != reporter.counters.end())
    std::printf(
        "ratio DownloadPaired20MiB (the pack download / tuned libcurl, SHA-256 and the cache write) = "
        "%.2fx wall clock (goal <= 1.2), %.2fx CPU\n",
        it->second["wallRatio"], it->second["ratio"]);
  ratio("DownloadPack20MiB", "CurlChecksumWrite20MiB", "-, read from the paired row");
  ratio("HttpGet20MiB", "CurlAlone20MiB", "-");
  benchmark::Shutdown();
  return 0;
}
