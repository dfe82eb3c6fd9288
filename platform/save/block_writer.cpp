/*
 * Encodes dictionaries and lists of text as tag blocks in the layout that the block readers parse.
 * An append call first checks its input, then writes a header with an empty length field, the
 * reserved bytes, the count and the texts, and finally adds the terminator and fills in the
 * length. If writing fails, the buffer returns to its earlier size, so blocks already in it
 * survive. Tags must differ within one buffer, because the readers reject a repeated one; that is
 * left to the caller.
 */
#include "platform/save/block_writer.hpp"

#include "platform/save/key_set_internal.hpp"
#include "platform/save/save_error.hpp"
#include "platform/save/utf8.hpp"

#include <fmt/format.h>
#include <limits>

namespace swkit::save {
namespace {

// The readers take block lengths and counts as signed 32-bit numbers, so a larger value would come
// back negative.
constexpr std::size_t kMaxLength = std::numeric_limits<std::int32_t>::max();

void putU8(Bytes& out, std::uint8_t value) { out.push_back(value); }

void putU32(Bytes& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<std::uint8_t>(value >> shift));
  }
}

// Overwrites four bytes that must already be in the buffer, low byte first like putU32.
void patchU32(Bytes& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// The length goes first, seven bits per byte from the low end, with the top bit set while more
// follow: 300 becomes 0xAC 0x02. The text must have passed checkText, or the cast to 32 bits could
// cut its size.
void putText(Bytes& out, std::string_view text) {
  auto length = static_cast<std::uint32_t>(text.size());
  while (length >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(length | 0x80));
    length >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(length));
  out.insert(out.end(), text.begin(), text.end());
}

void checkText(std::string_view text, std::string_view tag, const char* what) {
  if (text.size() > kMaxLength) {
    throw SaveError(SaveErrorKind::InvalidInput,
                    fmt::format("block '{}': a {} of {} bytes is too long", tag, what, text.size()));
  }
  if (!isValidUtf8(text)) {
    throw SaveError(SaveErrorKind::InvalidInput,
                    fmt::format("block '{}': a {} is not valid UTF-8", tag, what));
  }
}

void checkCount(std::size_t count, std::string_view tag) {
  if (count > kMaxLength) {
    throw SaveError(SaveErrorKind::InvalidInput,
                    fmt::format("block '{}': {} items are too many for one block", tag, count));
  }
}

// Writes everything up to and including the block length placeholder; gives the placeholder's
// offset.
std::size_t beginBlock(Bytes& out, std::string_view tag, BlockKind kind) {
  putU8(out, layout::kTagMarker);
  putText(out, tag);
  const std::size_t lengthAt = out.size();
  // The length is known only once the content is written, so zero holds its place. An offset is
  // returned because a pointer would not survive the buffer growing.
  putU32(out, 0);
  putU8(out, static_cast<std::uint8_t>(kind));
  putU8(out, layout::kTypeMarker);
  // This is the value type code; a dictionary adds the key type code right after it.
  putU32(out, layout::kTextTypeCode);
  return lengthAt;
}

void endBlock(Bytes& out, std::size_t lengthAt, std::string_view tag) {
  putU8(out, layout::kTerminator);
  // Counts from just after the four length bytes through the terminator; an empty list gives 11
  // plus its reserved bytes.
  const std::size_t length = out.size() - lengthAt - 4;
  if (length > kMaxLength) {
    throw SaveError(SaveErrorKind::InvalidInput,
                    fmt::format("block '{}' of {} bytes is too large", tag, length));
  }
  patchU32(out, lengthAt, static_cast<std::uint32_t>(length));
}

// Restores out to its size on entry unless the write completed.
class Rollback {
public:
  explicit Rollback(Bytes& out) : out_(out), size_(out.size()) {}
  // Shrinking back drops only what was appended since construction, also when an exception is
  // passing through.
  ~Rollback() {
    if (!done_) {
      out_.resize(size_);
    }
  }
  Rollback(const Rollback&) = delete;
  Rollback& operator=(const Rollback&) = delete;
  void commit() { done_ = true; }

private:
  Bytes& out_;
  std::size_t size_;
  bool done_ = false;
};

}  // namespace

void appendDictionaryBlock(Bytes& out, std::string_view tag, const TextDictionary& entries) {
  checkText(tag, tag, "tag");
  checkCount(entries.size(), tag);
  KeySet keys;
  keys.reserve(entries.size());
  // Keys are hashed a few entries ahead and their slots prefetched, so that the lookups of a
  // large table do not wait on memory one after the other.
  constexpr std::size_t kAhead = 16;
  std::uint32_t hashes[kAhead];
  const std::size_t n = entries.size();
  // Fills the window for the first entries; later ones are hashed in the main loop. Keys are
  // therefore hashed before checkText has seen them.
  for (std::size_t i = 0; i < n && i < kAhead; ++i) {
    hashes[i] = KeySet::hashOf(entries[i].first);
    keys.prefetch(hashes[i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto& [key, value] = entries[i];
    checkText(key, tag, "key");
    checkText(value, tag, "value");
    // The hash must be read before its slot is reused: at i = 3 slot 3 gives up entry 3's hash and
    // then takes entry 19's.
    const std::uint32_t hash = hashes[i % kAhead];
    if (i + kAhead < n) {
      hashes[i % kAhead] = KeySet::hashOf(entries[i + kAhead].first);
      keys.prefetch(hashes[i % kAhead]);
    }
    if (!keys.insert(key, hash)) {
      throw SaveError(SaveErrorKind::InvalidInput,
                      fmt::format("block '{}': the key '{}' occurs twice", tag, key));
    }
  }

  // Input checks are done by now, so this covers what can still fail: a block that proves too
  // large in endBlock, or a buffer that cannot grow.
  Rollback rollback(out);
  const std::size_t lengthAt = beginBlock(out, tag, BlockKind::Dictionary);
  putU32(out, layout::kTextTypeCode);
  for (std::size_t i = 0; i < layout::kDictionaryReserved; ++i) {
    putU8(out, 0);
  }
  // checkCount has bounded the size, so the cast loses nothing.
  putU32(out, static_cast<std::uint32_t>(entries.size()));
  for (const auto& [key, value] : entries) {
    putText(out, key);
    putText(out, value);
  }
  endBlock(out, lengthAt, tag);
  rollback.commit();
}

void appendListBlock(Bytes& out, std::string_view tag, const TextList& elements) {
  checkText(tag, tag, "tag");
  checkCount(elements.size(), tag);
  // Repeated elements are allowed in a list, unlike keys in a dictionary.
  for (const auto& element : elements) {
    checkText(element, tag, "element");
  }

  Rollback rollback(out);
  const std::size_t lengthAt = beginBlock(out, tag, BlockKind::List);
  for (std::size_t i = 0; i < layout::kListReserved; ++i) {
    putU8(out, 0);
  }
  putU32(out, static_cast<std::uint32_t>(elements.size()));
  for (const auto& element : elements) {
    putText(out, element);
  }
  endBlock(out, lengthAt, tag);
  rollback.commit();
}

void appendBlock(Bytes& out, const TagBlock& block) {
  if (const auto* entries = std::get_if<TextDictionary>(&block.content)) {
    appendDictionaryBlock(out, block.tag, *entries);
  } else {
    appendListBlock(out, block.tag, std::get<TextList>(block.content));
  }
}

Bytes encodeDictionaryBlock(std::string_view tag, const TextDictionary& entries) {
  Bytes out;
  appendDictionaryBlock(out, tag, entries);
  return out;
}

Bytes encodeListBlock(std::string_view tag, const TextList& elements) {
  Bytes out;
  appendListBlock(out, tag, elements);
  return out;
}

Bytes encodeBlock(const TagBlock& block) {
  Bytes out;
  appendBlock(out, block);
  return out;
}

}  // namespace swkit::save
