#include "platform/save/save_file.hpp"

#include "platform/save/block_reader.hpp"
#include "platform/save/block_writer.hpp"
#include "platform/save/save_error.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace swkit::save {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void ioError(std::string_view what, const fs::path& path, int error) {
  throw SaveError(SaveErrorKind::Io,
                  fmt::format("cannot {} '{}': {}", what, path.string(), std::strerror(error)));
}

// Closes a descriptor it owns.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { reset(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the result.
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

private:
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  int fd_;
};

// Removes the temporary file unless it was renamed.
class TempFileGuard {
public:
  explicit TempFileGuard(fs::path path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    if (!path_.empty()) {
      ::unlink(path_.c_str());
    }
  }
  TempFileGuard(const TempFileGuard&) = delete;
  TempFileGuard& operator=(const TempFileGuard&) = delete;
  void release() { path_.clear(); }

private:
  fs::path path_;
};

void writeAll(int fd, std::span<const std::uint8_t> bytes, const fs::path& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      ioError("write", path, errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

void syncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    ioError("open the folder", folder, errno);
  }
  Descriptor dir(fd);
  if (::fsync(dir.get()) != 0 && errno != EINVAL) {
    ioError("flush the folder", folder, errno);
  }
}

// Runs a load step and prefixes its errors with the file name.
template <typename F>
auto withFileName(const fs::path& file, F&& step) {
  try {
    return step();
  } catch (const SaveError& error) {
    if (error.kind() == SaveErrorKind::MissingFile || error.kind() == SaveErrorKind::Io) {
      throw;
    }
    throw SaveError(error.kind(), fmt::format("save file '{}': {}", file.string(), error.what()));
  }
}

// The save data `existing` (whose blocks are `spans`) with the block of `tag` replaced by what
// `append` writes (or that block appended when the tag is new).
template <typename Append>
Bytes replaceWith(std::span<const std::uint8_t> existing, const std::vector<BlockSpan>& spans,
                  std::string_view tag, Append&& append) {
  Bytes out;
  out.reserve(existing.size() + 64);
  bool replaced = false;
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

void writeFileAtomically(const fs::path& file, std::span<const std::uint8_t> bytes,
                         const AtomicWriteHooks& hooks) {
  if (file.filename().empty()) {
    throw SaveError(SaveErrorKind::Io, fmt::format("cannot write '{}': not a file name", file.string()));
  }
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    ioError("create the folder", folder, ec.value());
  }

  mode_t mode = 0644;
  struct stat old {};
  if (::stat(file.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  }

  std::string tempName = ".";
  tempName.append(file.filename().string()).append(".tmp-XXXXXX");
  std::string pattern = (folder / tempName).string();
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    ioError("create a temporary file in", folder, errno);
  }
  const fs::path temp(pattern);
  TempFileGuard guard(temp);
  Descriptor out(fd);
  const auto step = [&](WriteStep at) {
    if (hooks.atStep) hooks.atStep(at, temp);
  };
  step(WriteStep::TempCreated);
  const std::size_t half = bytes.size() / 2;
  writeAll(out.get(), bytes.first(half), temp);
  step(WriteStep::HalfWritten);
  writeAll(out.get(), bytes.subspan(half), temp);
  if (::fchmod(out.get(), mode) != 0) {
    ioError("set the permissions of", temp, errno);
  }
  if (::fsync(out.get()) != 0) {
    ioError("flush", temp, errno);
  }
  if (out.close() != 0) {
    ioError("close", temp, errno);
  }
  step(WriteStep::Written);
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    ioError("replace", file, errno);
  }
  guard.release();
  syncFolder(folder);
}

Bytes readFileBytes(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      throw SaveError(SaveErrorKind::MissingFile,
                      fmt::format("save file '{}' does not exist", file.string()));
    }
    ioError("open", file, errno);
  }
  Descriptor in(fd);
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) {
    ioError("read", file, errno);
  }
  if (!S_ISREG(info.st_mode)) {
    throw SaveError(SaveErrorKind::Io, fmt::format("cannot read '{}': not a regular file", file.string()));
  }
  // Read straight into the buffer, sized from the file; a file that grows meanwhile is read to
  // its end, one more chunk of room at a time.
  Bytes bytes(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      bytes.resize(bytes.size() + (1 << 16));
    }
    const ssize_t n = ::read(in.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      ioError("read", file, errno);
    }
    if (n == 0) {
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

namespace {

// Saves what `append` writes as the block of `tag` into the file.
template <typename Append>
SaveReport saveWith(const fs::path& file, std::string_view tag, Append&& append,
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
    report.corruptCopy = corruptCopyOf(file);
    report.reason = error.what();
  }
  const std::span<const std::uint8_t> kept =
      report.replacedCorrupt ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(existing);
  const Bytes updated = withFileName(file, [&] { return replaceWith(kept, spans, tag, append); });
  if (report.replacedCorrupt) {
    writeFileAtomically(report.corruptCopy, existing);
  }
  writeFileAtomically(file, updated, hooks);
  return report;
}

}  // namespace

fs::path corruptCopyOf(const fs::path& file) {
  fs::path copy = file;
  copy += ".corrupt";
  return copy;
}

Bytes replaceTagBlock(std::span<const std::uint8_t> existing, const TagBlock& block) {
  return replaceWith(existing, scanBlocks(existing), block.tag, [&](Bytes& out) { appendBlock(out, block); });
}

SaveReport saveBlock(const fs::path& file, const TagBlock& block, const AtomicWriteHooks& hooks) {
  return saveWith(
      file, block.tag, [&](Bytes& out) { appendBlock(out, block); }, hooks);
}

SaveReport saveDictionary(const fs::path& file, std::string_view tag, const TextDictionary& entries) {
  return saveWith(file, tag, [&](Bytes& out) { appendDictionaryBlock(out, tag, entries); }, {});
}

SaveReport saveList(const fs::path& file, std::string_view tag, const TextList& elements) {
  return saveWith(file, tag, [&](Bytes& out) { appendListBlock(out, tag, elements); }, {});
}

TextDictionary loadDictionary(const fs::path& file, std::string_view tag) {
  const Bytes bytes = readFileBytes(file);
  return withFileName(file, [&] { return readDictionary(bytes, tag); });
}

TextList loadList(const fs::path& file, std::string_view tag) {
  const Bytes bytes = readFileBytes(file);
  return withFileName(file, [&] { return readList(bytes, tag); });
}

std::vector<std::string> loadTags(const fs::path& file) {
  const Bytes bytes = readFileBytes(file);
  return withFileName(file, [&] { return blockTags(bytes); });
}

}  // namespace swkit::save
