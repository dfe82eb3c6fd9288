/*
 * Loads content packs by URL and version, from a cache folder when it holds a usable copy and over
 * HTTP otherwise. A request is resolved to one fetchable URL and queued by weak pointer; poll()
 * then steps it from folder lookup to fetching to done. During a fetch the transfer's callback
 * feeds the body to memory, a running checksum and a temporary file. That file takes its final
 * name after the body has been read as a pack, and trouble storing it costs a warning, not the
 * pack.
 */
#include "platform/engine/pack_cache.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/engine/http.hpp"

namespace swkit {

namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Percent-decodes a URL path; false on a broken escape.
bool percentDecode(std::string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    // An escape needs two characters after the percent sign: "%41" passes with i = 0 and size 3
    // and gives 4 * 16 + 1 = 65, "A", while "%4" is refused.
    if (i + 2 >= in.size()) return false;
    int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

/// A path as a file URL, every byte but the unreserved ones and "/" escaped.
std::string fileUrl(const std::filesystem::path& p) { return "file://" + urlEncode(p.string(), "/"); }

/// The last path segment of a URL, for the pack object's name.
std::string lastSegment(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  size_t slash = url.find_last_of('/');
  return std::string(slash == std::string_view::npos ? url : url.substr(slash + 1));
}

}  // namespace

// ---- download handle --------------------------------------------------------------------------

PackDownload::~PackDownload() {
  // Cancelling comes first because the transfer's data callback holds a plain pointer to this
  // object. transfer_ is null before a fetch and after step() has taken the finished one.
  if (transfer_) transfer_->cancel();
  discardTemporary();
  if (!taken_)
    if (ContentPack* p = pack_.get()) p->unload(true);
}

bool PackDownload::receive(std::string_view chunk, uint64_t limit) {
  if (received_.size() < pack::kHeaderSize && received_.size() + chunk.size() >= pack::kHeaderSize) {
    // The header announces the whole size: one allocation for the body (within the limit).
    std::string head = received_;
    head.append(chunk.substr(0, pack::kHeaderSize - received_.size()));
    uint64_t body = 0;
    // The body size is eight bytes from offset 24, lowest byte first, so the loop starts at the
    // highest: bytes 00 01 and six zeros give 256.
    for (int i = 7; i >= 0; --i) body = (body << 8) | static_cast<uint8_t>(head[24 + static_cast<size_t>(i)]);
    // Compared by subtraction, since body comes from the network and body + kHeaderSize could wrap
    // around to a small number. The first test keeps the subtraction itself from wrapping.
    if (limit >= pack::kHeaderSize && body <= limit - pack::kHeaderSize)
      received_.reserve(static_cast<size_t>(body + pack::kHeaderSize));
  }
  received_.append(chunk);
  checksum_->update(chunk);
  // The temporary file is written in large pieces: few calls, and little work per chunk.
  if (received_.size() - written_ >= (1u << 20)) writeTemporary();
  return true;
}

void PackDownload::writeTemporary() {
  std::string_view rest = std::string_view(received_).substr(written_);
  // Moves on even when there is no file to write to, so that receive() waits for another 1 MiB
  // before calling again instead of calling on each further chunk.
  written_ = received_.size();
  if (!temp_ || rest.empty()) return;
  try {
    temp_->write(rest);
  } catch (const FileError& e) {
    // The pack still loads; only the cache copy is lost.
    storeError_ = "cannot write: " + e.reason();
    discardTemporary();
  }
}

void PackDownload::discardTemporary() { temp_.reset(); }

// ---- cache ------------------------------------------------------------------------------------

PackCache::PackCache(Engine& e) : EngineService(e), http_(e.service<HttpService>()) {
  maxPackBytes = e.positiveSetting("SWKIT_PACK_MAX_BYTES", maxPackBytes);
  open();
}

// The error of creating the folder is not looked at; whether a directory stands there afterwards
// decides. openedFor_ is noted even on failure, while dir_ is then left empty.
bool PackCache::open() {
  openedFor_ = engine_.paths.cacheDir;
  std::error_code ec;
  std::filesystem::create_directories(openedFor_, ec);
  ready_ = std::filesystem::is_directory(openedFor_, ec);
  dir_ = ready_ ? openedFor_ : std::filesystem::path();
  return ready_;
}

std::string PackCache::resolveUrl(std::string_view url, std::string& error) const {
  error.clear();
  if (startsWithNoCase(url, "http://") || startsWithNoCase(url, "https://")) return std::string(url);
  if (!startsWithNoCase(url, "file:")) {
    error = "unsupported URL (expected http://, https:// or file://)";
    return {};
  }
  std::string_view rest = url.substr(5);
  if (rest.starts_with("//")) rest.remove_prefix(2);
  if (rest.empty()) {
    error = "the file URL names no file";
    return {};
  }
  if (rest.find_first_of("?#") != std::string_view::npos) {
    error = "a file URL may not carry a query or a fragment";
    return {};
  }
  std::string decoded;
  // Decoding comes before the path checks, so "%2e%2e" is seen as ".." below. A zero byte is
  // refused because system calls would end the path there.
  if (!percentDecode(rest, decoded) || decoded.find('\0') != std::string::npos) {
    error = "the file URL has a broken escape";
    return {};
  }
  std::filesystem::path rel(decoded);
  if (rel.is_absolute()) {
    error = "a file URL must name a file inside the scene's folder, not an absolute path";
    return {};
  }
  for (const auto& part : rel)
    if (part == "..") {
      error = "a file URL may not leave the scene's folder (\"..\")";
      return {};
    }
  std::error_code ec;
  std::filesystem::path base = std::filesystem::absolute(engine_.paths.sceneDir, ec);
  if (ec) {
    error = "the scene's folder cannot be resolved";
    return {};
  }
  // Normalising makes "./packs/a" and "packs/a" the same URL and so the same cache file.
  return fileUrl((base / rel).lexically_normal());
}

// The line break keeps URL and version apart: without it "a1" with version 2 and "a" with version
// 12 would both hash "a12".
std::string PackCache::fileName(std::string_view resolvedUrl, int version) {
  std::string key(resolvedUrl);
  key += '\n';
  key += std::to_string(version);
  auto digest = pack::sha256(key);
  return pack::toHex(digest.data(), digest.size()) + ".swpack";
}

std::filesystem::path PackCache::cacheFile(std::string_view url, int version) const {
  std::string error;
  std::string resolved = resolveUrl(url, error);
  if (resolved.empty()) return {};
  return engine_.paths.cacheDir / fileName(resolved, version);
}

std::shared_ptr<PackDownload> PackCache::download(std::string url, int version) {
  std::shared_ptr<PackDownload> d(new PackDownload());
  d->url_ = std::move(url);
  d->version_ = version;
  std::string error;
  d->resolved_ = resolveUrl(d->url_, error);
  if (d->resolved_.empty()) {
    fail(*d, std::move(error));
    return d;
  }
  pending_.push_back(d);
  return d;
}

void PackCache::poll() {
  // An idle frame costs a flag test; the folder is compared only when there is work.
  if (!ready_) open();
  if (!ready_ || pending_.empty()) return;
  // A changed cacheDir reopens the cache there; if that fails, ready_ is false and the downloads
  // stay queued.
  if (openedFor_ != engine_.paths.cacheDir && !open()) return;
  for (size_t i = 0; i < pending_.size(); ++i) {
    std::shared_ptr<PackDownload> d = pending_[i].lock();
    if (d && !d->done_) step(*d);
  }
  std::erase_if(pending_, [](const std::weak_ptr<PackDownload>& w) {
    auto d = w.lock();
    return !d || d->done_;
  });
}

// A lookup ends within this call, either done from the folder or with a fetch started; the fetch
// is then checked once per poll() until its transfer reports done.
void PackCache::step(PackDownload& d) {
  if (d.stage_ == PackDownload::Stage::Lookup) {
    d.file_ = fileName(d.resolved_, d.version_);
    std::string error;
    try {
      std::string bytes = readWholeFile<std::string>(RootedPath(dir_, d.file_), maxPackBytes);
      try {
        succeed(d, readContentPack(std::move(bytes)), true);
        return;
      } catch (const PackError& e) {
        error = e.what();
      }
    } catch (const FileError& e) {
      if (e.kind() != FileError::Kind::Missing) error = e.reason();
    }
    // A damaged copy is never used; the fetch below replaces it.
    if (!error.empty())
      engine_.logWarning("Pack cache: the cached copy " + d.file_.string() + " cannot be used (" + error +
                         "); downloading it again");
    fetch(d);
    return;
  }
  if (d.stage_ != PackDownload::Stage::Fetching || !d.transfer_->done()) return;
  // Taken out of the download so that its destructor has no finished transfer to cancel, while t
  // keeps the error text readable.
  std::shared_ptr<HttpTransfer> t = std::move(d.transfer_);
  if (t->error()) {
    d.discardTemporary();
    fail(d, t->errorText());
    return;
  }
  // Writes the tail that stayed under 1 MiB. It has to come before readContentPack(), which is
  // handed received_ by move.
  d.writeTemporary();
  PackContents contents;
  try {
    contents = readContentPack(std::move(d.received_), d.checksum_->finish());
  } catch (const PackError& e) {
    d.discardTemporary();
    fail(d, std::string("the downloaded data is ") + e.what());
    return;
  }
  // Reached after the pack was read without error, so a damaged body does not get into the folder.
  std::string error = store(d);
  if (!error.empty())
    engine_.logWarning("Pack cache: the pack was loaded but could not be kept in the cache folder (" + error +
                       ")");
  succeed(d, std::move(contents), false);
}

void PackCache::fetch(PackDownload& d) {
  d.received_.clear();
  d.written_ = 0;
  d.checksum_ = std::make_unique<PackChecksum>();
  d.storeError_.clear();
  try {
    d.temp_ = std::make_unique<AtomicFileWriter>(RootedPath(dir_, d.file_));
  } catch (const FileError& e) {
    d.storeError_ = "cannot create a file: " + e.reason();
  }
  HttpRequest req;
  req.url = d.resolved_;
  req.maxBodyBytes = maxPackBytes;
  // The download holds the transfer and cancels it when it goes, so the transfer never calls a
  // download that is gone.
  PackDownload* target = &d;
  uint64_t limit = maxPackBytes;
  req.onData = [target, limit](std::string_view chunk) { return target->receive(chunk, limit); };
  d.transfer_ = http_.start(std::move(req));
  d.stage_ = PackDownload::Stage::Fetching;
}

// The engine owns the pack and the download keeps a weak Ref; until pack() is called the
// download's destructor still unloads it.
void PackCache::succeed(PackDownload& d, PackContents contents, bool fromCache) {
  ContentPack* p = engine_.createAsset<ContentPack>(std::move(contents));
  p->setName(lastSegment(d.url_));
  d.pack_ = Ref<ContentPack>(p);
  d.fromCache_ = fromCache;
  d.stage_ = PackDownload::Stage::Done;
  d.done_ = true;
}

void PackCache::fail(PackDownload& d, std::string text) {
  // An empty error() reads as success to callers, so a failure must carry some text.
  d.error_ = text.empty() ? std::string("unknown error") : std::move(text);
  d.stage_ = PackDownload::Stage::Done;
  d.done_ = true;
}

std::string PackCache::store(PackDownload& d) {
  std::unique_ptr<AtomicFileWriter> temp = std::move(d.temp_);
  if (!temp) return d.storeError_.empty() ? std::string("no temporary file") : d.storeError_;
  try {
    temp->commit();
  } catch (const FileError& e) {
    return "cannot " + e.action() + ": " + e.reason();
  }
  return {};
}

}  // namespace swkit
