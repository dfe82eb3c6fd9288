/*
 * Reads, checks and writes pack files, and serves their assets as engine objects. Reading
 * validates the header, then the checksum, then the index, and only afterwards moves the bytes
 * into the result, whose entries refer to them by offset. The checksum skips the header field that
 * stores it, so the writer can hash with that field zeroed and the reader with it filled. A loaded
 * pack parses an asset on first request and keeps a reference in a slot parallel to the index, so
 * later requests get the same object while it lives. Unloading ends with the pack destroying
 * itself.
 */
#include "platform/engine/content_pack.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "platform/engine/bounded_json.hpp"
#include "platform/engine/codec/utf8.hpp"
#include "platform/engine/engine.hpp"

namespace swkit {

namespace pack {

std::array<uint8_t, 32> sha256(std::string_view bytes) {
  std::array<uint8_t, 32> out{};
  unsigned int n = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &n, EVP_sha256(), nullptr) != 1 || n != out.size())
    throw PackError("SHA-256 is not available");
  return out;
}

std::string toHex(const uint8_t* bytes, size_t n) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string s(n * 2, '0');
  for (size_t i = 0; i < n; ++i) {
    s[2 * i] = hex[bytes[i] >> 4];
    s[2 * i + 1] = hex[bytes[i] & 15];
  }
  return s;
}

}  // namespace pack

namespace {

// Builds the integer from its last byte down, whatever the machine's byte order: the two bytes 02
// 01 give 0x0102. Nothing is bounds-checked here, so callers must first make sure that the whole
// field lies inside b.
uint64_t readLe(const std::string& b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

// Appends the low bytes of v, least significant first: 300 in two bytes becomes 2C 01. Higher bits
// are dropped silently, so the value must fit the width.
void writeLe(std::string& b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xff);
}

/// Well-formed UTF-8 without control characters (names show up in logs and listings).
bool validName(std::string_view s) {
  // Where char is signed, bytes of multi-byte sequences are negative; without the cast they would
  // compare below 0x20 and non-ASCII names would be refused.
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  return isValidUtf8(s);
}

/// The checksum of a whole pack file.
std::array<uint8_t, 32> packDigest(std::string_view file) {
  PackChecksum c;
  c.update(file);
  return c.finish();
}

PackError invalid(std::string_view what) {
  return PackError("not a valid content pack: " + std::string(what));
}

// A null checksum means that it is computed here from the bytes.
PackContents readChecked(std::string bytes, const std::array<uint8_t, 32>* checksum);

}  // namespace

// The result points into entries, and load relies on that to work out the entry's index.
const PackEntry* PackContents::find(std::string_view name) const {
  for (const PackEntry& e : entries)
    if (e.name == name) return &e;
  return nullptr;
}

PackContents readContentPack(std::string bytes) { return readChecked(std::move(bytes), nullptr); }

PackContents readContentPack(std::string bytes, const std::array<uint8_t, 32>& checksum) {
  return readChecked(std::move(bytes), &checksum);
}

// ---- checksum ---------------------------------------------------------------------------------

// The checksum is the SHA-256 of the header's first 32 bytes followed by the body, so a change
// anywhere in the file shows; the 32 bytes that hold it are left out.
PackChecksum::PackChecksum() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) {
    // Freeing null is allowed, so both failures share this path. The destructor does not run when
    // a constructor throws, so the context has to be released here.
    EVP_MD_CTX_free(ctx);
    throw PackError("SHA-256 is not available");
  }
  ctx_ = ctx;
}

PackChecksum::~PackChecksum() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

// Splits each piece by its position in the file: bytes 0 to 31 and from 64 on are hashed, bytes 32
// to 63 are only counted. seen_ carries the position between calls, so pieces may be cut anywhere.
// A first piece of 100 bytes is hashed for 32, skipped for 32 and hashed for the last 36.
void PackChecksum::update(std::string_view bytes) {
  constexpr uint64_t skipFrom = 32, skipTo = pack::kHeaderSize;
  while (!bytes.empty()) {
    if (seen_ >= skipFrom && seen_ < skipTo) {
      size_t skip = static_cast<size_t>(std::min<uint64_t>(skipTo - seen_, bytes.size()));
      seen_ += skip;
      bytes.remove_prefix(skip);
      continue;
    }
    size_t take = seen_ < skipFrom ? static_cast<size_t>(std::min<uint64_t>(skipFrom - seen_, bytes.size()))
                                   : bytes.size();
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), take);
    seen_ += take;
    bytes.remove_prefix(take);
  }
}

std::array<uint8_t, 32> PackChecksum::finish() {
  std::array<uint8_t, 32> out{};
  unsigned int n = 0;
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out.data(), &n) != 1 || n != out.size())
    throw PackError("SHA-256 is not available");
  return out;
}

// ---- reader and writer ------------------------------------------------------------------------

namespace {
PackContents readChecked(std::string bytes, const std::array<uint8_t, 32>* checksum) {
  using namespace pack;
  // This has to come first: the reads at fixed header offsets below and the subtraction that gives
  // the body length rely on a full header.
  if (bytes.size() < kHeaderSize)
    throw invalid(
        fmt::format("the file has {} bytes, fewer than the {}-byte header", bytes.size(), kHeaderSize));
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    throw invalid("it does not start with the pack marker");
  uint64_t version = readLe(bytes, 8, 4);
  if (version != kFormatVersion)
    throw invalid(fmt::format("format version {} is not supported (this build reads version {})", version,
                              kFormatVersion));
  uint64_t count = readLe(bytes, 12, 4);
  uint64_t mainIndex = readLe(bytes, 16, 4);
  uint64_t flags = readLe(bytes, 20, 4);
  uint64_t bodyLength = readLe(bytes, 24, 8);
  if (flags != 0) throw invalid(fmt::format("unknown flags {:#x}", flags));
  uint64_t actual = bytes.size() - kHeaderSize;
  if (bodyLength != actual)
    throw invalid(
        fmt::format("the header announces {} body bytes but the file holds {} (cut short or padded)",
                    bodyLength, actual));
  if (count == 0) throw invalid("it holds no asset");
  // mainAsset and mainAssetName index the entries with this value and check only for an empty
  // list.
  if (mainIndex >= count)
    throw invalid(fmt::format("main asset {} is out of range ({} assets)", mainIndex, count));
  // Each index entry takes at least 11 bytes; a count that cannot fit is refused before any allocation.
  if (count > actual / 11) throw invalid(fmt::format("{} assets cannot fit in {} bytes", count, actual));
  std::array<uint8_t, 32> stored{};
  std::memcpy(stored.data(), bytes.data() + 32, stored.size());
  // A checksum passed in is compared as it is and the file is not hashed again, so it must have
  // been computed over exactly these bytes.
  if ((checksum ? *checksum : packDigest(bytes)) != stored)
    throw invalid("its checksum does not match its contents (the file is damaged)");

  PackContents out;
  out.entries.reserve(static_cast<size_t>(count));
  out.mainIndex = static_cast<size_t>(mainIndex);
  size_t pos = kHeaderSize;
  std::vector<uint64_t> sizes;
  sizes.reserve(static_cast<size_t>(count));
  std::unordered_set<std::string_view> seen;
  for (uint64_t i = 0; i < count; ++i) {
    // pos never passes the end of the file, so comparing the remaining bytes cannot wrap around.
    if (bytes.size() - pos < 2) throw invalid(fmt::format("the index ends inside entry {}", i));
    auto len = static_cast<size_t>(readLe(bytes, pos, 2));
    pos += 2;
    if (len == 0 || len > kMaxNameLength)
      throw invalid(fmt::format("entry {} has a name of {} bytes (1 to {} allowed)", i, len, kMaxNameLength));
    // Covers the name and the 8-byte data length after it, so both reads below stay inside the
    // file.
    if (bytes.size() - pos < len + 8) throw invalid(fmt::format("the index ends inside entry {}", i));
    PackEntry& e = out.entries.emplace_back();
    e.name.assign(bytes, pos, len);
    pos += len;
    if (!validName(e.name)) throw invalid(fmt::format("entry {} has a name that is not printable UTF-8", i));
    sizes.push_back(readLe(bytes, pos, 8));
    pos += 8;
  }
  // The set holds views of the entries' names, so it is filled once the vector has stopped
  // growing; a reallocation would move short names and leave views dangling.
  for (const PackEntry& e : out.entries)
    if (!seen.insert(e.name).second) throw invalid("the asset name \"" + e.name + "\" appears twice");
  // pos now stands at the first data byte. Sizes are compared with what is left instead of being
  // added to pos first, so a huge size cannot wrap. With 50 bytes left and sizes 30 and 25, the
  // first asset leaves 20 and the second is refused.
  uint64_t dataLeft = bytes.size() - pos;
  for (size_t i = 0; i < out.entries.size(); ++i) {
    if (sizes[i] > dataLeft)
      throw invalid(fmt::format("asset \"{}\" runs past the end of the file", out.entries[i].name));
    out.entries[i].offset = pos;
    out.entries[i].size = static_cast<size_t>(sizes[i]);
    pos += out.entries[i].size;
    dataLeft -= sizes[i];
  }
  if (dataLeft != 0) throw invalid(fmt::format("{} bytes after the last asset belong to none", dataLeft));
  // The move comes last because the checks above still read from bytes; offsets, unlike pointers,
  // stay valid across it.
  out.bytes = std::move(bytes);
  return out;
}
}  // namespace

// Validates and serializes all assets before laying out the body, because the index precedes the
// data and needs the length of each text.
std::string writeContentPack(const std::vector<PackSource>& assets, std::string_view mainAsset) {
  using namespace pack;
  if (assets.empty()) throw PackError("a content pack needs at least one asset");
  std::unordered_set<std::string_view> seen;
  // One past the last index stands for "not found" until the loop meets the main asset's name.
  size_t mainIndex = assets.size();
  std::vector<std::string> texts;
  texts.reserve(assets.size());
  for (size_t i = 0; i < assets.size(); ++i) {
    const PackSource& a = assets[i];
    // The length cap also guarantees that the name length fits the index's two-byte field.
    if (a.name.empty() || a.name.size() > kMaxNameLength || !validName(a.name))
      throw PackError(
          fmt::format("asset {}: a name must be 1 to {} bytes of printable UTF-8", i, kMaxNameLength));
    if (!seen.insert(a.name).second) throw PackError("the asset name \"" + a.name + "\" appears twice");
    if (!a.tree.is_object())
      throw PackError("asset \"" + a.name + "\" must be an object tree (a JSON object)");
    if (a.name == mainAsset) mainIndex = i;
    try {
      texts.push_back(a.tree.dump());
    } catch (const Json::exception& e) {
      throw PackError("asset \"" + a.name + "\" cannot be written: " + e.what());
    }
  }
  if (mainIndex == assets.size())
    throw PackError("the main asset \"" + std::string(mainAsset) + "\" is not in the pack");

  std::string body;
  size_t total = 0;
  // The 10 is the fixed part of an index entry, 2 bytes of name length and 8 of data length;
  // "Crate" with a 20-byte text counts 35.
  for (size_t i = 0; i < assets.size(); ++i) total += 10 + assets[i].name.size() + texts[i].size();
  body.reserve(total);
  for (size_t i = 0; i < assets.size(); ++i) {
    writeLe(body, assets[i].name.size(), 2);
    body += assets[i].name;
    writeLe(body, texts[i].size(), 8);
  }
  for (const std::string& t : texts) body += t;

  std::string out(kMagic, sizeof kMagic);
  writeLe(out, kFormatVersion, 4);
  writeLe(out, assets.size(), 4);
  writeLe(out, mainIndex, 4);
  writeLe(out, 0, 4);
  writeLe(out, body.size(), 8);
  // Reserves the checksum field so that the body starts at byte 64. The digest leaves these 32
  // bytes out, so filling them in afterwards does not change it.
  out.append(32, '\0');
  out += body;
  auto digest = packDigest(out);
  std::memcpy(out.data() + 32, digest.data(), digest.size());
  return out;
}

// Rethrows parser failures as PackError with the asset's name added. Valid JSON of another kind,
// such as [1, 2], is refused after parsing.
Json parsePackAsset(std::string_view text, std::string_view assetName) {
  Json j;
  try {
    j = parseBoundedJson(text, pack::kMaxJsonDepth);
  } catch (const JsonNestingError& e) {
    throw PackError(fmt::format("asset \"{}\" nests deeper than {} levels (at {})", assetName, e.limit,
                                e.path.empty() ? "/" : e.path));
  } catch (const Json::parse_error& e) {
    throw PackError(fmt::format("asset \"{}\" is not valid JSON: {}", assetName, e.what()));
  }
  if (!j.is_object())
    throw PackError(fmt::format("asset \"{}\" is not an object tree (a JSON object), it is {}", assetName,
                                jsonTypeName(j)));
  return j;
}

// ---- loaded packs and assets ------------------------------------------------------------------

PackAsset::PackAsset(std::string name, Json tree, Ref<ContentPack> from)
    : tree_(std::move(tree)), pack_(from) {
  const ContentPack* p = from.get();
  // Must be built before name is moved away below. Without a live, named pack the prefix is
  // dropped, leaving "asset Crate".
  source_ = (p && !p->name().empty() ? p->name() + ": " : std::string()) + "asset " + name;
  setName(std::move(name));
}

ContentPack::ContentPack(PackContents contents) : contents_(std::move(contents)) {
  // One empty slot per entry, since load uses an entry's position as the index into loaded_.
  loaded_.resize(contents_.entries.size());
}

const std::string& ContentPack::mainAssetName() const {
  // The function returns a reference, so the empty result needs storage that outlives the call.
  static const std::string none;
  return contents_.entries.empty() ? none : contents_.entries[contents_.mainIndex].name;
}

std::vector<std::string> ContentPack::assetNames() const {
  std::vector<std::string> out;
  for (const PackEntry& e : contents_.entries) out.push_back(e.name);
  return out;
}

PackAsset* ContentPack::mainAsset() {
  if (contents_.entries.empty()) return nullptr;
  return load(contents_.entries[contents_.mainIndex]);
}

PackAsset* ContentPack::loadAsset(std::string_view name) {
  const PackEntry* e = contents_.find(name);
  return e ? load(*e) : nullptr;
}

PackAsset* ContentPack::load(const PackEntry& e) {
  // The entry must be an element of contents_.entries and not a copy, because its address gives
  // the slot: the third entry yields 2.
  auto index = static_cast<size_t>(&e - contents_.entries.data());
  // Once an asset is destroyed its Ref yields null, so the next request parses the text again and
  // refills the slot.
  if (PackAsset* a = loaded_[index].get()) return a;
  Json tree = parsePackAsset(contents_.text(e), e.name);
  PackAsset* a = engine().createAsset<PackAsset>(e.name, std::move(tree), Ref<ContentPack>(this));
  // The slot is filled only after parsing succeeded; if that throws, it stays empty and a later
  // call tries again.
  loaded_[index] = Ref<PackAsset>(a);
  return a;
}

std::vector<Ref<PackAsset>> ContentPack::unload(bool unloadAllLoadedObjects) {
  Engine& e = engine();
  // Kept as a local because the references must outlive the pack's own members. Slots whose asset
  // was not loaded, or is already destroyed, add nothing to it.
  std::vector<Ref<PackAsset>> kept;
  for (Ref<PackAsset>& a : loaded_)
    if (PackAsset* p = a.get()) {
      if (unloadAllLoadedObjects)
        e.destroyImmediate(p);
      else
        kept.push_back(a);
    }
  e.destroyImmediate(this);  // frees this object and its members: nothing may follow
  return kept;
}

}  // namespace swkit
