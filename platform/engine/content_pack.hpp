#pragma once
// Content packs: files of named assets, each an object tree in the scene-file schema, one of them
// the pack's main asset. Data only: a pack holds JSON and nothing that runs.
//
// File layout (integers little-endian):
//
//   header, 64 bytes
//     0   8  magic "SWPK" 0D 0A 1A 0A
//     8   4  format version (1)
//    12   4  asset count N (at least 1)
//    16   4  index of the main asset (below N)
//    20   4  flags (0)
//    24   8  body length: the bytes after the header (the file is exactly 64 + this long)
//    32  32  SHA-256 of the header's first 32 bytes followed by the body
//   body
//     index: N entries of { u16 name length L (1..1024), L bytes of UTF-8 name, u64 data length }
//     data:  the assets' JSON texts in index order, back to back, filling the body exactly
//
// The reader checks all of it before anything is used, so a cut, flipped or foreign file is a
// PackError that says what is wrong. An asset's JSON is parsed when the asset is first loaded.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/bounded_json.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

/// A pack that cannot be read or written, with what is wrong.
class PackError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace pack {
inline constexpr char kMagic[8] = {'S', 'W', 'P', 'K', '\r', '\n', '\x1a', '\n'};
inline constexpr uint32_t kFormatVersion = 1;
inline constexpr size_t kHeaderSize = 64;
inline constexpr size_t kMaxNameLength = 1024;
/// Deepest nesting of arrays and objects in an asset's JSON.
inline constexpr int kMaxJsonDepth = kJsonMaxDepth;
/// SHA-256 of some bytes.
std::array<uint8_t, 32> sha256(std::string_view bytes);
std::string toHex(const uint8_t* bytes, size_t n);
}  // namespace pack

/// One asset of a read pack: where its JSON sits in the pack's bytes.
struct PackEntry {
  std::string name;
  size_t offset = 0;
  size_t size = 0;
};

/// A checked pack file.
struct PackContents {
  std::string bytes;
  std::vector<PackEntry> entries;  ///< in file order
  size_t mainIndex = 0;

  const PackEntry* find(std::string_view name) const;
  std::string_view text(const PackEntry& e) const { return std::string_view(bytes).substr(e.offset, e.size); }
};

/// Checks a whole pack file and indexes it. Throws PackError.
PackContents readContentPack(std::string bytes);
/// The same with the checksum already computed over the bytes as they arrived (PackChecksum).
PackContents readContentPack(std::string bytes, const std::array<uint8_t, 32>& checksum);

/// A pack's checksum computed piece by piece, in file order, while its bytes arrive.
class PackChecksum {
public:
  PackChecksum();
  ~PackChecksum();
  PackChecksum(const PackChecksum&) = delete;
  PackChecksum& operator=(const PackChecksum&) = delete;
  void update(std::string_view bytes);
  /// The checksum of everything given; call once.
  std::array<uint8_t, 32> finish();

private:
  void* ctx_ = nullptr;  // EVP_MD_CTX*
  uint64_t seen_ = 0;
};

/// An asset to write: its name and its object tree.
struct PackSource {
  std::string name;
  Json tree;
};
/// Builds a pack file; `mainAsset` names one of the assets. Throws PackError on an empty list,
/// a bad or repeated name, or an unknown main asset.
std::string writeContentPack(const std::vector<PackSource>& assets, std::string_view mainAsset);

/// Parses an asset's JSON: one object, nested at most kMaxJsonDepth deep. Throws PackError.
Json parsePackAsset(std::string_view text, std::string_view assetName);

class ContentPack;

/// An asset loaded from a pack: its object tree, ready to be instantiated. It stays usable after
/// its pack was unloaded without releasing loaded objects.
class PackAsset final : public Object {
public:
  static constexpr const char* kTypeName = "PackAsset";
  std::string_view typeName() const override { return kTypeName; }
  PackAsset(std::string name, Json tree, Ref<ContentPack> from);

  /// The object tree in the scene-file schema.
  const Json& tree() const { return tree_; }
  /// The pack it came from (none once that pack was unloaded).
  Ref<ContentPack> pack() const { return pack_; }
  /// Where it came from, for messages: "props.swpack: asset Crate".
  const std::string& source() const { return source_; }

private:
  Json tree_;
  std::string source_;
  Ref<ContentPack> pack_;
};

/// A loaded pack: an engine object made by the pack cache.
class ContentPack final : public Object {
public:
  static constexpr const char* kTypeName = "ContentPack";
  std::string_view typeName() const override { return kTypeName; }
  explicit ContentPack(PackContents contents);

  const std::string& mainAssetName() const;
  bool contains(std::string_view name) const { return contents_.find(name) != nullptr; }
  std::vector<std::string> assetNames() const;
  /// Size of the pack's own data.
  size_t byteSize() const { return contents_.bytes.size(); }

  /// The main asset. Throws PackError when its JSON is not an object tree.
  PackAsset* mainAsset();
  /// The asset of that name (the same object on every call), or nullptr when the pack has no
  /// such asset. Throws PackError when its JSON is not an object tree.
  PackAsset* loadAsset(std::string_view name);

  /// Unloads the pack: its data is freed and the pack object destroyed (every Ref to it turns
  /// false). With `unloadAllLoadedObjects` the assets loaded from it are destroyed as well;
  /// without, they stay usable and are handed back: the caller now owns them and destroys them
  /// when they are no longer needed. Do not touch the pack after this call.
  std::vector<Ref<PackAsset>> unload(bool unloadAllLoadedObjects);

private:
  PackAsset* load(const PackEntry& e);
  PackContents contents_;
  std::vector<Ref<PackAsset>> loaded_;  ///< parallel to the entries
};

}  // namespace swkit
