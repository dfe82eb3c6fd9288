// The persistence hot paths beside their anchors, in one run:
//   number form         formatNumber            vs std::to_chars(general, 7) + upper-casing the exponent
//   float content       parseFloat              vs std::from_chars, with its check that the whole text was
//   read composites          ParseValueFromString    vs a static std::regex reading of the same texts save
//   100,000        saveDictionary          vs a minimal save: the existing file read and walked (texts
//                                               checked as UTF-8, keys for repeats, as the save's scan does),
//                                               the entries checked the same way and formatted into one
//                                               buffer, then a temporary file, fsync, rename, folder flush
//   load 100,000        loadDictionary          vs a minimal load: the file read, walked with the same
//   checks,
//                                               the entries split into owned strings
//   (both pairs also beside the plain byte write and read, for the breakdown; five runs each,
//   with min, median and max; the save also in paired blocks, BM_SavePaired, whose CPU-time
//   ratio is the save's own work and whose wall-clock ratio adds the disk's)
//   web round trip      upload + download of 1,000 entries through the engine vs libcurl alone; the
//                       engine waits for its sockets between frames as libcurl's calls do (paired:
//                       BM_WebPaired, CPU and wall-clock ratios)
//   frames              longest frame while 20 downloads are in flight vs an idle frame
// The micro pairs compare CPU time, the save and load pairs wall-clock time (both sides wait for
// the disk alike) and, for the save, CPU time apart.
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
#include "bench/median_reporter.hpp"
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

// Times number formatting, text parsing, saving, loading and web transfers of game data, each next
// to a plain reference for the same job. The inputs come from fixed seeds and are built on first
// use in function-local statics, so the benchmarks of one run share a single folder, table and
// server process. Each load benchmark first writes the file it reads, so a filtered or shuffled
// run still works. Results reach main through RatioReporter, which keeps them by benchmark name
// for the ratio lines; those names must match the strings in main.
extern char** environ;

namespace {

using namespace swkit;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---- shared data --------------------------------------------------------------------------------

std::vector<float> randomFloats(size_t n) {
  // The fixed seed gives the same values in each run, so timings of two runs compare the same
  // work.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> everyday(-1000.0f, 1000.0f);
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    // Each fourth value takes its bits straight from the generator, so very large and very small
    // magnitudes and long exponents occur too; the other three lie between -1000 and 1000. A
    // random bit pattern can be an infinity or a NaN, which the next line replaces with 1.5, so
    // callers get finite numbers only.
    float v = (i & 3) == 0 ? std::bit_cast<float>(static_cast<std::uint32_t>(rng())) : everyday(rng);
    out[i] = std::isfinite(v) ? v : 1.5f;
  }
  return out;
}

const std::vector<float>& floats() {
  // The count is a power of two because the loops below wrap their index with `& 4095`: after 4095
  // comes 4096 & 4095 = 0. A different count needs a different mask in each of them.
  static const std::vector<float> f = randomFloats(4096);
  return f;
}

// One text for each entry of floats(), in the same order, written by the store's own number
// writer. Both parse benchmarks read these texts, so they differ only in the parser.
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
  // Takes three floats at a time. The last start is 4092 (4092 + 3 < 4096), which makes 1,365
  // texts. That is no power of two, so the users of this list wrap with `% texts.size()` and not
  // with a mask.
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

// Built on first use and kept until the program exits. The ServerProcess constructor calls this
// before it finishes, so the folder is destroyed after the server process has been stopped, and
// the database file keeps its place while the server runs.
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

// The same 100,000 entries in three forms: typed values (`table`), key and text pairs (`dict`) and
// the encoded block (`block`). The constructor derives each form from the one before, so they
// agree in content and order. The benchmarks only read them, and BM_AnchorFormatAndWrite compares
// its output with `block` byte for byte.
struct BigData {
  Engine engine;
  OrderedHashtable table = bigTable(100'000);
  save::TextDictionary dict;
  save::Bytes block;
  std::string tag = "Player/Inventory/hashTable/items";
  BigData() {
    PersistenceLog log(engine);
    // Walks the table in its own entry order. Keys must be strings, since std::get throws for
    // another alternative; bigTable makes only string keys.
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
    // Without these two lines the compiler could see that nobody reads `buf` and drop the
    // formatting. The first keeps the end pointer alive, the second makes the bytes in the buffer
    // count as read.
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
    // Seven significant digits in general form, so 1e20f comes out as "1e+20" and the loop below
    // turns it into "1E+20". The input holds no infinities or NaNs, so an 'e' can only be the
    // exponent mark.
    char* end = std::to_chars(buf, buf + sizeof buf, f[i++ & 4095], std::chars_format::general, 7).ptr;
    for (char* p = buf; p != end; ++p)
      if (*p == 'e') *p = 'E';
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AnchorToCharsUpper)->MinWarmUpTime(0.3);

void BM_ParseFloat(benchmark::State& st) {
  // The texts are made before the loop, so only the parsing is timed. The anchor below does the
  // same with equal texts.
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
  // Static, so compiling the pattern is paid once and stays out of the loop. Each number uses two
  // groups, the whole number and its optional exponent, which is why the code below reads groups
  // 1, 3 and 5 and passes over 2, 4 and 6.
  static const std::regex pattern(
      R"(\s*vector3\(([-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?),([-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?),)"
      R"(([-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?)\))");
  size_t i = 0;
  for (auto _ : st) {
    const std::string& t = texts[i++ % texts.size()];
    std::smatch m;
    Vector3 v(0);
    // match_continuous ties the match to the start of the text, so the search does not try later
    // positions. When nothing matches, `v` stays as initialised.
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

// One file shared by the save and load benchmarks. They all write under the same tag, and a save
// replaces the block of that tag, so the file does not grow from one benchmark to the next.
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
    // Built anew in each iteration, so turning all values into text is part of the time.
    // BM_SaveDictionary100k starts from ready texts; the difference between the two is the cost of
    // the conversion.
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
  // The temporary file lies in the same folder as the target, because rename only works within one
  // file system and there replaces the old file in one step.
  const fs::path target = folder() / "anchor.kb2";
  const std::string temp = (folder() / ".anchor.tmp").string();
  for (auto _ : st) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from `done` until the whole block
    // is out. A failure ends the program, since a shortened write would give a timing that means
    // nothing; a failed open ends here too, because writing to descriptor -1 returns -1.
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
  // Works on the block in memory, so neither opening nor reading a file is in this number.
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

// ---- the minimal writer and reader ------------------------------------------------------------
// Plain code for what the save and the load must do, no more: texts checked as UTF-8 and keys
// for repeats (both do), bounds checked, no error texts, no corrupt-copy handling.

// Whether `t` is well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF); eight
// ASCII bytes at a time.
bool plainUtf8(std::string_view t) {
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  const unsigned char* end = p + t.size();
  while (p < end) {
    if (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        p += 8;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
    if (n < 0 || c > 0xF4 || end - p <= n) return false;
    const unsigned char c1 = p[1];
    if ((c1 & 0xC0) != 0x80) return false;
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) ||
        (c == 0xF4 && c1 > 0x8F))
      return false;
    for (int i = 2; i <= n; ++i)
      if ((p[i] & 0xC0) != 0x80) return false;
    p += n + 1;
  }
  return true;
}

// Whether every key differs: an open table of hashes, sized for the keys.
bool plainDistinct(const std::vector<std::string_view>& keys) {
  size_t size = 16;
  while (size < keys.size() * 2) size *= 2;
  std::vector<std::uint32_t> slots(size, 0);  // key index + 1; 0 is free
  for (size_t i = 0; i < keys.size(); ++i) {
    for (size_t at = std::hash<std::string_view>{}(keys[i]) & (size - 1);; at = (at + 1) & (size - 1)) {
      if (slots[at] == 0) {
        slots[at] = static_cast<std::uint32_t>(i + 1);
        break;
      }
      if (keys[slots[at] - 1] == keys[i]) return false;
    }
  }
  return true;
}

std::vector<std::uint8_t> readAll(const fs::path& file) {
  std::vector<std::uint8_t> bytes;
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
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
  bytes.resize(done);
  return bytes;
}

// One dictionary block of a file: where it lies, its tag, its entries as views.
struct PlainBlock {
  size_t offset = 0, size = 0;
  std::string_view tag;
  std::vector<std::string_view> keys, values;
};

// Walks a file of dictionary blocks, checking bounds, texts and keys; false when it is not one.
// With `keep` null the entries are checked and dropped (the save's scan of the file it
// replaces); otherwise the entries of the block of `wanted` go to `keep`.
bool plainWalk(std::span<const std::uint8_t> bytes, std::vector<PlainBlock>& blocks,
               std::string_view wanted = {}, save::TextDictionary* keep = nullptr) {
  const std::uint8_t* const begin = bytes.data();
  const std::uint8_t* p = begin;
  const std::uint8_t* end = p + bytes.size();
  bool ok = true;
  auto need = [&](size_t n) { return ok = ok && static_cast<size_t>(end - p) >= n; };
  auto u32 = [&]() -> std::uint32_t {
    if (!need(4)) return 0;
    std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                      std::uint32_t{p[3]} << 24;
    p += 4;
    return v;
  };
  auto text = [&]() -> std::string_view {
    std::uint32_t length = 0;
    for (int shift = 0;; shift += 7) {
      if (!need(1)) return {};
      std::uint8_t byte = *p++;
      length |= std::uint32_t{byte & 0x7Fu} << shift;
      if (!(byte & 0x80)) break;
      if (shift >= 28) return ok = false, std::string_view();
    }
    if (!need(length)) return {};
    std::string_view t(reinterpret_cast<const char*>(p), length);
    p += length;
    if (!plainUtf8(t)) ok = false;
    return t;
  };
  while (ok && p < end) {
    PlainBlock block;
    block.offset = static_cast<size_t>(p - begin);
    ++p;  // tag marker
    block.tag = text();
    const std::uint32_t length = u32();
    if (!need(length)) break;
    const std::uint8_t* blockEnd = p + length;
    const std::uint8_t* outer = end;
    end = blockEnd;
    if (!need(2 + 4 + 4 + 2)) break;
    p += 2 + 4 + 4 + 2;  // kind, type marker, two type codes, reserved
    const std::uint32_t count = u32();
    const bool kept = keep && block.tag == wanted;
    block.keys.reserve(count);
    if (kept) keep->reserve(count);
    for (std::uint32_t i = 0; ok && i < count; ++i) {
      std::string_view k = text(), v = text();
      block.keys.push_back(k);
      if (kept) keep->emplace_back(k, v);
    }
    ok = ok && need(1) && *p == 0x7B && plainDistinct(block.keys);
    end = outer;
    p = blockEnd;
    block.size = static_cast<size_t>(p - begin) - block.offset;
    block.keys.clear();
    blocks.push_back(std::move(block));
  }
  return ok;
}

// The minimal writer: formats the entries into one buffer in the block layout (tag, length,
// header, varint-prefixed texts, terminator), no checks, then the same durable write as the
// save: a temporary file, fsync, rename, folder flush.
void putText(std::vector<std::uint8_t>& out, std::string_view text) {
  auto length = static_cast<std::uint32_t>(text.size());
  // Seven bits per byte, lowest first, with the top bit set while more follow. A length of 300
  // (0x12C) gives 0xAC, then 300 >> 7 = 2 gives 0x02. Lengths below 128 take one byte, and an
  // empty text is a single 0.
  while (length >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(length | 0x80));
    length >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(length));
  out.insert(out.end(), text.begin(), text.end());
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Lowest byte first, whatever the byte order of the machine: 0x11223344 is written as 44 33 22
  // 11. The u32 reader in minimalRead expects this order.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The block of `tag` in the block layout (tag, length, header, varint-prefixed texts,
// terminator), its texts and keys checked as the save checks them; false when they do not pass.
bool plainFormat(std::vector<std::uint8_t>& out, std::string_view tag, const save::TextDictionary& dict) {
  std::vector<std::string_view> keys;
  keys.reserve(dict.size());
  out.push_back(0x7E);
  putText(out, tag);
  const size_t lengthAt = out.size();
  putU32(out, 0);
  for (std::uint8_t byte : {0x52, 0xFF}) out.push_back(byte);
  putU32(out, 0xFDE9F1EE);
  putU32(out, 0xFDE9F1EE);
  out.push_back(0);
  out.push_back(0);
  putU32(out, static_cast<std::uint32_t>(dict.size()));
  for (const auto& [k, v] : dict) {
    if (!plainUtf8(k) || !plainUtf8(v)) return false;
    keys.push_back(k);
    putText(out, k);
    putText(out, v);
  }
  out.push_back(0x7B);
  const auto length = static_cast<std::uint32_t>(out.size() - lengthAt - 4);
  for (int i = 0; i < 4; ++i) out[lengthAt + i] = static_cast<std::uint8_t>(length >> (8 * i));
  return plainDistinct(keys);
}

// The durable write the save makes: a temporary file, fsync, rename, fsync of the folder.
void plainDurableWrite(const fs::path& target, std::span<const std::uint8_t> bytes) {
  const std::string temp = target.string() + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  ::rename(temp.c_str(), target.c_str());
  int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(dir);
  ::close(dir);
}

fs::path anchorFile() { return folder() / "anchor-format.kb2"; }

// The minimal save: the existing file read and walked (its blocks kept, the one of the tag
// replaced), the new block formatted and checked, the whole written durably.
bool anchorSave(const BigData& b, bool verify = false) {
  const std::vector<std::uint8_t> existing = readAll(anchorFile());
  std::vector<PlainBlock> blocks;
  const bool fileIsData = plainWalk(existing, blocks);
  std::vector<std::uint8_t> out;
  out.reserve(existing.size() + 64);
  bool replaced = false;
  for (const PlainBlock& block : fileIsData ? blocks : std::vector<PlainBlock>{}) {
    if (block.tag != b.tag) {
      out.insert(out.end(), existing.begin() + static_cast<std::ptrdiff_t>(block.offset),
                 existing.begin() + static_cast<std::ptrdiff_t>(block.offset + block.size));
    } else if (!plainFormat(out, b.tag, b.dict)) {
      return false;
    } else {
      replaced = true;
    }
  }
  if (!replaced && !plainFormat(out, b.tag, b.dict)) return false;
  plainDurableWrite(anchorFile(), out);
  return !verify || out == b.block;
}

void BM_AnchorScanFormatAndWrite(benchmark::State& st) {
  BigData& b = big();
  // The file exists: the anchor replaces the block, as the save does.
  if (!anchorSave(b) || !anchorSave(b, true))
    st.SkipWithError("the minimal writer does not write the save's bytes");
  for (auto _ : st)
    if (!anchorSave(b)) st.SkipWithError("the minimal writer found the texts unfit");
}
BENCHMARK(BM_AnchorScanFormatAndWrite)->Apply(fiveRuns);

// The save and its anchor in paired blocks: one of each, the order swapped every time; counter
// "ratio" is the save's CPU time over the anchor's (what the save itself costs), "wallRatio" the
// same on the wall clock (with the disk's flushes, which both wait for alike).
void BM_SavePaired(benchmark::State& st) {
  BigData& b = big();
  save::saveDictionary(bigFile(), b.tag, b.dict);
  anchorSave(b);
  pairedBlocks(
      st, 1, [&] { save::saveDictionary(bigFile(), b.tag, b.dict); }, [&] { anchorSave(b); });
}
BENCHMARK(BM_SavePaired)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->UseRealTime();

// The minimal load: the file read whole, walked with its texts and keys checked, and the entries
// of the wanted tag split into owned strings.
void BM_AnchorReadCheckAndSplit(benchmark::State& st) {
  BigData& b = big();
  save::saveDictionary(bigFile(), b.tag, b.dict);
  for (auto _ : st) {
    const std::vector<std::uint8_t> bytes = readAll(bigFile());
    std::vector<PlainBlock> blocks;
    save::TextDictionary d;
    if (!plainWalk(bytes, blocks, b.tag, &d) || d.size() != b.dict.size())
      st.SkipWithError("the minimal reader lost entries");
    benchmark::DoNotOptimize(d.data());
  }
}
BENCHMARK(BM_AnchorReadCheckAndSplit)->Apply(fiveRuns);

void BM_AnchorReadBytes(benchmark::State& st) {
  BigData& b = big();
  save::saveDictionary(bigFile(), b.tag, b.dict);
  // Kept outside the loop: after the first iteration resize finds the size unchanged, so later
  // iterations pay neither for memory nor for clearing it.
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

// The server starts at the first call, so a run filtered to the other benchmarks does not start
// one.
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

// Names the tag "bench-1000" and the file "bench.kb2", which the downloads in TwentyMachines ask
// for by the same strings. Both round-trip benchmarks use this one identifier.
save::WebIdentifier benchIdentifier() {
  return save::WebIdentifier{server().url(), std::string("bench-1000"), "bench.kb2", kBenchPassword, "KB2"};
}

// An upload and a download of 1,000 entries through the engine. Between frames the engine waits
// for its transfers' sockets (Engine::waitForIo, as the player's run loop does), so it waits as
// libcurl's blocking calls do instead of spinning frames, and both sides' CPU time is work.
void engineRoundTrip(Engine& engine, HashTableStore& owner, const save::TextDictionary& d,
                     const std::string& id) {
  auto wait = [&](save::WebTransfer& t) {
    while (!t.isDone()) {
      engine.step(1.0f / 60);
      if (!t.isDone()) engine.waitForIo(1.0);
    }
    if (t.isError()) std::fprintf(stderr, "web transfer failed: %s\n", t.errorMessage().c_str());
  };
  auto up = save::WebTransfer::create(id);
  up->startUpload(owner, d);
  wait(*up);
  auto down = save::WebTransfer::create(id);
  down->startDownload(owner);
  wait(*down);
  benchmark::DoNotOptimize(down->loadDictionary("bench-1000"));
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
  for (auto _ : st) engineRoundTrip(engine, *owner, d, id);
}
BENCHMARK(BM_WebRoundTrip1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// libcurl may deliver a body in several pieces, so each is appended. Returning any number other
// than the bytes received would make libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* user) {
  static_cast<std::string*>(user)->append(data, size * n);
  return size * n;
}

std::string curlPost(CURL* curl, const save::WebRequest& r) {
  curl_mime* mime = curl_mime_init(curl);
  for (const save::FormField& f : r.fields) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, f.name.c_str());
    // The size is passed explicitly, so a value with zero bytes inside, such as an encoded block,
    // is sent whole.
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
  // The form must live until the transfer has ended, so it is freed only here. The next call sets
  // a new one on the handle before it performs.
  curl_mime_free(mime);
  return body;
}

// The same with libcurl alone: a fresh connection per request, as the engine's transfers make.
void curlRoundTrip(CURL* curl, const save::TextDictionary& d, const save::WebIdentifier& id) {
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  curlPost(curl, save::buildUploadRequest(id, d));
  std::string body = curlPost(curl, save::buildDownloadRequest(id));
  benchmark::DoNotOptimize(save::readDictionary(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()),
      "bench-1000"));
}

void BM_AnchorCurlRoundTrip1000(benchmark::State& st) {
  if (!server().port()) {
    st.SkipWithError("kb2-server not found next to the benchmark");
    return;
  }
  const save::TextDictionary d = thousandEntries();
  const save::WebIdentifier id = benchIdentifier();
  CURL* curl = curl_easy_init();
  for (auto _ : st) curlRoundTrip(curl, d, id);
  curl_easy_cleanup(curl);
}
BENCHMARK(BM_AnchorCurlRoundTrip1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The round trip and its anchor in paired blocks of 5; "ratio" is CPU time (the engine's frames
// and transfers against libcurl's calls), "wallRatio" what a user waits.
void BM_WebPaired(benchmark::State& st) {
  if (!server().port()) {
    st.SkipWithError("kb2-server not found next to the benchmark");
    return;
  }
  Engine engine(&builtinCatalog());
  auto* owner = engine.createObject("Owner")->addComponent<HashTableStore>();
  const save::TextDictionary d = thousandEntries();
  const std::string id = save::makeWebIdentifier(benchIdentifier());
  const save::WebIdentifier plainId = benchIdentifier();
  CURL* curl = curl_easy_init();
  pairedBlocks(
      st, 5, [&] { engineRoundTrip(engine, *owner, d, id); }, [&] { curlRoundTrip(curl, d, plainId); });
  curl_easy_cleanup(curl);
}
BENCHMARK(BM_WebPaired)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(5)->UseRealTime();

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

// Each iteration puts all machines into "Down" and steps the engine until none is left there,
// timing each frame. The results are the counters, since the iteration's own time is mostly
// waiting for the network.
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
      // Read just before and after the step, so the differences belong to this frame alone.
      const auto [vol0, invol0] = contextSwitches();
      auto t0 = Clock::now();
      t.engine.step(1.0f / 60);
      double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
      const auto [vol1, invol1] = contextSwitches();
      const size_t after = t.busyCount();
      waits += vol1 - vol0;
      // Preempted frames are kept out of both maxima, but their time still counts in the total and
      // so in the mean.
      if (invol1 != invol0) {
        ++preempted;
      } else if (after == before) {
        // Remembers which frame of its iteration was the longest: an index of 1 points to the
        // frame that starts the downloads, a later one to a frame in between.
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
  // The same scene as in the download benchmark with all machines resting in "Idle", so the
  // difference between the two is the downloads. The server is needed only because the scene
  // contains its address.
  TwentyMachines t;
  for (auto _ : st) t.engine.step(1.0f / 60);
}
BENCHMARK(BM_IdleFrame)->MinWarmUpTime(0.3);

// ---- ratios -------------------------------------------------------------------------------------

// Keeps, for each benchmark, the median (or single run's) CPU and wall-clock time, the min and
// max of repeated runs, and the counters (the paired benchmarks' ratios are counters).
class RatioReporter : public benchmark::ConsoleReporter {
public:
  std::map<std::string, double> realTime, cpuTime;
  std::map<std::string, std::map<std::string, double>> counters;
  std::map<std::string, std::map<std::string, double>> spread;  // min and max over the runs
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const double unit = run.time_unit == benchmark::kMillisecond ? 1e6 : 1.0;
      if (run.run_type == Run::RT_Aggregate && (run.aggregate_name == "min" || run.aggregate_name == "max")) {
        spread[run.run_name.function_name][run.aggregate_name] = run.GetAdjustedRealTime() * unit;
        spread[run.run_name.function_name]["cpu " + run.aggregate_name] = run.GetAdjustedCPUTime() * unit;
      } else if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        // "BM_X/real_time", "BM_X/iterations:20/real_time": the plain name is enough here.
        const std::string name = run.run_name.function_name;
        realTime[name] = run.GetAdjustedRealTime() * unit;
        cpuTime[name] = run.GetAdjustedCPUTime() * unit;
        for (const auto& [counter, c] : run.counters) counters[name][counter] = c.value;
      }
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
  auto& cpu = reporter.cpuTime;
  std::fflush(stdout);
  std::printf("\n");
  auto& sp = reporter.spread;
  // `times` is the CPU or the wall-clock table; `clock` says which in the line.
  auto ratio = [&](std::map<std::string, double>& times, const char* clock, const char* what,
                   const char* anchor, const char* goal) {
    if (!(times.count(what) && times.count(anchor) && times[anchor] > 0)) return;
    std::printf("ratio %-28s / %-34s = %6.2f %s (goal %s)", what, anchor, times[what] / times[anchor], clock,
                goal);
    const bool wall = &times == &t;
    const char* lo = wall ? "min" : "cpu min";
    const char* hi = wall ? "max" : "cpu max";
    if (sp.count(what) && sp.count(anchor))
      std::printf("   ms min/median/max %.1f/%.1f/%.1f vs %.1f/%.1f/%.1f", sp[what][lo] / 1e6,
                  times[what] / 1e6, sp[what][hi] / 1e6, sp[anchor][lo] / 1e6, times[anchor] / 1e6,
                  sp[anchor][hi] / 1e6);
    std::printf("\n");
  };
  auto paired = [&](const char* name, const char* what, const char* cpuGoal, const char* wallGoal) {
    auto it = reporter.counters.find(name);
    if (it == reporter.counters.end()) return;
    std::printf("ratio %s (%s) = %.2f cpu (goal %s), %.2f wall (goal %s)\n", name, what, it->second["ratio"],
                cpuGoal, it->second["wallRatio"], wallGoal);
  };
  ratio(cpu, "cpu", "BM_FormatFloat", "BM_AnchorToCharsUpper", "<= 1.1");
  ratio(cpu, "cpu", "BM_ParseFloat", "BM_AnchorFromChars", "<= 1.2");
  ratio(cpu, "cpu", "BM_ReadComposite", "BM_AnchorStdRegex", "<= 0.1, i.e. at least 10x faster");
  paired("BM_SavePaired", "save of 100,000 entries / scan, format and durable write", "<= 1.5", "-");
  ratio(cpu, "cpu", "BM_SaveDictionary100k", "BM_AnchorScanFormatAndWrite", "-");
  ratio(t, "wall", "BM_SaveDictionary100k", "BM_AnchorScanFormatAndWrite", "-");
  ratio(t, "wall", "BM_SaveDictionary100k", "BM_AnchorWriteFsyncRenameFolderSync", "-");
  ratio(t, "wall", "BM_SaveHashtable100k", "BM_AnchorScanFormatAndWrite", "-");
  ratio(t, "wall", "BM_LoadDictionary100k", "BM_AnchorReadCheckAndSplit", "<= 2");
  ratio(cpu, "cpu", "BM_LoadDictionary100k", "BM_AnchorReadCheckAndSplit", "-");
  ratio(t, "wall", "BM_LoadDictionary100k", "BM_AnchorReadBytes", "-");
  ratio(t, "wall", "BM_LoadHashtable100k", "BM_AnchorReadCheckAndSplit", "-");
  paired("BM_WebPaired", "upload and download of 1,000 entries, engine / libcurl", "-", "<= 1.2");
  ratio(t, "wall", "BM_WebRoundTrip1000", "BM_AnchorCurlRoundTrip1000", "-");
  ratio(cpu, "cpu", "BM_WebRoundTrip1000", "BM_AnchorCurlRoundTrip1000", "-");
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
