#pragma once
// Files inside a root folder (the save, resource and cache folders) and the one atomic writer.
//
// Confinement: a file named inside a root is opened from the root's own descriptor with the
// kernel refusing every step that leaves it (openat2 with RESOLVE_BENEATH and
// RESOLVE_NO_MAGICLINKS: no "..", no absolute link, no link whose target lies outside, no
// /proc magic link). The check and the open are one system call, so a symbolic link swapped in
// between a check and the open cannot redirect it. Where the kernel has no openat2 (Linux before
// 5.6, or a sandbox that filters it), the name is walked one component at a time with O_NOFOLLOW
// from the root's descriptor, which refuses every symbolic link on the way.
//
// Atomic rewrite: the bytes go to a new temporary file beside the target (created inside the
// root), which is flushed to disk (fsync) and renamed over the target; the folder is then
// flushed too, so a crash at any point leaves either the old or the new content.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace swkit {

/// A file named inside a root folder. Without a root the name is the path as given (a file the
/// user named on the command line): opened as it is, links followed.
struct RootedPath {
  std::filesystem::path root;      ///< the folder nothing may leave; empty: not confined
  std::filesystem::path relative;  ///< the name inside the root (or the whole path)

  RootedPath() = default;
  RootedPath(std::filesystem::path file) : relative(std::move(file)) {}  // NOLINT: a plain path converts
  RootedPath(std::filesystem::path rootFolder, std::filesystem::path inside)
      : root(std::move(rootFolder)), relative(std::move(inside)) {}

  bool confined() const { return !root.empty(); }
  /// The path as messages show it (root / relative).
  std::filesystem::path full() const { return confined() ? root / relative : relative; }
};

/// Why a file operation failed. The message is "cannot WHAT 'PATH': REASON".
class FileError : public std::runtime_error {
public:
  enum class Kind {
    Missing,     ///< the file (or a folder on the way) does not exist
    LeavesRoot,  ///< the name leads out of the root (a link out, an absolute link, a magic link)
    Io,          ///< anything else: permissions, a full disk, not a regular file
  };
  FileError(Kind kind, int error, std::string_view what, const std::filesystem::path& shown,
            std::string reason);
  Kind kind() const { return kind_; }
  /// The errno value behind it (0 when there is none).
  int error() const { return error_; }
  /// The WHAT and REASON parts of the message alone (no path).
  const std::string& action() const { return action_; }
  const std::string& reason() const { return reason_; }

private:
  Kind kind_;
  int error_;
  std::string action_, reason_;
};

/// An open descriptor, closed when it goes.
class FileDescriptor {
public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& o) noexcept : fd_(o.release()) {}
  FileDescriptor& operator=(FileDescriptor&& o) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  /// Closes now; the close's own result (0, or -1 with errno).
  int close();

private:
  int fd_ = -1;
};

/// How names below a root are resolved; tests choose the fallback to exercise it.
enum class BeneathMethod {
  Automatic,     ///< openat2 when the kernel has it, else the O_NOFOLLOW walk
  Openat2,       ///< openat2 only (ENOSYS when the kernel has none)
  NoFollowWalk,  ///< one component at a time with O_NOFOLLOW: every link is refused
};

/// open(2) of `relative` beneath the folder open as `dirFd`: -1 with errno set when it fails;
/// EXDEV or ELOOP when the name would lead out of the folder.
int openBeneath(int dirFd, const std::filesystem::path& relative, int flags, mode_t mode = 0,
                BeneathMethod method = BeneathMethod::Automatic);

/// Opens the root of a path (O_PATH | O_DIRECTORY), or for an unconfined path the folder it
/// names as given. Throws FileError.
FileDescriptor openRoot(const std::filesystem::path& folder);

/// Opens a file for reading: inside its root when it has one. Throws FileError (Missing,
/// LeavesRoot, Io; a folder or device is Io "not a regular file").
FileDescriptor openForReading(const RootedPath& file);

/// The whole content of a file inside its root, at most `limit` bytes (a larger file is
/// FileError Io "N bytes, more than the limit of L"). A file that grows while it is read is read
/// to its end (within the limit). Buffer: std::string or a vector of bytes; `spare` bytes of room
/// are left past the end (for a reader that looks past it). Throws FileError.
template <class Buffer>
Buffer readWholeFile(const RootedPath& file, std::uint64_t limit = UINT64_MAX, std::size_t spare = 0);

/// One atomic rewrite of a file, written in pieces. The destructor abandons an uncommitted
/// rewrite: the temporary file is removed and the target left as it was.
///
///   AtomicFileWriter w(RootedPath(cacheDir, name));
///   w.write(bytes);  ...  w.commit();
class AtomicFileWriter {
public:
  /// Creates the missing folders on the way (inside the root) and a new temporary file
  /// ".NAME.tmp-XXXXXX" beside the target. Throws FileError.
  explicit AtomicFileWriter(const RootedPath& file);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view bytes) {
    write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  }
  /// Gives the temporary file the target's permission bits (0644 for a new file), flushes it to
  /// disk and closes it. commit() does this when it has not been done.
  void flush();
  /// Renames the temporary file over the target and flushes the folder.
  void commit();
  /// Removes the temporary file; the target is left as it was.
  void abandon();

  /// The temporary file, as messages show it.
  const std::filesystem::path& tempPath() const { return tempShown_; }

private:
  std::filesystem::path shown_, tempShown_, folderShown_;
  std::string name_, tempName_;
  FileDescriptor folder_, out_;
  mode_t mode_ = 0644;
  bool flushed_ = false, done_ = false;
};

// ---- template bodies ----

namespace detail {
/// fstat of a descriptor opened for reading: the size of a regular file, else FileError Io.
std::uint64_t regularFileSize(int fd, const std::filesystem::path& shown, std::uint64_t limit);
/// read(2) into `data`, retried on EINTR: the count read, 0 at the end; FileError Io on error.
std::size_t readSome(int fd, void* data, std::size_t room, const std::filesystem::path& shown);
[[noreturn]] void overLimit(std::uint64_t size, std::uint64_t limit, const std::filesystem::path& shown);
}  // namespace detail

template <class Buffer>
Buffer readWholeFile(const RootedPath& file, std::uint64_t limit, std::size_t spare) {
  FileDescriptor in = openForReading(file);
  const std::filesystem::path shown = file.full();
  const std::uint64_t size = detail::regularFileSize(in.get(), shown, limit);
  // Straight into the buffer, sized from the file (one spare byte shows the end without a second
  // call); a file that grows meanwhile is read to its end, one more chunk of room at a time.
  Buffer bytes(static_cast<std::size_t>(size) + 1 + spare, {});
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      if (done > limit) detail::overLimit(done, limit, shown);
      bytes.resize(bytes.size() + (1 << 16));
    }
    const std::size_t n = detail::readSome(in.get(), bytes.data() + done, bytes.size() - done, shown);
    if (n == 0) break;
    done += n;
  }
  if (done > limit) detail::overLimit(done, limit, shown);
  bytes.resize(done);
  return bytes;
}

}  // namespace swkit
