#include "platform/save/block_reader.hpp"

#include "platform/save/key_set_internal.hpp"
#include "platform/save/save_error.hpp"
#include "platform/save/utf8.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <optional>
#include <unordered_set>

namespace swkit::save {
namespace {

// Bounds-checked reading over [begin, end) of the whole buffer. A read past `end` is a
// truncation when `end` is the end of the data, and a corruption when it is the end of a block
// whose length field promised less than its content needs.
class Cursor {
public:
  Cursor(std::span<const std::uint8_t> data, std::size_t pos, std::size_t end, bool endIsData)
      : data_(data), pos_(pos), end_(end), endIsData_(endIsData) {}

  std::size_t pos() const { return pos_; }
  std::size_t remaining() const { return end_ - pos_; }
  bool atEnd() const { return pos_ == end_; }

  void setTag(std::string_view tag) { tag_ = tag; }

  [[noreturn]] void corrupt(std::size_t at, std::string_view what) const {
    throw SaveError(SaveErrorKind::Corrupt,
                    fmt::format("corrupt save data at byte {}{}: {}", at, where(), what));
  }

  void need(std::size_t count, std::string_view what) const {
    if (count <= remaining()) {
      return;
    }
    if (endIsData_) {
      throw SaveError(SaveErrorKind::Truncated,
                      fmt::format("truncated save data at byte {}{}: {} needs {} bytes, {} remain", pos_,
                                  where(), what, count, remaining()));
    }
    corrupt(pos_, fmt::format("{} needs {} bytes but the block ends after {}", what, count, remaining()));
  }

  std::uint8_t u8(std::string_view what) {
    need(1, what);
    return data_[pos_++];
  }

  void expectU8(std::uint8_t expected, std::string_view what) {
    const std::size_t at = pos_;
    const std::uint8_t got = u8(what);
    if (got != expected) {
      corrupt(at, fmt::format("{} is 0x{:02X}, expected 0x{:02X}", what, got, expected));
    }
  }

  std::uint32_t u32(std::string_view what) {
    need(4, what);
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value |= std::uint32_t{data_[pos_ + i]} << (8 * i);
    }
    pos_ += 4;
    return value;
  }

  std::int32_t i32(std::string_view what) { return static_cast<std::int32_t>(u32(what)); }

  // A varint-prefixed UTF-8 text, as a view into the buffer.
  std::string_view text(std::string_view what) {
    const std::size_t at = pos_;
    std::uint64_t length = 0;
    for (int shift = 0;; shift += 7) {
      if (shift > 28) {
        corrupt(at, fmt::format("the length of the {} is longer than 5 bytes", what));
      }
      const std::uint8_t byte = u8(what);
      length |= std::uint64_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80) == 0) {
        break;
      }
    }
    if (length > std::uint64_t{0x7FFFFFFF}) {
      corrupt(at, fmt::format("the {} claims {} bytes", what, length));
    }
    need(static_cast<std::size_t>(length), what);
    std::string_view view(reinterpret_cast<const char*>(data_.data() + pos_),
                          static_cast<std::size_t>(length));
    if (!isValidUtf8(view)) {
      corrupt(pos_, fmt::format("the {} is not valid UTF-8", what));
    }
    pos_ += static_cast<std::size_t>(length);
    return view;
  }

private:
  std::string where() const { return tag_ ? fmt::format(" (block '{}')", *tag_) : std::string(); }

  std::span<const std::uint8_t> data_;
  std::size_t pos_;
  std::size_t end_;
  bool endIsData_;
  std::optional<std::string_view> tag_;
};

// Parses one block starting at `offset`. When `out` is given and `onlyTag` is empty or names
// the block's tag, the content is decoded into `out` and `kept` is set; otherwise the block is
// only checked. Gives the block's span.
BlockSpan parseBlock(std::span<const std::uint8_t> data, std::size_t offset, TagBlock* out,
                     std::optional<std::string_view> onlyTag, bool& kept) {
  kept = false;
  Cursor head(data, offset, data.size(), true);
  head.expectU8(layout::kTagMarker, "tag marker");
  const std::string_view tag = head.text("tag");
  head.setTag(tag);
  const std::size_t lengthAt = head.pos();
  const std::int32_t length = head.i32("block length");
  if (length < 0) {
    head.corrupt(lengthAt, fmt::format("negative block length {}", length));
  }
  head.need(static_cast<std::size_t>(length), "block");
  const std::size_t bodyEnd = head.pos() + static_cast<std::size_t>(length);
  const bool keep = out != nullptr && (!onlyTag || *onlyTag == tag);

  // The whole body is in the buffer, so running out inside it means a wrong block length.
  Cursor body(data, head.pos(), bodyEnd, false);
  body.setTag(tag);
  const std::size_t kindAt = body.pos();
  const std::uint8_t kindByte = body.u8("collection kind");
  if (kindByte != static_cast<std::uint8_t>(BlockKind::Dictionary) &&
      kindByte != static_cast<std::uint8_t>(BlockKind::List)) {
    body.corrupt(kindAt, fmt::format("collection kind 0x{:02X} is neither a dictionary (0x52) "
                                     "nor a list (0x53)",
                                     kindByte));
  }
  const auto kind = static_cast<BlockKind>(kindByte);
  const bool dictionary = kind == BlockKind::Dictionary;
  body.expectU8(layout::kTypeMarker, "type marker");
  const auto expectTypeCode = [&body](std::string_view what) {
    const std::size_t at = body.pos();
    const std::uint32_t code = body.u32(what);
    if (code != layout::kTextTypeCode) {
      body.corrupt(at, fmt::format("{} 0x{:08X} is not the text type code 0x{:08X}", what, code,
                                   layout::kTextTypeCode));
    }
  };
  expectTypeCode("value type code");
  if (dictionary) {
    expectTypeCode("key type code");
  }
  const std::size_t reserved = dictionary ? layout::kDictionaryReserved : layout::kListReserved;
  for (std::size_t i = 0; i < reserved; ++i) {
    body.expectU8(0, "reserved byte");
  }
  const std::size_t countAt = body.pos();
  const std::int32_t count = body.i32(dictionary ? "entry count" : "element count");
  // Each text takes at least one byte, and the terminator follows the texts; checking this
  // first keeps a hostile count from reserving memory the data cannot fill.
  const std::size_t textsPerItem = dictionary ? 2 : 1;
  const std::size_t room = body.remaining() == 0 ? 0 : body.remaining() - 1;
  if (count < 0 || static_cast<std::size_t>(count) > room / textsPerItem) {
    body.corrupt(countAt, fmt::format("count {} does not fit the block", count));
  }
  const auto items = static_cast<std::size_t>(count);

  if (dictionary) {
    TextDictionary entries;
    if (keep) {
      entries.reserve(items);
    }
    // Keys are checked for repeats once the entries are read: the table is then sized for the
    // keys that are really there, whatever count the block claims.
    std::vector<std::string_view> keys;
    keys.reserve(items);  // the count was checked against the block's size above
    const std::size_t entriesAt = body.pos();
    for (std::size_t i = 0; i < items; ++i) {
      const std::string_view key = body.text("key");
      const std::string_view value = body.text("value");
      keys.push_back(key);
      if (keep) {
        entries.emplace_back(key, value);
      }
    }
    if (const std::size_t twice = KeySet::firstDuplicate(keys); twice < keys.size()) {
      Cursor again(data, entriesAt, bodyEnd, false);
      for (std::size_t i = 0; i < twice; ++i) {
        again.text("key");
        again.text("value");
      }
      body.corrupt(again.pos(), fmt::format("the key '{}' occurs twice", keys[twice]));
    }
    if (keep) {
      out->content = std::move(entries);
    }
  } else {
    TextList elements;
    if (keep) {
      elements.reserve(items);
    }
    for (std::size_t i = 0; i < items; ++i) {
      const std::string_view element = body.text("element");
      if (keep) {
        elements.emplace_back(element);
      }
    }
    if (keep) {
      out->content = std::move(elements);
    }
  }
  body.expectU8(layout::kTerminator, "terminator");
  if (!body.atEnd()) {
    body.corrupt(body.pos(), fmt::format("the block length says {} bytes but the content ends "
                                         "{} bytes earlier",
                                         length, body.remaining()));
  }
  if (keep) {
    out->tag = std::string(tag);
    kept = true;
  }
  return BlockSpan{std::string(tag), kind, offset, bodyEnd - offset};
}

// Checks the whole buffer and gives the spans of its blocks. With `all`, every block is decoded
// into it; with `wanted` and `out`, the block of that tag is decoded into `out` and `found` set.
std::vector<BlockSpan> walk(std::span<const std::uint8_t> data, std::vector<TagBlock>* all,
                            std::optional<std::string_view> wanted, TagBlock* out, bool* found) {
  std::vector<BlockSpan> spans;
  std::unordered_set<std::string> tags;
  std::size_t offset = 0;
  while (offset < data.size()) {
    TagBlock decoded;
    TagBlock* target = nullptr;
    std::optional<std::string_view> onlyTag;
    if (all != nullptr) {
      target = &decoded;
    } else if (out != nullptr && !*found) {
      target = out;
      onlyTag = wanted;
    }
    bool kept = false;
    BlockSpan span = parseBlock(data, offset, target, onlyTag, kept);
    if (!tags.insert(span.tag).second) {
      throw SaveError(
          SaveErrorKind::Corrupt,
          fmt::format("corrupt save data at byte {}: the tag '{}' occurs twice", offset, span.tag));
    }
    if (all != nullptr) {
      all->push_back(std::move(decoded));
    } else if (kept) {
      *found = true;
    }
    offset += span.size;
    spans.push_back(std::move(span));
  }
  return spans;
}

TagBlock findBlock(std::span<const std::uint8_t> data, std::string_view tag) {
  TagBlock block;
  bool found = false;
  walk(data, nullptr, tag, &block, &found);
  if (!found) {
    throw SaveError(SaveErrorKind::MissingTag, fmt::format("no block for the tag '{}'", tag));
  }
  return block;
}

void expectKind(const TagBlock& block, BlockKind kind) {
  if (block.kind() != kind) {
    throw SaveError(SaveErrorKind::WrongKind,
                    fmt::format("the block of the tag '{}' is a {}, not a {}", block.tag,
                                blockKindName(block.kind()), blockKindName(kind)));
  }
}

}  // namespace

std::vector<BlockSpan> scanBlocks(std::span<const std::uint8_t> data) {
  return walk(data, nullptr, std::nullopt, nullptr, nullptr);
}

std::vector<std::string> blockTags(std::span<const std::uint8_t> data) {
  std::vector<std::string> tags;
  for (auto& span : scanBlocks(data)) {
    tags.push_back(std::move(span.tag));
  }
  return tags;
}

std::vector<TagBlock> readBlocks(std::span<const std::uint8_t> data) {
  std::vector<TagBlock> blocks;
  walk(data, &blocks, std::nullopt, nullptr, nullptr);
  return blocks;
}

TagBlock readBlock(std::span<const std::uint8_t> data, std::string_view tag) { return findBlock(data, tag); }

TextDictionary readDictionary(std::span<const std::uint8_t> data, std::string_view tag) {
  TagBlock block = findBlock(data, tag);
  expectKind(block, BlockKind::Dictionary);
  return std::get<TextDictionary>(std::move(block.content));
}

TextList readList(std::span<const std::uint8_t> data, std::string_view tag) {
  TagBlock block = findBlock(data, tag);
  expectKind(block, BlockKind::List);
  return std::get<TextList>(std::move(block.content));
}

}  // namespace swkit::save
