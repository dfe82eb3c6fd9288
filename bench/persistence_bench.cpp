// The persistence hot paths beside their anchors, in one run:
//   number form         formatNumber            vs std::to_chars(general, 7) + upper-casing the exponent
//   float content       parseFloat              vs std::from_chars
//   composites          ParseValueFromString    vs a static std::regex reading of the same texts
//   save 100,000        saveDictionary          vs a minimal writer: the same entries formatted into one
//                                               buffer, written, fsync, rename, folder flush
//   load 100,000        loadDictionary          vs a minimal reader: the file read and split into
//                                               owned strings (no checks of text or keys)
//   (both pairs also beside the plain byte write and read, for the breakdown; five runs each,
//   with min, median and max)
//   web round trip      upload + download of 1,000 entries through the engine vs libcurl alone
//   frames              longest frame while 20 downloads are in flight vs an idle frame
// The web benchmarks start the kb2-server program of the same build folder on a free loopback
// port and stop it at the end; without it they are skipped. Ratios are printed after the runs.
// On a busy machine run with --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
// (medians are used); SWKIT_BENCH_DIR=/dev/shm shows the save without the disk's fsync cost.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "actions/persistence/statewright_utils.hpp"
#include "catalog/builtin_catalog.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/http.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "platform/save/block_reader.hpp"
#include "platform/save/block_writer.hpp"
#include "platform/save/save_file.hpp"
#include "platform/save/web_transfer.hpp"
#include "platform/store/hash_table_store.hpp"
#include "tests/support/temp_dir.hpp"

extern char** environ;

namespace {

using namespace swkit;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- shared data --------------------------------------------------------------------------------

std::vector<float> randomFloats(size_t n) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> everyday(-1000.0f, 1000.0f);
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    float v = (i & 3) == 0 ? std::bit_cast<float>(static_cast<std::uint32_t>(rng())) : everyday(rng);
    out[i] = std::isfinite(v) ? v : 1.5f;
  }
  return out;
}

const std::vector<float>& floats() {
  static const std::vector<float> f = randomFloats(4096);
  return f;
}

std::vector<std::string> floatTexts() {
  std::vector<std::string> out;
  for (float f : floats()) {
    std::string s;
    valuetext::appendNumber(s, f);
    out.push_back(s);
  }
  return out;
}

std::vector<std::string> compositeTexts() {
  std::vector<std::string> out;
  const auto& f = floats();
  for (size_t i = 0; i + 3 < f.size(); i += 3) {
    std::string s = "vector3(";
    valuetext::appendNumber(s, f[i]);
    s += ',';
    valuetext::appendNumber(s, f[i + 1]);
    s += ',';
    valuetext::appendNumber(s, f[i + 2]);
    s += ')';
    out.push_back(s);
  }
  return out;
}

// SWKIT_BENCH_DIR picks the file system (for example /dev/shm, where fsync costs nothing).
struct Folder : test::TempDir {
  Folder()
      : TempDir(std::getenv("SWKIT_BENCH_DIR") ? fs::path(std::getenv("SWKIT_BENCH_DIR"))
                                               : fs::temp_directory_path()) {}
};

Folder& folder() {
  static Folder f;
  return f;
}

// A hashtable of 100,000 entries of mixed kinds, as a store holds it.
OrderedHashtable bigTable(size_t n) {
  OrderedHashtable t;
  t.reserve(n);
  std::mt19937 rng(3);
  for (size_t i = 0; i < n; ++i) {
    std::string key = "entry-" + std::to_string(i);
    switch (i % 4) {
      case 0:
        t.set(key, static_cast<int>(rng() % 100000));
        break;
      case 1:
        t.set(key, static_cast<float>(rng() % 10000) / 7.0f);
        break;
      case 2:
        t.set(key, std::string("name of item ") + std::to_string(i));
        break;
      default:
        t.set(key, Vector3(static_cast<float>(i), 0.5f, -2.25f));
        break;
    }
  }
  return t;
}

struct BigData {
  Engine engine;
  OrderedHashtable table = bigTable(100'000);
  save::TextDictionary dict;
  save::Bytes block;
  std::string tag = "Player/Inventory/hashTable/items";
  BigData() {
    PersistenceLog log(engine);
    for (const auto& [k, v] : table.entries())
      dict.emplace_back(std::get<std::string>(k), StatewrightUtils::ParseValueToString(v, log));
    block = save::encodeDictionaryBlock(tag, dict);
  }
};

BigData& big() {
  static BigData b;
  return b;
}

// ---- number form ------------------------------------------------------------------------------

void BM_FormatFloat(benchmark::State& st) {
  const auto& f = floats();
  char buf[valuetext::kNumberBuffer];
  size_t i = 0;
  for (auto _ : st) {
    char* end = valuetext::formatNumber(f[i++ & 4095], buf);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FormatFloat)->MinWarmUpTime(0.3);

void BM_AnchorToCharsUpper(benchmark::State& st) {
  const auto& f = floats();
  char buf[valuetext::kNumberBuffer];
  size_t i = 0;
  for (auto _ : st) {
    char* end = std::to_chars(buf, buf + sizeof buf, f[i++ & 4095], std::chars_format::general, 7).ptr;
    for (char* p = buf; p != end; ++p)
      if (*p == 'e') *p = 'E';
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AnchorToCharsUpper)->MinWarmUpTime(0.3);

void BM_ParseFloat(benchmark::State& st) {
  const auto texts = floatTexts();
  size_t i = 0;
  for (auto _ : st) benchmark::DoNotOptimize(valuetext::parseFloat(texts[i++ & 4095]));
}
BENCHMARK(BM_ParseFloat)->MinWarmUpTime(0.3);

void BM_AnchorFromChars(benchmark::State& st) {
  const auto texts = floatTexts();
  size_t i = 0;
  for (auto _ : st) {
    // The same answer the reader must give: the value, and whether the whole text was a number.
    const std::string& t = texts[i++ & 4095];
    float v = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    benchmark::DoNotOptimize(v);
    benchmark::DoNotOptimize(ec == std::errc() && ptr == t.data() + t.size());
  }
}
BENCHMARK(BM_AnchorFromChars)->MinWarmUpTime(0.3);

void BM_ReadComposite(benchmark::State& st) {
  const auto texts = compositeTexts();
  Engine engine;
  PersistenceLog log(engine);
  size_t i = 0;
  for (auto _ : st)
    benchmark::DoNotOptimize(StatewrightUtils::ParseValueFromString(texts[i++ % texts.size()], log));
}
BENCHMARK(BM_ReadComposite)->MinWarmUpTime(0.3);

void BM_AnchorStdRegex(benchmark::State& st) {
  const auto texts = compositeTexts();
  static const std::regex pattern(
      R"(\s*vector3\(([-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?),([-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?),)"
      R"(([-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?)\))");
  size_t i = 0;
  for (auto _ : st) {
    const std::string& t = texts[i++ % texts.size()];
    std::smatch m;
    Vector3 v(0);
    if (std::regex_search(t, m, pattern, std::regex_constants::match_continuous)) {
      v.x = valuetext::parseFloat(m[1].str());
      v.y = valuetext::parseFloat(m[3].str());
      v.z = valuetext::parseFloat(m[5].str());
    }
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_AnchorStdRegex)->MinWarmUpTime(0.3);

// ---- save and load of 100,000 entries ----------------------------------------------------------

// The save and load pairs run five times each (interleaved with --benchmark_enable_random_interleaving)
// and report their minimum, median and maximum.
void fiveRuns(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);
  b->ComputeStatistics("min",
                       [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
  b->ComputeStatistics("max",
                       [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

fs::path bigFile() { return folder() / "big.kb2"; }

void BM_SaveDictionary100k(benchmark::State& st) {
  BigData& b = big();
  save::saveDictionary(bigFile(), b.tag, b.dict);  // the file exists: the save replaces the block
  for (auto _ : st) save::saveDictionary(bigFile(), b.tag, b.dict);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * b.block.size()));
}
BENCHMARK(BM_SaveDictionary100k)->Apply(fiveRuns);

// The whole save action's work: every value to text, then the save.
void BM_SaveHashtable100k(benchmark::State& st) {
  BigData& b = big();
  PersistenceLog log(b.engine);
  for (auto _ : st) {
    save::TextDictionary d;
    d.reserve(b.table.size());
    for (const auto& [k, v] : b.table.entries())
      d.emplace_back(std::get<std::string>(k), StatewrightUtils::ParseValueToString(v, log));
    save::saveDictionary(bigFile(), b.tag, d);
  }
}
BENCHMARK(BM_SaveHashtable100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bytes of the block written plainly: a new file, fsync, rename (and, with `syncFolder`, the
// folder flush that makes the rename itself durable, as the save does).
void anchorWrite(benchmark::State& st, bool syncFolder) {
  BigData& b = big();
  const fs::path target = folder() / "anchor.kb2";
  const std::string temp = (folder() / ".anchor.tmp").string();
  for (auto _ : st) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t done = 0;
    while (done < b.block.size()) {
      ssize_t n = ::write(fd, b.block.data() + done, b.block.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
    if (syncFolder) {
      int dir = ::open(folder().path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::fsync(dir);
      ::close(dir);
    }
  }
}

void BM_AnchorWriteFsyncRename(benchmark::State& st) { anchorWrite(st, false); }
BENCHMARK(BM_AnchorWriteFsyncRename)->Apply(fiveRuns);

// The save's parts: checking the existing file, and writing the new block with its checks.
void BM_PartScanExisting100k(benchmark::State& st) {
  BigData& b = big();
  for (auto _ : st) benchmark::DoNotOptimize(save::scanBlocks(b.block));
}
BENCHMARK(BM_PartScanExisting100k)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PartEncodeBlock100k(benchmark::State& st) {
  BigData& b = big();
  for (auto _ : st) benchmark::DoNotOptimize(save::encodeDictionaryBlock(b.tag, b.dict));
}
BENCHMARK(BM_PartEncodeBlock100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor plus the folder flush.
void BM_AnchorWriteFsyncRenameFolderSync(benchmark::State& st) { anchorWrite(st, true); }
BENCHMARK(BM_AnchorWriteFsyncRenameFolderSync)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadDictionary100k(benchmark::State& st) {
  BigData& b = big();
  save::saveDictionary(bigFile(), b.tag, b.dict);
  for (auto _ : st) benchmark::DoNotOptimize(save::loadDictionary(bigFile(), b.tag));
}
BENCHMARK(BM_LoadDictionary100k)->Apply(fiveRuns);

// The whole load action's work: the dictionary, then every text back to a value.
void BM_LoadHashtable100k(benchmark::State& st) {
  BigData& b = big();
  save::saveDictionary(bigFile(), b.tag, b.dict);
  PersistenceLog log(b.engine);
  OrderedHashtable table;
  for (auto _ : st) {
    save::TextDictionary d = save::loadDictionary(bigFile(), b.tag);
    table.clear();
    table.reserve(d.size());
    for (const auto& [k, text] : d) table.set(k, StatewrightUtils::ParseValueFromString(text, log));
  }
}
BENCHMARK(BM_LoadHashtable100k)->Unit(benchmark::kMillisecond)->UseRealTime();

// The minimal writer: formats the entries into one buffer in the block layout (tag, length,
// header, varint-prefixed texts, terminator), no checks, then the same durable write as the
// save: a temporary file, fsync, rename, folder flush.
void putText(std::vector<std::uint8_t>& out, std::string_view text) {
  auto length = static_cast<std::uint32_t>(text.size());
  while (length >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(length | 0x80));
    length >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(length));
  out.insert(out.end(), text.begin(), text.end());
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void BM_AnchorFormatAndWrite(benchmark::State& st) {
  BigData& b = big();
  const fs::path target = folder() / "anchor-format.kb2";
  const std::string temp = (folder() / ".anchor-format.tmp").string();
  for (auto _ : st) {
    std::vector<std::uint8_t> out;
    out.push_back(0x7E);
    putText(out, b.tag);
    const size_t lengthAt = out.size();
    putU32(out, 0);
    for (std::uint8_t byte : {0x52, 0xFF}) out.push_back(byte);
    putU32(out, 0xFDE9F1EE);
    putU32(out, 0xFDE9F1EE);
    out.push_back(0);
    out.push_back(0);
    putU32(out, static_cast<std::uint32_t>(b.dict.size()));
    for (const auto& [k, v] : b.dict) {
      putText(out, k);
      putText(out, v);
    }
    out.push_back(0x7B);
    const auto length = static_cast<std::uint32_t>(out.size() - lengthAt - 4);
    for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<std::uint8_t>(length >> (8 * i));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::write(fd, out.data() + done, out.size() - done);
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temp.c_str(), target.c_str());
    int dir = ::open(folder().path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::fsync(dir);
    ::close(dir);
    if (out != b.block) st.SkipWithError("the minimal writer does not write the save's bytes");
  }
}
BENCHMARK(BM_AnchorFormatAndWrite)->Apply(fiveRuns);

// The minimal reader: the file read whole, then its blocks split into owned strings, keeping the
// entries of the wanted tag. Bounds are checked (a reader that runs off the end is no reader);
// texts are not checked for UTF-8 and keys not for repeats.
save::TextDictionary minimalRead(const fs::path& file, std::string_view tag) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  ::fstat(fd, &info);
  std::vector<std::uint8_t> bytes(static_cast<size_t>(info.st_size));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* end = p + done;
  auto need = [&](size_t n) {
    if (static_cast<size_t>(end - p) < n) throw std::runtime_error("truncated");
  };
  auto u32 = [&] {
    need(4);
    std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                      std::uint32_t{p[3]} << 24;
    p += 4;
    return v;
  };
  auto text = [&] {
    std::uint32_t length = 0;
    for (int shift = 0;; shift += 7) {
      need(1);
      std::uint8_t byte = *p++;
      length |= std::uint32_t{byte & 0x7Fu} << shift;
      if (!(byte & 0x80) || shift >= 28) break;
    }
    need(length);
    std::string_view t(reinterpret_cast<const char*>(p), length);
    p += length;
    return t;
  };
  save::TextDictionary out;
  while (p < end) {
    ++p;  // tag marker
    std::string_view blockTag = text();
    std::uint32_t length = u32();
    need(length);
    const std::uint8_t* blockEnd = p + length;
    if (blockTag != tag) {
      p = blockEnd;
      continue;
    }
    p += 2 + 4 + 4 + 2;  // kind, type marker, two type codes, reserved
    std::uint32_t count = u32();
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string_view k = text();
      std::string_view v = text();
      out.emplace_back(k, v);
    }
    p = blockEnd;
  }
  return out;
}

void BM_AnchorReadAndSplit(benchmark::State& st) {
  BigData& b = big();
  save::saveDictionary(bigFile(), b.tag, b.dict);
  for (auto _ : st) {
    save::TextDictionary d = minimalRead(bigFile(), b.tag);
    if (d.size() != b.dict.size()) st.SkipWithError("the minimal reader lost entries");
    benchmark::DoNotOptimize(d.data());
  }
}
BENCHMARK(BM_AnchorReadAndSplit)->Apply(fiveRuns);

void BM_AnchorReadBytes(benchmark::State& st) {
  BigData& b = big();
  save::saveDictionary(bigFile(), b.tag, b.dict);
  std::vector<std::uint8_t> bytes;
  for (auto _ : st) {
    int fd = ::open(bigFile().c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    ::fstat(fd, &info);
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_AnchorReadBytes)->Apply(fiveRuns);

// ---- web ----------------------------------------------------------------------------------------

constexpr const char* kBenchPassword = "bench-password";

// kb2-server of this build folder, started on a free loopback port for the web benchmarks.
class ServerProcess {
public:
  ServerProcess() {
    fs::path exe =
        fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools/kb2_server/kb2-server";
    if (!fs::exists(exe)) return;
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string db = (folder() / "kb2.sqlite").string();
    std::vector<std::string> args = {exe.string(), "--port",       "0",         "--db", db, "--user", "KB2",
                                     "--password", kBenchPassword, "--threads", "24"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string line;
    char c;
    while (pid_ && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    auto colon = line.rfind(':');
    if (line.starts_with("listening on ") && colon != std::string::npos)
      port_ = std::stoi(line.substr(colon + 1));
  }
  ~ServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/KB2.php"; }

private:
  pid_t pid_ = 0;
  int port_ = 0;
};

ServerProcess& server() {
  static ServerProcess s;
  return s;
}

save::TextDictionary thousandEntries() {
  save::TextDictionary d;
  for (int i = 0; i < 1000; ++i)
    d.emplace_back("key-" + std::to_string(i), "vector3(" + std::to_string(i) + ",0.5,-2)");
  return d;
}

save::WebIdentifier benchIdentifier() {
  return save::WebIdentifier{server().url(), std::string("bench-1000"), "bench.kb2", kBenchPassword, "KB2"};
}

void BM_WebRoundTrip1000(benchmark::State& st) {
  if (!server().port()) {
    st.SkipWithError("kb2-server not found next to the benchmark");
    return;
  }
  Engine engine(&builtinCatalog());
  SceneObject* o = engine.createObject("Owner");
  auto* owner = o->addComponent<HashTableStore>();
  const save::TextDictionary d = thousandEntries();
  const std::string id = save::makeWebIdentifier(benchIdentifier());
  auto wait = [&](save::WebTransfer& t) {
    while (!t.isDone()) engine.step(1.0f / 60);
    if (t.isError()) std::fprintf(stderr, "web transfer failed: %s\n", t.errorMessage().c_str());
  };
  for (auto _ : st) {
    auto up = save::WebTransfer::create(id);
    up->startUpload(*owner, d);
    wait(*up);
    auto down = save::WebTransfer::create(id);
    down->startDownload(*owner);
    wait(*down);
    benchmark::DoNotOptimize(down->loadDictionary("bench-1000"));
  }
}
BENCHMARK(BM_WebRoundTrip1000)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t collect(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

std::string curlPost(CURL* curl, const save::WebRequest& r) {
  curl_mime* mime = curl_mime_init(curl);
  for (const save::FormField& f : r.fields) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, f.name.c_str());
    curl_mime_data(part, f.value.data(), f.value.size());
    if (f.binary) {
      curl_mime_filename(part, f.name.c_str());
      curl_mime_type(part, "application/octet-stream");
    }
  }
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(curl);
  curl_mime_free(mime);
  return body;
}

void BM_AnchorCurlRoundTrip1000(benchmark::State& st) {
  if (!server().port()) {
    st.SkipWithError("kb2-server not found next to the benchmark");
    return;
  }
  const save::TextDictionary d = thousandEntries();
  const save::WebIdentifier id = benchIdentifier();
  CURL* curl = curl_easy_init();
  for (auto _ : st) {
    // A fresh connection per request, as the engine's transfers make.
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curlPost(curl, save::buildUploadRequest(id, d));
    std::string body = curlPost(curl, save::buildDownloadRequest(id));
    benchmark::DoNotOptimize(save::readDictionary(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
        "bench-1000"));
  }
  curl_easy_cleanup(curl);
}
BENCHMARK(BM_AnchorCurlRoundTrip1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// 20 machines, each downloading the same 1,000-entry table through HashTableStashDownload.
struct TwentyMachines {
  Engine engine{&builtinCatalog()};
  std::vector<StateMachine*> machines;
  TwentyMachines() {
    engine.settings["SWKIT_WEB_PASSWORD"] = kBenchPassword;
    Json objects = Json::array();
    for (int i = 0; i < 20; ++i) {
      Json action{{"type", "HashTableStashDownload"}, {"uniqueTag", "bench-1000"}, {"saveFile", "bench.kb2"},
                  {"urlToPHPFile", server().url()},   {"isDownloaded", "DONE"},    {"isError", "DONE"}};
      objects.push_back(
          Json{{"name", "M" + std::to_string(i)},
               {"components",
                Json::array({Json{{"type", "HashTableStore"}},
                             Json{{"type", "StateMachine"},
                                  {"name", "M"},
                                  {"start", "Idle"},
                                  {"states", Json::array({Json{{"name", "Idle"}},
                                                          Json{{"name", "Down"},
                                                               {"actions", Json::array({action})},
                                                               {"transitions", {{"DONE", "Idle"}}}}})}}})}});
    }
    loadScene(engine, builtinCatalog(), Json{{"objects", objects}}, "bench.json");
    engine.step(1.0f / 60);
    for (SceneObject* o : engine.roots()) machines.push_back(Runtime::findMachine(o, "M"));
  }
  size_t busyCount() const {
    size_t n = 0;
    for (StateMachine* m : machines) n += m->activeStateName() == "Down";
    return n;
  }
};

// Context switches of this thread so far: voluntary (it waited on something) and involuntary
// (the system gave its core to another process, which a busy machine does often).
std::pair<long, long> contextSwitches() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  return {u.ru_nvcsw, u.ru_nivcsw};
}

void BM_LongestFrameDuring20Downloads(benchmark::State& st) {
  if (!server().port()) {
    st.SkipWithError("kb2-server not found next to the benchmark");
    return;
  }
  TwentyMachines t;
  // Frames in which no download ended only wait on the network; the others also read and fill
  // the 1,000-entry tables that came in. Frames in which the thread lost its core to another
  // process measure the machine's load, not the frame, and are counted apart.
  double longestWaiting = 0, longestFilling = 0, total = 0;
  int64_t frames = 0, preempted = 0, waits = 0, longestWaitingAt = 0;
  for (auto _ : st) {
    for (StateMachine* m : t.machines) m->setState(m->findState("Down"));
    size_t before = t.busyCount();
    int64_t frameInIteration = 0;
    do {
      ++frameInIteration;
      const auto [vol0, invol0] = contextSwitches();
      auto t0 = Clock::now();
      t.engine.step(1.0f / 60);
      double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      const auto [vol1, invol1] = contextSwitches();
      const size_t after = t.busyCount();
      waits += vol1 - vol0;
      if (invol1 != invol0) {
        ++preempted;
      } else if (after == before) {
        if (us > longestWaiting) longestWaitingAt = frameInIteration;
        longestWaiting = std::max(longestWaiting, us);
      } else {
        longestFilling = std::max(longestFilling, us);
      }
      before = after;
      total += us;
      ++frames;
    } while (before > 0);
  }
  st.counters["longestWaitingFrameUs"] = longestWaiting;
  st.counters["longestFillingFrameUs"] = longestFilling;
  st.counters["meanFrameUs"] = frames ? total / static_cast<double>(frames) : 0;
  st.counters["framesPreempted"] = static_cast<double>(preempted);
  st.counters["framesTotal"] = static_cast<double>(frames);
  st.counters["longestWaitingFrameIndex"] = static_cast<double>(longestWaitingAt);
  st.counters["voluntaryWaits"] = static_cast<double>(waits);
}
BENCHMARK(BM_LongestFrameDuring20Downloads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_IdleFrame(benchmark::State& st) {
  if (!server().port()) {
    st.SkipWithError("kb2-server not found next to the benchmark");
    return;
  }
  TwentyMachines t;
  for (auto _ : st) t.engine.step(1.0f / 60);
}
BENCHMARK(BM_IdleFrame)->MinWarmUpTime(0.3);

// ---- ratios -------------------------------------------------------------------------------------

class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> realTime;
  std::map<std::string, std::map<std::string, double>> counters;
  std::map<std::string, std::map<std::string, double>> spread;  // min and max over the runs
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && (run.aggregate_name == "min" || run.aggregate_name == "max")) {
        spread[run.run_name.function_name][run.aggregate_name] =
            run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
      } else if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        // "BM_X/real_time", "BM_X/iterations:20/real_time": the plain name is enough here.
        const std::string name = run.run_name.function_name;
        realTime[name] = run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
        for (const auto& [counter, c] : run.counters) counters[name][counter] = c.value;
      }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& t = reporter.realTime;
  std::fflush(stdout);
  std::printf("\n");
  auto& sp = reporter.spread;
  auto ratio = [&](const char* what, const char* anchor, const char* goal) {
    if (!(t.count(what) && t.count(anchor) && t[anchor] > 0)) return;
    std::printf("ratio %-32s / %-28s = %6.2f   (goal %s)", what, anchor, t[what] / t[anchor], goal);
    if (sp.count(what) && sp.count(anchor))
      std::printf("   ms min/median/max %.1f/%.1f/%.1f vs %.1f/%.1f/%.1f", sp[what]["min"] / 1e6,
                  t[what] / 1e6, sp[what]["max"] / 1e6, sp[anchor]["min"] / 1e6, t[anchor] / 1e6,
                  sp[anchor]["max"] / 1e6);
    std::printf("\n");
  };
  ratio("BM_FormatFloat", "BM_AnchorToCharsUpper", "<= 1.1");
  ratio("BM_ParseFloat", "BM_AnchorFromChars", "<= 1.2");
  ratio("BM_ReadComposite", "BM_AnchorStdRegex", "<= 0.1, i.e. at least 10x faster");
  ratio("BM_SaveDictionary100k", "BM_AnchorFormatAndWrite", "<= 1.5");
  ratio("BM_SaveDictionary100k", "BM_AnchorWriteFsyncRenameFolderSync", "-");
  ratio("BM_SaveHashtable100k", "BM_AnchorFormatAndWrite", "-");
  ratio("BM_LoadDictionary100k", "BM_AnchorReadAndSplit", "<= 2");
  ratio("BM_LoadDictionary100k", "BM_AnchorReadBytes", "-");
  ratio("BM_LoadHashtable100k", "BM_AnchorReadAndSplit", "-");
  ratio("BM_WebRoundTrip1000", "BM_AnchorCurlRoundTrip1000", "<= 1.2");
  auto& c = reporter.counters;
  if (c.count("BM_LongestFrameDuring20Downloads") && t.count("BM_IdleFrame") && t["BM_IdleFrame"] > 0) {
    double idleUs = t["BM_IdleFrame"] / 1000.0;
    auto& f = c["BM_LongestFrameDuring20Downloads"];
    std::printf(
        "frames during 20 downloads: longest waiting %.1f us, longest with tables filled %.1f us, mean %.1f "
        "us;"
        " idle frame %.2f us; longest waiting / idle = %.0f; %.0f of %.0f frames preempted (left out), %.0f"
        " voluntary waits inside frames\n",
        f["longestWaitingFrameUs"], f["longestFillingFrameUs"], f["meanFrameUs"], idleUs,
        f["longestWaitingFrameUs"] / idleUs, f["framesPreempted"], f["framesTotal"], f["voluntaryWaits"]);
  }
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
