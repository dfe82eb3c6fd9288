#include "platform/save/save_file.hpp"

#include "platform/save/block_reader.hpp"
#include "platform/save/block_writer.hpp"
#include "platform/save/save_error.hpp"
#include "platform/save/save_path.hpp"

#include <fmt/format.h>

namespace swkit::save {
namespace {

namespace fs = std::filesystem;

// A file-layer error as the save library's: a missing file, a name that leads out of its root
// (named as the user gave it, with the link that does it), or an input-output error.
[[noreturn]] void rethrow(const FileError& error, const RootedPath& file) {
  switch (error.kind()) {
    case FileError::Kind::Missing:
      throw SaveError(SaveErrorKind::MissingFile,
                      fmt::format("save file '{}' does not exist", file.full().string()));
    case FileError::Kind::LeavesRoot: {
      std::string why = linkOutOfRoot(file.root, file.relative);
      if (why.empty()) why = "a symbolic link on the way leads out of the folder";
      throw SaveError(SaveErrorKind::BadIdentifier,
                      fmt::format("file name '{}' refused: {}", file.relative.string(), why));
    }
    case FileError::Kind::Io:
      break;
  }
  throw SaveError(SaveErrorKind::Io, error.what());
}

// Runs a load step and prefixes its errors with the file name.
template <typename F>
auto withFileName(const RootedPath& file, F&& step) {
  try {
    return step();
  } catch (const SaveError& error) {
    if (error.kind() == SaveErrorKind::MissingFile || error.kind() == SaveErrorKind::Io) {
      throw;
    }
    throw SaveError(error.kind(), fmt::format("save file '{}': {}", file.full().string(), error.what()));
  }
}

// The save data `existing` (whose blocks are `spans`) with the block of `tag` replaced by what
// `append` writes (or that block appended when the tag is new).
template <typename Append>
Bytes replaceWith(std::span<const std::uint8_t> existing, const std::vector<BlockSpan>& spans,
                  std::string_view tag, Append&& append) {
  Bytes out;
  // The 64 is spare room, not a limit; a larger block makes the buffer grow.
  out.reserve(existing.size() + 64);
  bool replaced = false;
  // The spans must come from a scan of these same bytes. Other blocks are copied byte for byte,
  // not decoded and encoded again, and a replaced block keeps its position. A scan refuses
  // duplicate tags, so the new block is written at most once.
  for (const BlockSpan& span : spans) {
    if (span.tag == tag) {
      append(out);
      replaced = true;
    } else {
      const auto first = existing.begin() + static_cast<std::ptrdiff_t>(span.offset);
      out.insert(out.end(), first, first + static_cast<std::ptrdiff_t>(span.size));
    }
  }
  if (!replaced) {
    append(out);
  }
  return out;
}

}  // namespace

void writeFileAtomically(const RootedPath& file, std::span<const std::uint8_t> bytes,
                         const AtomicWriteHooks& hooks) {
  try {
    AtomicFileWriter out(file);
    const auto step = [&](WriteStep at) {
      if (hooks.atStep) hooks.atStep(at, out.tempPath());
    };
    step(WriteStep::TempCreated);
    const std::size_t half = bytes.size() / 2;
    out.write(bytes.first(half));
    step(WriteStep::HalfWritten);
    out.write(bytes.subspan(half));
    out.flush();
    step(WriteStep::Written);
    out.commit();
  } catch (const FileError& error) {
    // A missing file cannot stop a write: what is missing is a folder on the way.
    if (error.kind() == FileError::Kind::Missing) throw SaveError(SaveErrorKind::Io, error.what());
    rethrow(error, file);
  }
}

Bytes readFileBytes(const RootedPath& file) {
  try {
    return readWholeFile<Bytes>(file);
  } catch (const FileError& error) {
    rethrow(error, file);
  }
}

namespace {

// Saves what `append` writes as the block of `tag` into the file.
template <typename Append>
SaveReport saveWith(const RootedPath& file, std::string_view tag, Append&& append,
                    const AtomicWriteHooks& hooks) {
  Bytes existing;
  try {
    existing = readFileBytes(file);
  } catch (const SaveError& error) {
    if (error.kind() != SaveErrorKind::MissingFile) {
      throw;
    }
  }
  SaveReport report;
  std::vector<BlockSpan> spans;
  try {
    spans = scanBlocks(existing);
  } catch (const SaveError& error) {
    if (error.kind() != SaveErrorKind::Truncated && error.kind() != SaveErrorKind::Corrupt) {
      throw;
    }
    // Not save data: keep its bytes beside it, then write a whole file of the new block.
    report.replacedCorrupt = true;
    report.corruptCopy = corruptCopyOf(file).full();
    report.reason = error.what();
  }
  const std::span<const std::uint8_t> kept =
      report.replacedCorrupt ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(existing);
  const Bytes updated = withFileName(file, [&] { return replaceWith(kept, spans, tag, append); });
  if (report.replacedCorrupt) {
    writeFileAtomically(corruptCopyOf(file), existing);
  }
  writeFileAtomically(file, updated, hooks);
  return report;
}

}  // namespace

RootedPath corruptCopyOf(const RootedPath& file) {
  RootedPath copy = file;
  copy.relative += ".corrupt";
  return copy;
}

Bytes replaceTagBlock(std::span<const std::uint8_t> existing, const TagBlock& block) {
  return replaceWith(existing, scanBlocks(existing), block.tag, [&](Bytes& out) { appendBlock(out, block); });
}

SaveReport saveBlock(const RootedPath& file, const TagBlock& block, const AtomicWriteHooks& hooks) {
  return saveWith(
      file, block.tag, [&](Bytes& out) { appendBlock(out, block); }, hooks);
}

SaveReport saveDictionary(const RootedPath& file, std::string_view tag, const TextDictionary& entries) {
  return saveWith(file, tag, [&](Bytes& out) { appendDictionaryBlock(out, tag, entries); }, {});
}

SaveReport saveList(const RootedPath& file, std::string_view tag, const TextList& elements) {
  return saveWith(file, tag, [&](Bytes& out) { appendListBlock(out, tag, elements); }, {});
}

TextDictionary loadDictionary(const RootedPath& file, std::string_view tag) {
  const Bytes bytes = readFileBytes(file);
  return withFileName(file, [&] { return readDictionary(bytes, tag); });
}

TextList loadList(const RootedPath& file, std::string_view tag) {
  const Bytes bytes = readFileBytes(file);
  return withFileName(file, [&] { return readList(bytes, tag); });
}

std::vector<std::string> loadTags(const RootedPath& file) {
  const Bytes bytes = readFileBytes(file);
  return withFileName(file, [&] { return blockTags(bytes); });
}

}  // namespace swkit::save
