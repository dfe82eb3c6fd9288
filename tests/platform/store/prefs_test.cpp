// The engine's preference store.
#include "platform/engine/prefs.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace swkit {
namespace {

namespace fs = std::filesystem;

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "swkit-prefs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::unique_ptr<Engine> engine() {
    auto e = std::make_unique<Engine>();
    e->paths.saveDir = root_ / "save";
    return e;
  }
  fs::path root_;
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

TEST_F(PrefsTest, UnusableSaveFolderKeepsEntriesForTheRun) {
  auto e = engine();
  {
    std::ofstream blocker(root_ / "file");
  }
  e->paths.saveDir = root_ / "file" / "save";  // a folder cannot be created below a file
  Preferences& p = e->service<Preferences>();
  p.setInt("n", 3);
  EXPECT_EQ(p.getInt("n"), 3);
  EXPECT_TRUE(p.databasePath().empty());
  EXPECT_TRUE(e->log.contains("Preferences: cannot create the save folder", true));
}

}  // namespace
}  // namespace swkit
