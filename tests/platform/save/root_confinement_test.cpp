// Files named inside a root folder stay inside it when they are opened: links that lead out are
// refused by the open itself, also when one is swapped in after the name was checked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "platform/engine/root_file.hpp"
#include "platform/save/save_error.hpp"
#include "platform/save/save_file.hpp"
#include "platform/save/save_path.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit::save {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// What a save or load inside the root did: "ok" or the refusal's kind and message.
std::string outcome(const std::function<void()>& step) {
  try {
    step();
    return "ok";
  } catch (const SaveError& e) {
    return std::string(e.kind() == SaveErrorKind::BadIdentifier ? "refused: " : "error: ") + e.what();
  }
}

// A save folder with a link of every kind in it, and a file outside that must never be touched.
class RootLinks : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(root / "real");
    fs::create_directories(dir / "outside");
    saveDictionary(dir / "outside/a.kb2", "t", {{"secret", "string(outside)"}});
    saveDictionary(root / "real/a.kb2", "t", {{"k", "int(1)"}});
    outsideBefore = readText(dir / "outside/a.kb2");
    fs::create_directory_symlink("real", root / "inside");           // relative, stays in
    fs::create_directory_symlink("../outside", root / "out");        // relative, leads out
    fs::create_directory_symlink(dir / "outside", root / "absout");  // absolute, out
    fs::create_directory_symlink(root / "real", root / "absin");     // absolute, back in
    fs::create_symlink("../outside/a.kb2", root / "file.kb2");       // the file itself
    fs::create_directory_symlink("/proc/self/cwd", root / "magic");  // via /proc
  }
  void TearDown() override {
    EXPECT_EQ(readText(dir / "outside/a.kb2"), outsideBefore) << "the outside file changed";
  }

  test::TempDir dir;
  const fs::path root = dir / "save";
  std::string outsideBefore;
};

TEST_F(RootLinks, LinksThatLeadOutAreRefusedOnEveryReadAndWrite) {
  struct Case {
    const char* name;
    const char* refusal;  // nullptr: the link is followed
  };
  const Case cases[] = {
      {"real/a.kb2", nullptr},
      {"inside/a.kb2", nullptr},
      {"out/a.kb2", "the symbolic link 'out' leads out of the folder"},
      {"absout/a.kb2", "the symbolic link 'absout' leads out of the folder"},
      {"absin/a.kb2", "the symbolic link 'absin' is absolute (a link inside the folder must be relative)"},
      {"file.kb2", "the symbolic link 'file.kb2' leads out of the folder"},
      {"magic/a.kb2", "the symbolic link 'magic' leads out of the folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResolvedPath name = resolveInRoot(root, c.name);
    ASSERT_TRUE(name);
    const std::string refused =
        c.refusal ? std::string("refused: file name '") + c.name + "' refused: " + c.refusal : "ok";
    EXPECT_EQ(outcome([&] { loadDictionary(name.location, "t"); }), refused);
    // A save reads the file first, so a link that is the file itself is refused there too.
    EXPECT_EQ(outcome([&] { saveDictionary(name.location, "t", {{"k", "int(2)"}}); }), refused);
    // The early check names the same links.
    const ResolvedPath checked = resolveInRootNoLinkOut(root, c.name);
    EXPECT_EQ(checked ? "ok" : "refused: " + checked.error, refused);
  }
  EXPECT_EQ(loadDictionary(root / "real/a.kb2", "t"), (TextDictionary{{"k", "int(2)"}}));
}

// Both ways of opening below a root: openat2, and the O_NOFOLLOW walk kept for kernels without
// it (which refuses every link, also one that stays inside).
TEST_F(RootLinks, BothResolversKeepTheOpenBelowTheRoot) {
  FileDescriptor r = openRoot(root);
  struct Case {
    const char* name;
    bool openat2Opens, walkOpens;
  };
  const Case cases[] = {
      {"real/a.kb2", true, true},    {"./real//a.kb2", true, true},        {"inside/a.kb2", true, false},
      {"out/a.kb2", false, false},   {"absout/a.kb2", false, false},       {"file.kb2", false, false},
      {"magic/a.kb2", false, false}, {"../save/real/a.kb2", false, false},
  };
  for (const Case& c : cases) {
    for (BeneathMethod m : {BeneathMethod::Openat2, BeneathMethod::NoFollowWalk}) {
      SCOPED_TRACE(std::string(c.name) + (m == BeneathMethod::Openat2 ? " openat2" : " walk"));
      errno = 0;
      FileDescriptor fd(openBeneath(r.get(), c.name, O_RDONLY, 0, m));
      if (m == BeneathMethod::Openat2 && !fd && errno == ENOSYS) GTEST_SKIP() << "no openat2 in this kernel";
      const bool opens = m == BeneathMethod::Openat2 ? c.openat2Opens : c.walkOpens;
      EXPECT_EQ(static_cast<bool>(fd), opens) << std::strerror(errno);
      if (!opens) {
        EXPECT_TRUE(errno == EXDEV || errno == ELOOP) << std::strerror(errno);
      }
    }
  }
}

// The check passes, then a link is swapped in where the folder was: the open that follows still
// refuses it. One swap by hand, then a thread swapping in a loop while saves and loads run.
TEST_F(RootLinks, ALinkSwappedInAfterTheCheckIsRefusedByTheOpen) {
  fs::create_directory_symlink("../outside", root / "decoy");
  const auto swap = [&] {
    return ::renameat2(AT_FDCWD, (root / "real").c_str(), AT_FDCWD, (root / "decoy").c_str(),
                       RENAME_EXCHANGE) == 0;
  };
  const ResolvedPath checked = resolveInRootNoLinkOut(root, "real/a.kb2");
  ASSERT_TRUE(checked) << checked.error;
  ASSERT_TRUE(swap());  // "real" is now the link out
  EXPECT_EQ(outcome([&] { loadDictionary(checked.location, "t"); }),
            "refused: file name 'real/a.kb2' refused: the symbolic link 'real' leads out of the folder");
  EXPECT_EQ(outcome([&] {
              saveDictionary(checked.location, "t", {{"k", "int(3)"}});
            }),
            "refused: file name 'real/a.kb2' refused: the symbolic link 'real' leads out of the folder");
  ASSERT_TRUE(swap());

  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  std::thread swapper([&] {
    while (!stop.load()) {
      if (swap()) swaps.fetch_add(1);
    }
  });
  int saved = 0, loaded = 0, refused = 0;
  for (int i = 0; i < 2000; ++i) {
    const ResolvedPath name = resolveInRootNoLinkOut(root, "real/a.kb2");
    if (!name) continue;  // the check itself saw the link
    try {
      if (i % 2 == 0) {
        saveDictionary(name.location, "t", {{"k", "int(" + std::to_string(i) + ")"}});
        ++saved;
      } else {
        TextDictionary d = loadDictionary(name.location, "t");
        ASSERT_EQ(d.size(), 1u);
        ASSERT_EQ(d[0].first, "k") << "read from outside the root";
        ++loaded;
      }
    } catch (const SaveError& e) {
      ASSERT_EQ(e.kind(), SaveErrorKind::BadIdentifier) << e.what();
      ++refused;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_GT(swaps.load(), 0);
  EXPECT_GT(saved + loaded, 0);
  std::cout << saved << " saves and " << loaded << " loads went through, " << refused
            << " were refused after the check had passed, " << swaps.load() << " swaps\n";
  // Whichever way the last swap left it, nothing outside was written (TearDown) and no temporary
  // file was left anywhere.
  for (const fs::path& folder : {root / "real", root / "decoy", dir / "outside"})
    for (const auto& e : fs::directory_iterator(folder))
      EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

}  // namespace
}  // namespace swkit::save
