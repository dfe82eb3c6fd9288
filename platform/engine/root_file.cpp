#include "platform/engine/root_file.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace swkit {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int error, std::string_view what, const fs::path& shown, bool confined = false) {
  FileError::Kind kind = FileError::Kind::Io;
  std::string reason = std::strerror(error);
  if (error == ENOENT) {
    kind = FileError::Kind::Missing;
  } else if (confined && (error == EXDEV || error == ELOOP)) {
    kind = FileError::Kind::LeavesRoot;
    reason = "the name leads out of the folder";
  }
  throw FileError(kind, error, what, shown, std::move(reason));
}

/// The components of a name below a root; false for one that cannot stay below it (absolute,
/// or with a ".." component).
bool componentsBelow(const fs::path& relative, std::vector<std::string>& out) {
  out.clear();
  if (relative.is_absolute()) return false;
  for (const fs::path& part : relative) {
    const std::string& s = part.native();
    if (s == "..") return false;
    if (!s.empty() && s != ".") out.push_back(s);
  }
  return true;
}

/// The O_NOFOLLOW walk: each folder on the way opened from the one before, no link followed.
int openByWalk(int dirFd, const fs::path& relative, int flags, mode_t mode) {
  std::vector<std::string> parts;
  if (!componentsBelow(relative, parts)) {
    errno = EXDEV;
    return -1;
  }
  FileDescriptor held;
  int at = dirFd;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    int next = ::openat(at, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      // A link where a folder should be is refused as a link, not as "not a folder".
      struct stat st {};
      if (errno == ENOTDIR && ::fstatat(at, parts[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode))
        errno = ELOOP;
      return -1;
    }
    held = FileDescriptor(next);
    at = next;
  }
  const char* last = parts.empty() ? "." : parts.back().c_str();
  int fd = ::openat(at, last, flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd >= 0 && (flags & O_PATH)) {
    // O_PATH with O_NOFOLLOW opens a link itself instead of refusing it.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
      ::close(fd);
      errno = ELOOP;
      return -1;
    }
  }
  return fd;
}

/// A fresh temporary name beside `name`: ".NAME.tmp-" and six random letters or digits.
std::string temporaryName(const std::string& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[6] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    // No entropy to be had: the address and time still differ between tries.
    uint64_t v = static_cast<uint64_t>(::getpid()) * 2654435761u ^ static_cast<uint64_t>(::time(nullptr)) ^
                 reinterpret_cast<uintptr_t>(&random);
    std::memcpy(random, &v, sizeof random);
  }
  std::string out = "." + name + ".tmp-";
  for (unsigned char r : random) out += kLetters[r % (sizeof kLetters - 1)];
  return out;
}

}  // namespace

FileError::FileError(Kind kind, int error, std::string_view what, const fs::path& shown, std::string reason)
    : std::runtime_error(fmt::format("cannot {} '{}': {}", what, shown.string(), reason)),
      kind_(kind),
      error_(error),
      action_(what),
      reason_(std::move(reason)) {}

// ---- descriptors ------------------------------------------------------------------------------

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.release();
  }
  return *this;
}

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

int FileDescriptor::close() { return fd_ < 0 ? 0 : ::close(release()); }

// ---- confined opens ---------------------------------------------------------------------------

int openBeneath(int dirFd, const fs::path& relative, int flags, mode_t mode, BeneathMethod method) {
  if (method != BeneathMethod::NoFollowWalk) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const char* name = relative.empty() ? "." : relative.c_str();
    // EAGAIN: a rename or mount elsewhere raced the walk through a ".." (the kernel cannot tell
    // the result stays beneath); the kernel asks for another try. A few are plenty.
    long fd = -1;
    for (int tries = 0; tries < 16; ++tries) {
      fd = ::syscall(SYS_openat2, dirFd, name, &how, sizeof how);
      if (fd >= 0 || errno != EAGAIN) break;
    }
    // ENOSYS: no openat2 in this kernel; EPERM: a sandbox's filter refuses the call itself.
    if (fd >= 0 || method == BeneathMethod::Openat2 || (errno != ENOSYS && errno != EPERM))
      return static_cast<int>(fd);
  }
  return openByWalk(dirFd, relative, flags, mode);
}

FileDescriptor openRoot(const fs::path& folder) {
  const fs::path at = folder.empty() ? fs::path(".") : folder;
  int fd = ::open(at.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(errno, "open the folder", at);
  return FileDescriptor(fd);
}

FileDescriptor openForReading(const RootedPath& file) {
  // O_NONBLOCK: a FIFO planted under the name is refused below instead of blocking the open.
  constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
  int fd = -1;
  if (file.confined()) {
    FileDescriptor root = openRoot(file.root);
    fd = openBeneath(root.get(), file.relative, kFlags);
  } else {
    fd = ::open(file.relative.c_str(), kFlags);
  }
  if (fd < 0) fail(errno, "open", file.full(), file.confined());
  return FileDescriptor(fd);
}

namespace detail {

uint64_t regularFileSize(int fd, const fs::path& shown, uint64_t limit) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) fail(errno, "read", shown);
  if (!S_ISREG(info.st_mode)) throw FileError(FileError::Kind::Io, 0, "read", shown, "not a regular file");
  const auto size = static_cast<uint64_t>(info.st_size);
  if (size > limit) overLimit(size, limit, shown);
  return size;
}

size_t readSome(int fd, void* data, size_t room, const fs::path& shown) {
  for (;;) {
    const ssize_t n = ::read(fd, data, room);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) fail(errno, "read", shown);
  }
}

void overLimit(uint64_t size, uint64_t limit, const fs::path& shown) {
  throw FileError(FileError::Kind::Io, EFBIG, "read", shown,
                  fmt::format("{} bytes, more than the limit of {}", size, limit));
}

}  // namespace detail

// ---- the atomic writer ------------------------------------------------------------------------

AtomicFileWriter::AtomicFileWriter(const RootedPath& file) : shown_(file.full()) {
  name_ = file.relative.filename().string();
  if (name_.empty() || name_ == "." || name_ == "..")
    throw FileError(FileError::Kind::Io, 0, "write", shown_, "not a file name");
  const fs::path folder = file.relative.parent_path();
  folderShown_ = shown_.has_parent_path() ? shown_.parent_path() : fs::path(".");
  constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY;
  if (!file.confined()) {
    std::error_code ec;
    fs::create_directories(folderShown_, ec);
    if (ec) fail(ec.value(), "create the folder", folderShown_);
    int fd = ::open(folderShown_.c_str(), kFolderFlags | O_CLOEXEC);
    if (fd < 0) fail(errno, "open the folder", folderShown_);
    folder_ = FileDescriptor(fd);
  } else {
    // The root itself is the app's own setting and is created as it is named; every folder
    // below it is made and opened from the root's descriptor.
    std::error_code ec;
    fs::create_directories(file.root, ec);
    if (ec) fail(ec.value(), "create the folder", file.root);
    FileDescriptor root = openRoot(file.root);
    std::vector<std::string> parts;
    if (!componentsBelow(folder, parts)) fail(EXDEV, "create the folder", folderShown_, true);
    FileDescriptor at;  // the folder reached so far; the root while empty
    fs::path prefix;
    for (const std::string& part : parts) {
      prefix /= part;
      int fd = openBeneath(root.get(), prefix, O_PATH | O_DIRECTORY);
      if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(at ? at.get() : root.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
          fail(errno, "create the folder", file.root / prefix);
        fd = openBeneath(root.get(), prefix, O_PATH | O_DIRECTORY);
      }
      if (fd < 0) fail(errno, "open the folder", file.root / prefix, true);
      at = FileDescriptor(fd);
    }
    int fd = openBeneath(root.get(), folder, kFolderFlags);
    if (fd < 0) fail(errno, "open the folder", folderShown_, true);
    folder_ = FileDescriptor(fd);
  }
  // The target keeps its permission bits. Inside a root a link under the name is not followed
  // for them (the rename replaces the link itself).
  struct stat old {};
  if (::fstatat(folder_.get(), name_.c_str(), &old, file.confined() ? AT_SYMLINK_NOFOLLOW : 0) == 0 &&
      S_ISREG(old.st_mode))
    mode_ = old.st_mode & 07777;
  for (int attempt = 0;; ++attempt) {
    tempName_ = temporaryName(name_);
    int fd = ::openat(folder_.get(), tempName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
    if (fd >= 0) {
      out_ = FileDescriptor(fd);
      break;
    }
    if (errno != EEXIST || attempt == 100) fail(errno, "create a temporary file in", folderShown_);
  }
  tempShown_ = folderShown_ / tempName_;
}

AtomicFileWriter::~AtomicFileWriter() {
  if (!done_) abandon();
}

void AtomicFileWriter::write(std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(out_.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "write", tempShown_);
    }
    done += static_cast<size_t>(n);
  }
}

void AtomicFileWriter::flush() {
  if (flushed_) return;
  if (::fchmod(out_.get(), mode_) != 0) fail(errno, "set the permissions of", tempShown_);
  if (::fsync(out_.get()) != 0) fail(errno, "flush", tempShown_);
  if (out_.close() != 0) fail(errno, "close", tempShown_);
  flushed_ = true;
}

void AtomicFileWriter::commit() {
  flush();
  if (::renameat(folder_.get(), tempName_.c_str(), folder_.get(), name_.c_str()) != 0)
    fail(errno, "replace", shown_);
  done_ = true;
  // EINVAL: a file system that cannot flush a folder; the rename stands.
  if (::fsync(folder_.get()) != 0 && errno != EINVAL) fail(errno, "flush the folder", folderShown_);
}

void AtomicFileWriter::abandon() {
  if (done_) return;
  done_ = true;
  out_.close();
  ::unlinkat(folder_.get(), tempName_.c_str(), 0);
}

}  // namespace swkit
