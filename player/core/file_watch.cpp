#include "player/core/file_watch.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace swkit {

namespace {

/// A save counts as done once the folder has had no event for this long.
constexpr int kQuietMs = 50;

// A timeout of 0 only looks and returns at once. A poll that fails or is interrupted counts as not
// readable.
bool readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0 && (p.revents & POLLIN);
}

}  // namespace

FileWatch::FileWatch(const std::vector<std::filesystem::path>& files) {
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error(std::string("cannot watch files: ") + std::strerror(errno));
  for (const std::filesystem::path& f : files) {
    // A bare name such as "a.json" has no parent path, so the current folder is watched for it.
    std::filesystem::path dir = f.parent_path().empty() ? std::filesystem::path(".") : f.parent_path();
    // Whole writes and files renamed into place; a file being created is seen when it is closed.
    int wd = ::inotify_add_watch(fd_, dir.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    if (wd < 0) {
      // The reason is saved first because close may overwrite errno. The descriptor is closed by
      // hand since the destructor does not run when a constructor throws.
      std::string why = std::strerror(errno);
      ::close(fd_);
      throw std::runtime_error("cannot watch " + dir.string() + ": " + why);
    }
    // Files in the same folder get the same watch descriptor, so the name is needed to tell them
    // apart.
    watched_.push_back({wd, f.filename().string()});
  }
}

FileWatch::~FileWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileWatch::drain() {
  bool hit = false;
  alignas(inotify_event) std::array<char, 4096> buf;
  for (;;) {
    ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n <= 0) break;
    for (ssize_t off = 0; off < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf.data() + off);
      // The kernel's queue ran over and events were dropped: a watched file may have changed
      // among them, so it counts as a change.
      if (ev->mask & IN_Q_OVERFLOW) hit = true;
      if (ev->len > 0)
        for (const Watched& w : watched_)
          if (w.wd == ev->wd && w.name == ev->name) hit = true;
      off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
    }
  }
  return hit;
}

// Events for other files are consumed and give false. After a match, any event in the watched
// folders restarts the quiet time, and what those later events name no longer matters.
bool FileWatch::takeChange() {
  if (!readable(fd_, 0) || !drain()) return false;
  while (readable(fd_, kQuietMs)) drain();
  return true;
}

StopSignals::StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Blocking comes before the descriptor is made: an unblocked signal would take its normal
  // action, ending the process by default, instead of waiting to be read.
  if (::sigprocmask(SIG_BLOCK, &set, nullptr) == 0) blocked_ = true;
  fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
}

StopSignals::~StopSignals() {
  if (fd_ >= 0) ::close(fd_);
  // Unblocks only if the constructor's blocking succeeded. A signal still pending at this point is
  // delivered now and takes its normal action.
  if (blocked_) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  }
}

// Takes at most one signal per call; an empty descriptor makes the read fail and gives false.
bool StopSignals::take() {
  if (fd_ < 0) return false;
  signalfd_siginfo info;
  return ::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info);
}

void waitReadable(const std::vector<int>& fds) {
  std::vector<pollfd> p;
  for (int fd : fds)
    if (fd >= 0) p.push_back({fd, POLLIN, 0});
  while (::poll(p.data(), p.size(), -1) < 0 && errno == EINTR) {}
}

}  // namespace swkit
