// The engine's preference store.
#include "platform/engine/prefs.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include "tests/support/temp_dir.hpp"

namespace swkit {
namespace {

namespace fs = std::filesystem;

class PrefsTest : public ::testing::Test {
protected:
  std::unique_ptr<Engine> engine() {
    auto e = std::make_unique<Engine>();
    e->paths.saveDir = root_ / "save";
    return e;
  }
  test::TempDir dir_;
  const fs::path root_ = dir_.path();
};

TEST_F(PrefsTest, KindsDefaultsAndDeletion) {
  auto e = engine();
  Preferences& p = e->service<Preferences>();
  EXPECT_EQ(p.getInt("n"), 0);
  EXPECT_EQ(p.getFloat("f"), 0.0f);
  EXPECT_EQ(p.getString("s"), "");
  EXPECT_EQ(p.getInt("n", 5), 5);
  EXPECT_FALSE(p.hasKey("n"));

  p.setInt("n", -42);
  p.setFloat("f", 0.1f);
  p.setString("s", std::string("a\0b ü", 6));
  EXPECT_EQ(p.getInt("n"), -42);
  EXPECT_EQ(p.getFloat("f"), 0.1f);
  EXPECT_EQ(p.getString("s"), std::string("a\0b ü", 6));
  // One kind per key: reading it as another kind gives the fallback; setting replaces the kind.
  EXPECT_EQ(p.getString("n"), "");
  EXPECT_EQ(p.getFloat("n"), 0.0f);
  EXPECT_TRUE(p.hasKey("n"));
  p.setString("n", "now text");
  EXPECT_EQ(p.getInt("n"), 0);
  EXPECT_EQ(p.getString("n"), "now text");
  // Keys are case-sensitive and may be empty.
  p.setInt("", 1);
  EXPECT_FALSE(p.hasKey("N"));
  EXPECT_EQ(p.getInt(""), 1);

  p.deleteKey("n");
  EXPECT_FALSE(p.hasKey("n"));
  p.deleteAll();
  EXPECT_FALSE(p.hasKey("f"));
  EXPECT_EQ(p.databasePath(), root_ / "save" / Preferences::kFileName);
}

TEST_F(PrefsTest, EntriesPersistAcrossEngines) {
  {
    auto e = engine();
    e->service<Preferences>().setString("name", "kept");
    e->service<Preferences>().flush();
  }
  auto e = engine();
  EXPECT_EQ(e->service<Preferences>().getString("name"), "kept");
}

// An entry survives the app dying right after the set returned, without a flush or a close.
TEST_F(PrefsTest, EntrySurvivesACrashOnceSet) {
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Engine e;
    e.paths.saveDir = root_ / "save";
    e.service<Preferences>().setInt("score", 1234);
    ::_exit(0);  // no destructor, no flush, no close
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  auto e = engine();
  EXPECT_EQ(e->service<Preferences>().getInt("score"), 1234);
}

// The database survives the process being killed in the middle of a stream of writes: it opens,
// and holds at least every value whose set had returned before the kill.
TEST_F(PrefsTest, DatabaseSurvivesAKillDuringWrites) {
  int pipefd[2];
  ASSERT_EQ(::pipe(pipefd), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipefd[0]);
    Engine e;
    e.paths.saveDir = root_ / "save";
    Preferences& p = e.service<Preferences>();
    for (int i = 1;; ++i) {
      p.setInt("counter", i);
      p.setString("text", std::string(static_cast<size_t>(i % 64) + 1, 'x'));
      if (::write(pipefd[1], &i, sizeof i) != static_cast<ssize_t>(sizeof i)) ::_exit(1);
    }
  }
  ::close(pipefd[1]);
  int last = 0;
  for (int n = 0; n < 200; ++n)
    ASSERT_EQ(::read(pipefd[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(pipefd[0]);
  EXPECT_TRUE(WIFSIGNALED(status));
  auto e = engine();
  Preferences& p = e->service<Preferences>();
  EXPECT_GE(p.getInt("counter"), last);
  EXPECT_FALSE(p.getString("text").empty());
  p.setInt("after", 1);  // still writable
  EXPECT_EQ(p.getInt("after"), 1);
}

TEST_F(PrefsTest, UnusableSaveFolderKeepsEntriesForTheRun) {
  auto e = engine();
  { std::ofstream blocker(root_ / "file"); }
  e->paths.saveDir = root_ / "file" / "save";  // a folder cannot be created below a file
  Preferences& p = e->service<Preferences>();
  p.setInt("n", 3);
  EXPECT_EQ(p.getInt("n"), 3);
  EXPECT_TRUE(p.databasePath().empty());
  EXPECT_TRUE(e->log.contains("Preferences: cannot create the save folder", true));
}

}  // namespace
}  // namespace swkit
