// The watcher behind `swplay run --watch`: changes to other files are not changes, and a burst
// of writes that overflows the kernel's notification queue still counts as a change.

#include "player/core/file_watch.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.hpp"

namespace swkit {
namespace {

// Opens and closes a file for writing: one close-after-write notification.
void touch(const std::filesystem::path& p) {
  int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
}

size_t kernelQueueLimit() {
  size_t n = 16384;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> n;
  return n;
}

TEST(FileWatch, OtherFilesAreNotAChangeButTheWatchedOneIs) {
  test::TempDir dir;
  touch(dir / "scene.json");
  FileWatch watch({dir / "scene.json"});
  for (int i = 0; i < 10; ++i) touch(dir / ("other" + std::to_string(i % 2)));
  EXPECT_FALSE(watch.takeChange());
  touch(dir / "scene.json");
  EXPECT_TRUE(watch.takeChange());
  EXPECT_FALSE(watch.takeChange());
}

// More notifications than the kernel queues: the watched file's own event is dropped, only the
// overflow is left to say that something happened.
TEST(FileWatch, ABurstPastTheKernelQueueStillCountsAsAChange) {
  const size_t limit = kernelQueueLimit();
  if (limit > 1'000'000) GTEST_SKIP() << "the notification queue holds " << limit << " events";
  test::TempDir dir;
  touch(dir / "scene.json");
  FileWatch watch({dir / "scene.json"});
  // Two names in turn: the kernel folds an event into an identical one right before it.
  for (size_t i = 0; i < limit + 100; ++i) touch(dir / (i % 2 ? "noise-a" : "noise-b"));
  touch(dir / "scene.json");
  EXPECT_TRUE(watch.takeChange());
  EXPECT_FALSE(watch.takeChange()) << "the overflow is taken once";
}

}  // namespace
}  // namespace swkit
