#pragma once

#include "platform/engine/root_file.hpp"
#include "platform/save/tag_block.hpp"

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace swkit::save {

// Test points inside writeFileAtomically.
// The steps of an atomic rewrite, in order, for fault injection in tests.
enum class WriteStep {
  TempCreated,  // the temporary file exists, nothing is written to it yet
  HalfWritten,  // half of the bytes are in the temporary file
  Written,      // every byte is written and flushed; the rename comes next
};

struct AtomicWriteHooks {
  // Called with the temporary file at each step of the rewrite. Throwing from it abandons the
  // write: the temporary file is removed and the target is left as it was.
  std::function<void(WriteStep step, const std::filesystem::path& tempFile)> atStep;
};

// Every file below is a RootedPath: a plain path is used as given; a file named inside a root
// folder (ResolvedPath::location) is opened so that nothing reached through its name lies outside
// the root (platform/engine/root_file.hpp). A name that leads out of the root is SaveError
// BadIdentifier "file name 'NAME' refused: the symbolic link 'LINK' leads out of the folder".

// Replaces the file's content with the bytes so that a crash at any point leaves either the old
// or the new content (AtomicFileWriter): the bytes go to a new temporary file in the same folder,
// which is flushed to disk (fsync) and renamed over the file; the folder is then flushed too.
// Missing parent folders are created. The file keeps its permission bits; a new file gets 0644.
// Throws SaveError Io (or BadIdentifier, above); the target is untouched then.
void writeFileAtomically(const RootedPath& file, std::span<const std::uint8_t> bytes,
                         const AtomicWriteHooks& hooks = {});

// The whole content of the file. Throws SaveError MissingFile when it does not exist, Io when
// it cannot be read.
Bytes readFileBytes(const RootedPath& file);

// The file content that results from saving the block into save data holding `existing`: the
// block of the same tag is replaced where it stands, other blocks stay in their order, a new
// tag is appended. Throws the block reader's errors when `existing` is not valid save data and
// the block writer's when the block cannot be written.
Bytes replaceTagBlock(std::span<const std::uint8_t> existing, const TagBlock& block);

// What a save did with the file it rewrote.
struct SaveReport {
  // True when the file held no valid save data (cut short, a bad block, garbage): it was
  // replaced by a file holding only the saved block, and its old bytes went to `corruptCopy`.
  bool replacedCorrupt = false;
  // The file beside it that keeps the old bytes: the file's name + ".corrupt".
  std::filesystem::path corruptCopy;
  // Why the old bytes were not save data (the block reader's message).
  std::string reason;
};

// The file that keeps the bytes of a corrupt save file: NAME.corrupt beside it.
RootedPath corruptCopyOf(const RootedPath& file);

// Saves the block into the save file, replacing only the block of the same tag; a missing file
// is created. A file that exists but is not valid save data (SaveError Truncated or Corrupt)
// would block every later save: its bytes are first copied to NAME.corrupt (replacing an older
// copy), then the file is replaced by one that holds the new block alone; the report says so.
// A file that cannot be read (SaveError Io) is an error and is left untouched. Every write is
// atomic (writeFileAtomically).
SaveReport saveBlock(const RootedPath& file, const TagBlock& block, const AtomicWriteHooks& hooks = {});

// saveBlock of a dictionary block.
SaveReport saveDictionary(const RootedPath& file, std::string_view tag, const TextDictionary& entries);

// saveBlock of a list block.
SaveReport saveList(const RootedPath& file, std::string_view tag, const TextList& elements);

// The dictionary of the tag in the save file. SaveError MissingFile, MissingTag, WrongKind,
// Truncated, Corrupt or Io, with the file name in the message.
TextDictionary loadDictionary(const RootedPath& file, std::string_view tag);

// The list of the tag in the save file; errors as loadDictionary.
TextList loadList(const RootedPath& file, std::string_view tag);

// The tags of the save file's blocks in file order; errors as loadDictionary.
std::vector<std::string> loadTags(const RootedPath& file);

}  // namespace swkit::save
