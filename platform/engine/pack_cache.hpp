#pragma once
// The engine's cached download of content packs. A pack is asked for by URL and version; the
// cache folder keeps one checked copy per URL and version, so a pack crosses the network only when
// the folder does not hold that version yet (or holds a damaged copy, which is fetched again).
//
//   PackCache& cache = engine.service<PackCache>();
//   co_await waitUntil([&] { return cache.ready(); });
//   auto d = cache.download("https://example.org/packs/props.swpack", 3);
//   co_await waitForTransfer([&] { return d->done(); });
//   if (d->error().empty()) Ref<ContentPack> pack = d->pack();
//
// URLs: http:// and https:// as they are; file:// URLs name a file inside the folder of the loaded
// scene ("file://packs/props.swpack"), and absolute paths or ".." are refused. Cache files are named
// by a SHA-256 of the URL and the version, never by the URL's text, and are written to a temporary
// file as they arrive, then flushed and renamed into place once checked (AtomicFileWriter), so the
// folder only ever holds whole files, also after a crash. Cache files are opened inside the cache
// folder only: a link planted there that leads out is never followed.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/content_pack.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/http.hpp"
#include "platform/engine/root_file.hpp"

namespace swkit {

/// One download. Releasing the last reference cancels a fetch still in flight and unloads a
/// loaded pack that nobody took with pack().
class PackDownload {
public:
  PackDownload(const PackDownload&) = delete;
  PackDownload& operator=(const PackDownload&) = delete;
  ~PackDownload();

  bool done() const { return done_; }
  /// Why it failed; empty on success and while running.
  const std::string& error() const { return error_; }
  /// The loaded pack once done without error. Taking it makes the caller responsible for
  /// unloading it.
  Ref<ContentPack> pack() {
    taken_ = true;
    return pack_;
  }
  /// True when the pack came from the cache folder without any network transfer.
  bool fromCache() const { return fromCache_; }
  const std::string& url() const { return url_; }
  int version() const { return version_; }

private:
  friend class PackCache;
  PackDownload() = default;
  enum class Stage : uint8_t { Lookup, Fetching, Done };

  /// Takes one chunk of the fetched body: kept, checksummed and written to the temporary file.
  bool receive(std::string_view chunk, uint64_t limit);
  void writeTemporary();
  void discardTemporary();

  std::string url_, resolved_;
  std::filesystem::path file_;  // the cache file's name inside the folder
  std::shared_ptr<HttpTransfer> transfer_;
  // The body as it arrives, its running checksum and the temporary file it is written to.
  std::string received_;
  size_t written_ = 0;  // bytes of received_ already in the temporary file
  std::unique_ptr<PackChecksum> checksum_;
  std::unique_ptr<AtomicFileWriter> temp_;
  std::string storeError_;
  Ref<ContentPack> pack_;
  std::string error_;
  int version_ = 0;
  Stage stage_ = Stage::Lookup;
  bool done_ = false;
  bool fromCache_ = false;
  bool taken_ = false;
};

class PackCache final : public EngineService {
public:
  explicit PackCache(Engine& e);

  /// True once the cache folder (the engine's paths.cacheDir) exists and is open. Until then
  /// downloads wait; the folder is tried again on every frame.
  bool ready() const { return ready_; }
  /// Starts a download; it moves in the frame loop's I/O step. A refused URL comes back done
  /// with its error.
  std::shared_ptr<PackDownload> download(std::string url, int version);

  /// The URL as it is fetched: http(s) unchanged, file URLs made absolute inside the scene
  /// folder. Empty with `error` set when the URL is refused.
  std::string resolveUrl(std::string_view url, std::string& error) const;
  /// The cache file of a URL and version (inside the cache folder; it may not exist).
  std::filesystem::path cacheFile(std::string_view url, int version) const;

  /// Largest pack accepted, from the setting SWKIT_PACK_MAX_BYTES (default 256 MiB).
  uint64_t maxPackBytes = 256ull << 20;

  void poll() override;

private:
  static std::string fileName(std::string_view resolvedUrl, int version);
  bool open();
  void step(PackDownload& d);
  void fetch(PackDownload& d);
  void succeed(PackDownload& d, PackContents contents, bool fromCache);
  void fail(PackDownload& d, std::string text);
  /// Moves the downloaded temporary file into place; returns an error text, empty on success.
  std::string store(PackDownload& d);

  HttpService& http_;
  std::filesystem::path openedFor_;
  std::filesystem::path dir_;
  std::vector<std::weak_ptr<PackDownload>> pending_;
  bool ready_ = false;
};

}  // namespace swkit
