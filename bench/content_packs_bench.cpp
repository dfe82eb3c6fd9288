// Content packs: a request the manager's registry serves, a pack served from the cache folder, and
// a 20 MiB pack downloaded from loopback, each beside its anchor: instantiating the same object tree
// directly, reading the same file, fetching the same URL with libcurl alone (also the engine's HTTP
// layer alone, which shows what the pack's checksum and the cache copy add). Ratios of the medians
// are printed at the end (goal for the download: within 1.2x of libcurl alone).

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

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

void stepUntilDone(Engine& e, PackDownload& d) {
  while (!d.done()) e.step(1.0f / 60.0f);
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

void ReadSameFile(benchmark::State& state) {
  Folder dir;
  std::filesystem::path p = dir / "big.swpack";
  writeBytes(p, packOfSize(kCachedPackBytes));
  for (auto _ : state) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    std::string bytes(std::filesystem::file_size(p), '\0');
    size_t n = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(bytes.data());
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
    while (!t->done()) e.step(1.0f / 60.0f);
    if (t->error() || t->body().size() != s.pack->size()) state.SkipWithError("transfer failed");
    benchmark::DoNotOptimize(t->body().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.pack->size()));
}

size_t appendBody(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

void CurlAlone20MiB(benchmark::State& state) {
  BigServer& s = bigServer();
  const std::string url = s.server.url("/big.swpack");
  CURL* easy = curl_easy_init();
  for (auto _ : state) {
    std::string body;
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    if (curl_easy_perform(easy) != CURLE_OK || body.size() != s.pack->size())
      state.SkipWithError("curl failed");
    benchmark::DoNotOptimize(body.data());
  }
  curl_easy_cleanup(easy);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.pack->size()));
}

/// Keeps each benchmark's mean real time per iteration for the closing ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The median of the repetitions: other work on the machine shows up as outliers.
    for (const Run& r : runs)
      if (!r.error_occurred && (r.run_type == Run::RT_Iteration || r.aggregate_name == "median"))
        times[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace
}  // namespace swkit

int main(int argc, char** argv) {
  using namespace swkit;
  for (auto* b : {benchmark::RegisterBenchmark("RegistryHit", RegistryHit),
                  benchmark::RegisterBenchmark("InstantiateTreeDirectly", InstantiateTreeDirectly),
                  benchmark::RegisterBenchmark("CacheFolderHit1MiB", CacheFolderHit),
                  benchmark::RegisterBenchmark("ReadSameFile1MiB", ReadSameFile)})
    b->Repetitions(5)->ReportAggregatesOnly(true);
  for (auto* b : {benchmark::RegisterBenchmark("DownloadPack20MiB", DownloadPack20MiB),
                  benchmark::RegisterBenchmark("HttpGet20MiB", HttpGet20MiB),
                  benchmark::RegisterBenchmark("CurlAlone20MiB", CurlAlone20MiB)})
    b->Unit(benchmark::kMillisecond)->MinTime(1)->Repetitions(5)->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* what, const char* anchor) {
    auto a = reporter.times.find(what), b = reporter.times.find(anchor);
    if (a != reporter.times.end() && b != reporter.times.end() && b->second > 0)
      std::printf("ratio %s / %s = %.2fx\n", what, anchor, a->second / b->second);
  };
  ratio("RegistryHit", "InstantiateTreeDirectly");
  ratio("CacheFolderHit1MiB", "ReadSameFile1MiB");
  ratio("DownloadPack20MiB", "CurlAlone20MiB");
  ratio("HttpGet20MiB", "CurlAlone20MiB");
  benchmark::Shutdown();
  return 0;
}
