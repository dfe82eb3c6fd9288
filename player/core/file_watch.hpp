#pragma once
// What `swplay run --watch` waits on: changes to a set of files (inotify on their folders, so a
// file that an editor replaces by renaming a new copy over it is still seen) and the signals
// that end the watch (SIGINT, SIGTERM, read through a signal descriptor instead of a handler).

#include <filesystem>
#include <string>
#include <vector>

namespace swkit {

class FileWatch {
public:
  /// Watches the files; throws std::runtime_error when the system refuses.
  explicit FileWatch(const std::vector<std::filesystem::path>& files);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  /// Readable when a change may be waiting.
  int fd() const { return fd_; }
  /// Takes the pending notifications without blocking; true when one names a watched file, or
  /// when the kernel's notification queue overflowed (a change may have been dropped). After
  /// a change it waits until the folder has been quiet for a moment, so a save that writes twice
  /// is one change.
  bool takeChange();

private:
  bool drain();
  int fd_ = -1;
  struct Watched {
    int wd;
    std::string name;
  };
  std::vector<Watched> watched_;
};

/// SIGINT and SIGTERM as a descriptor: blocked for the process while it lives.
class StopSignals {
public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  int fd() const { return fd_; }
  /// True when one arrived (taken without blocking).
  bool take();

private:
  int fd_ = -1;
  bool blocked_ = false;
};

/// Blocks until one of the descriptors is readable.
void waitReadable(const std::vector<int>& fds);

}  // namespace swkit
