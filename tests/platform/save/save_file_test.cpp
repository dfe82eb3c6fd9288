/*
 * Exercises saving and loading tagged blocks in a real file: round trips, replacing one tag,
 * damaged files, and writes that stop part way. Several tests keep the raw bytes of a good file,
 * provoke a failure, then compare the bytes and load the file again. Hooks called at steps of the
 * atomic write let a test stop it at a chosen point, by a throw or by an exit. Failures that would
 * end or restrict the process run in a forked child, which reports back only through its exit
 * status.
 */
#include "platform/save/save_file.hpp"

#include "platform/save/block_reader.hpp"
#include "platform/save/block_writer.hpp"
#include "platform/save/save_error.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include "tests/support/temp_dir.hpp"

namespace swkit::save {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so every test works in its own temporary folder
// and can check the complete list of files in it.
class SaveFileTest : public ::testing::Test {
protected:
  fs::path file(const char* name) const { return root_ / name; }

  static Bytes contents(const fs::path& path) { return readFileBytes(path); }

  // Plants bytes without going through the save code, so a test can create files that the save
  // code would not write. Old content is truncated, and the stream is closed on return, so the
  // next load sees exactly these bytes.
  static void writeRaw(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Directory iteration has no fixed order, so the names are sorted to be comparable with a
  // literal list. Only the top level is listed.
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Must stay above root_: members are initialised in declaration order and root_ is read from
  // dir_.
  test::TempDir dir_;
  const fs::path root_ = dir_.path();
};

// Turns the SaveError thrown by step into its kind. When nothing is thrown the test is marked
// failed, so the Io returned then cannot make a test that expects Io pass. Exceptions of other
// types pass through to the caller.
SaveErrorKind errorOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const SaveError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no error";
  return SaveErrorKind::Io;
}

TEST_F(SaveFileTest, SaveThenLoadBothKinds) {
  const fs::path path = file("defaultKB2File.txt");
  saveDictionary(path, "O/M/hashTable/r", {{"a", "int(5)"}, {"b", "bool(1)"}});
  saveList(path, "O/M/arraylist/r", {"int(3)", "string(a)", "bool(0)"});
  EXPECT_EQ(loadDictionary(path, "O/M/hashTable/r"), (TextDictionary{{"a", "int(5)"}, {"b", "bool(1)"}}));
  EXPECT_EQ(loadList(path, "O/M/arraylist/r"), (TextList{"int(3)", "string(a)", "bool(0)"}));
  // Tags come back in file order, which is the order in which they were first saved.
  EXPECT_EQ(loadTags(path), (std::vector<std::string>{"O/M/hashTable/r", "O/M/arraylist/r"}));
  // The file is exactly the two blocks, nothing else.
  Bytes expected = encodeDictionaryBlock("O/M/hashTable/r", {{"a", "int(5)"}, {"b", "bool(1)"}});
  appendListBlock(expected, "O/M/arraylist/r", {"int(3)", "string(a)", "bool(0)"});
  EXPECT_EQ(contents(path), expected);

  // The missing parent folders are created by the save. An empty dictionary still gets a block,
  // otherwise the load would report a missing tag.
  saveDictionary(file("sub/folder/new.txt"), "t", {});
  EXPECT_TRUE(loadDictionary(file("sub/folder/new.txt"), "t").empty());
}

TEST_F(SaveFileTest, SavingATagReplacesOnlyThatTagsBlock) {
  const fs::path path = file("slots.sav");
  saveDictionary(path, "first", {{"k", "int(1)"}});
  saveList(path, "second", {"a", "b"});
  saveDictionary(path, "third", {{"x", "y"}});
  const Bytes before = contents(path);
  // Offsets are taken before the edits because the new first and second blocks differ in size,
  // which shifts where the third one starts.
  const std::vector<BlockSpan> spansBefore = scanBlocks(before);

  saveDictionary(path, "first", {{"k", "int(2)"}, {"new", "bool(0)"}});
  // A tag may change kind: the block is replaced whatever it held.
  saveDictionary(path, "second", {{"was", "a list"}});

  EXPECT_EQ(loadTags(path), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_EQ(loadDictionary(path, "first"), (TextDictionary{{"k", "int(2)"}, {"new", "bool(0)"}}));
  EXPECT_EQ(loadDictionary(path, "second"), (TextDictionary{{"was", "a list"}}));
  // The untouched block is byte for byte what it was.
  const Bytes after = contents(path);
  const BlockSpan third = scanBlocks(after)[2];
  const BlockSpan thirdBefore = spansBefore[2];
  // The third block is the last, so each range runs to the end of its file. Passing both ends
  // makes std::equal compare the lengths as well as the bytes.
  EXPECT_TRUE(std::equal(after.begin() + static_cast<long>(third.offset), after.end(),
                         before.begin() + static_cast<long>(thirdBefore.offset), before.end()));
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"slots.sav"})) << "no temporary file left";
}

TEST_F(SaveFileTest, LoadErrorsNameTheFile) {
  const fs::path path = file("save.txt");
  EXPECT_EQ(errorOf([&] { loadDictionary(path, "t"); }), SaveErrorKind::MissingFile);
  saveList(path, "list", {"x"});
  EXPECT_EQ(errorOf([&] { loadDictionary(path, "other"); }), SaveErrorKind::MissingTag);
  // The tag exists but holds a list, which is reported differently from a tag that is absent.
  EXPECT_EQ(errorOf([&] { loadDictionary(path, "list"); }), SaveErrorKind::WrongKind);
  try {
    loadDictionary(path, "other");
  } catch (const SaveError& error) {
    EXPECT_EQ(std::string(error.what()), "save file '" + path.string() + "': no block for the tag 'other'");
  }
  fs::create_directory(file("folder"));
  // The path exists but is a folder, so this is a read failure and not a missing file.
  EXPECT_EQ(errorOf([&] { loadList(file("folder"), "t"); }), SaveErrorKind::Io);
}

TEST_F(SaveFileTest, FileCutAtEveryOffsetLoadsAsAClearError) {
  const fs::path path = file("cut.sav");
  saveDictionary(path, "a", {{"key", "string(value)"}});
  saveList(path, "b", {"one", "two"});
  const Bytes whole = contents(path);
  // The first block starts at offset 0, so its size is also the offset where the second block
  // begins.
  const std::size_t boundary = scanBlocks(whole)[0].size;
  for (std::size_t size = 0; size < whole.size(); ++size) {
    writeRaw(path, Bytes(whole.begin(), whole.begin() + static_cast<long>(size)));
    const SaveErrorKind kind = errorOf([&] { loadList(path, "b"); });
    // An empty file and a file holding exactly block "a" are both valid save data that merely lack
    // "b", so they give MissingTag. One byte past the boundary leaves the start of an unfinished
    // block and gives Truncated. Cuts inside "a" give Truncated too, although "b" is the tag asked
    // for.
    const bool blockBoundary = size == 0 || size == boundary;
    EXPECT_EQ(kind, blockBoundary ? SaveErrorKind::MissingTag : SaveErrorKind::Truncated)
        << "cut at " << size;
  }
}

// A save file that is not save data would block every later save to it. The load still reports
// it; a save replaces it with a whole file of the new block, and the old bytes stay beside it in
// NAME.corrupt (one copy: a later corruption replaces it).
TEST_F(SaveFileTest, CorruptFileIsKeptAsideAndReplacedByTheSave) {
  const Bytes whole = encodeDictionaryBlock("keep", {{"k", "v"}});
  Bytes badHeader = whole;
  badHeader[0] = 0x7D;  // no tag marker
  const std::pair<const char*, Bytes> cases[] = {
      {"truncated", Bytes(whole.begin(), whole.end() - 3)},
      {"bad block header", badHeader},
      {"garbage", Bytes{'n', 'o', 't', ' ', 's', 'a', 'v', 'e', 0x00, 0xFF}},
  };
  const fs::path path = file("corrupt.sav");
  for (const auto& [what, damaged] : cases) {
    SCOPED_TRACE(what);
    // The path is reused, so from the second case on this overwrites a valid file, and the copy
    // kept from the previous case is already there to be replaced.
    writeRaw(path, damaged);
    const SaveErrorKind loaded = errorOf([&] { loadDictionary(path, "keep"); });
    // Either kind is accepted. What matters is that damage is not mistaken for a missing file or a
    // missing tag.
    EXPECT_TRUE(loaded == SaveErrorKind::Truncated || loaded == SaveErrorKind::Corrupt);

    // Saves under a tag other than "keep", so the tag list below shows that nothing is salvaged
    // from the damaged bytes into the new file.
    const SaveReport report = saveDictionary(path, "new", {{"a", "b"}});
    EXPECT_TRUE(report.replacedCorrupt);
    EXPECT_EQ(report.corruptCopy, file("corrupt.sav.corrupt"));
    EXPECT_FALSE(report.reason.empty());
    EXPECT_EQ(loadTags(path), std::vector<std::string>{"new"});
    EXPECT_EQ(loadDictionary(path, "new"), (TextDictionary{{"a", "b"}}));
    EXPECT_EQ(contents(file("corrupt.sav.corrupt")), damaged);
    // The copy has one fixed name, so repeated corruption does not pile up files, and no temporary
    // file remains.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"corrupt.sav", "corrupt.sav.corrupt"}));

    // The next save finds valid data: it keeps the block and leaves the copy alone.
    EXPECT_FALSE(saveList(path, "more", {"x"}).replacedCorrupt);
    EXPECT_EQ(loadTags(path), (std::vector<std::string>{"new", "more"}));
    EXPECT_EQ(contents(file("corrupt.sav.corrupt")), damaged);
  }
  // A file that cannot be read at all is still an error, and nothing is written.
  fs::create_directory(file("folder.sav"));
  EXPECT_EQ(errorOf([&] { saveDictionary(file("folder.sav"), "t", {}); }), SaveErrorKind::Io);
  EXPECT_FALSE(fs::exists(file("folder.sav.corrupt")));
}

// Steps at which the tests interrupt a write, each with a label for the failure trace. All of them
// come before the rename, so the target must still hold its old content at each one.
constexpr std::pair<WriteStep, const char*> kSteps[] = {
    {WriteStep::TempCreated, "before the write"},
    {WriteStep::HalfWritten, "mid-write"},
    {WriteStep::Written, "before the rename"},
};

TEST_F(SaveFileTest, WriteAbandonedAtEveryStepLeavesTheOldFile) {
  const fs::path path = file("torn.sav");
  saveDictionary(path, "t", {{"old", "int(1)"}});
  const Bytes old = contents(path);
  for (const auto& [at, what] : kSteps) {
    SCOPED_TRACE(what);
    bool reached = false;
    AtomicWriteHooks hooks;
    // The init capture copies the step, because a C++17 lambda cannot capture a structured binding
    // by name. The hook runs for every step and throws only at the chosen one.
    hooks.atStep = [&, at = at](WriteStep step, const fs::path& temp) {
      // The temporary file sits beside the target.
      EXPECT_EQ(temp.parent_path(), path.parent_path());
      if (step != at) return;
      reached = true;
      if (step == WriteStep::Written) {
        // By this step the temporary file must already be complete and readable, since the rename
        // is all that separates it from becoming the save file.
        EXPECT_EQ(readDictionary(contents(temp), "t"), (TextDictionary{{"new", "int(2)"}}));
      }
      throw std::runtime_error("interrupted");
    };
    EXPECT_THROW(saveBlock(path, TagBlock{"t", TextDictionary{{"new", "int(2)"}}}, hooks),
                 std::runtime_error);
    // Shows that the exception came from the hook at the wanted step and not from some other
    // runtime_error.
    EXPECT_TRUE(reached);
    EXPECT_EQ(contents(path), old);
    EXPECT_EQ(loadDictionary(path, "t"), (TextDictionary{{"old", "int(1)"}}));
    // After an exception the save code has the chance to clean up, so the temporary file must be
    // gone. The killed process further down has no such chance.
    EXPECT_EQ(folderEntries(), (std::vector<std::string>{"torn.sav"}));
  }
}

// Runs `work` in a child process and gives its exit status (-1 when it did not exit normally).
int inChild(const std::function<void()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    // A failed EXPECT in here is recorded only in the child's copy of the test state, so work has
    // to report its outcome through _exit. Returning normally gives status 0. Since _exit skips
    // destructors, the child does not tear down the fixture that the parent still uses.
    work();
    ::_exit(0);
  }
  int status = 0;
  // The fork failure is tested first, because waitpid with -1 would wait for any child. Exit
  // statuses run from 0 to 255, so -1 cannot be confused with one.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    return -1;
  }
  return WEXITSTATUS(status);
}

TEST_F(SaveFileTest, ProcessKilledAtEveryStepLeavesTheOldFileReadable) {
  const fs::path path = file("crash.sav");
  saveDictionary(path, "t", {{"old", "int(1)"}});
  saveList(path, "other", {"kept"});
  for (const auto& [at, what] : kSteps) {
    SCOPED_TRACE(what);
    // Only the hook exits with 42. A status of 0 would mean that the save finished without
    // reaching the step.
    ASSERT_EQ(inChild([&, at = at] {
                AtomicWriteHooks hooks;
                hooks.atStep = [at](WriteStep step, const fs::path&) {
                  if (step == at) ::_exit(42);  // dies like a crash: no cleanup
                };
                saveBlock(path, TagBlock{"t", TextDictionary{{"new", "int(2)"}}}, hooks);
              }),
              42);
    // The crash may leave its temporary file behind; the save file is the old one, whole.
    EXPECT_EQ(loadDictionary(path, "t"), (TextDictionary{{"old", "int(1)"}}));
    EXPECT_EQ(loadList(path, "other"), (TextList{"kept"}));
  }
  // The next save is not disturbed by the stale temporary files.
  saveDictionary(path, "t", {{"new", "int(3)"}});
  EXPECT_EQ(loadDictionary(path, "t"), (TextDictionary{{"new", "int(3)"}}));
  EXPECT_EQ(loadList(path, "other"), (TextList{"kept"}));
}

// A full disk (the child may write no more than 100 bytes) and a save folder the process may not
// write to (a non-root child, or root dropped to "nobody"): a clear error, and the old file is
// kept, whole and readable.
TEST_F(SaveFileTest, FullDiskOrReadOnlyFolderKeepsTheOldFile) {
  const fs::path path = file("keep.sav");
  saveDictionary(path, "t", {{"old", "int(1)"}});
  const Bytes old = contents(path);
  // The value alone is 4096 bytes, far over the 100 byte limit set below, so the write cannot fit.
  const TextDictionary big{{"new", std::string(4096, 'x')}};
  // Runs prepare and then the save in a child, and encodes the outcome as a status: 7 for an Io
  // error whose text contains the folder's path, 8 for any other SaveError, 9 when the save
  // succeeded. Restrictions made by prepare end with the child.
  auto failsWithIo = [&](const std::function<void()>& prepare) {
    return inChild([&] {
      prepare();
      try {
        saveDictionary(path, "t", big);
      } catch (const SaveError& e) {
        const std::string text = e.what();
        ::_exit(e.kind() == SaveErrorKind::Io && text.find(root_.string()) != std::string::npos ? 7 : 8);
      }
      ::_exit(9);
    });
  };
  SCOPED_TRACE("full disk");
  // Going over the file size limit raises SIGXFSZ, which kills the process by default. With the
  // signal ignored the write fails with an error code instead, which the save code can report.
  EXPECT_EQ(failsWithIo([] {
              ::signal(SIGXFSZ, SIG_IGN);
              const rlimit limit{100, 100};
              ::setrlimit(RLIMIT_FSIZE, &limit);
            }),
            7);
  EXPECT_EQ(contents(path), old);
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"keep.sav"}));

  SCOPED_TRACE("read-only folder");
  // Without write permission on the folder no temporary file can be created in it, while the old
  // save stays readable.
  fs::permissions(root_, fs::perms(0555));
  const int readOnly = failsWithIo([] {
    // Root ignores permission bits, so it has to give up its rights for the folder to be read-only
    // to it. Status 10 says that this was refused, and the case is then skipped.
    if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(10);
  });
  if (readOnly == 10) {
    std::cout << "note: cannot leave root here, so the read-only folder case is not run\n";
  } else {
    EXPECT_EQ(readOnly, 7);
  }
  // Write permission has to return before anything in the folder can be deleted.
  fs::permissions(root_, fs::perms(0700));
  EXPECT_EQ(contents(path), old);
  EXPECT_EQ(loadDictionary(path, "t"), (TextDictionary{{"old", "int(1)"}}));
  EXPECT_EQ(folderEntries(), (std::vector<std::string>{"keep.sav"}));
}

TEST_F(SaveFileTest, RewriteKeepsPermissionBits) {
  const fs::path path = file("mode.sav");
  saveList(path, "t", {});
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0644));
  fs::permissions(path, fs::perms(0600));
  saveList(path, "t", {"x"});
  // The first save gave the new file 0644. A rewrite that did not carry the old mode over would
  // put 0644 back and open a private file to other users.
  EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));
}

TEST(ReplaceTagBlock, InPlaceOrAppended) {
  Bytes data = encodeListBlock("a", {"1"});
  appendListBlock(data, "b", {"2"});
  const Bytes replaced = replaceTagBlock(data, TagBlock{"a", TextList{"3"}});
  EXPECT_EQ(blockTags(replaced), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(readList(replaced, "a"), (TextList{"3"}));
  const Bytes appended = replaceTagBlock(data, TagBlock{"c", TextDictionary{}});
  EXPECT_EQ(blockTags(appended), (std::vector<std::string>{"a", "b", "c"}));
  // Appending leaves the existing bytes as an unchanged prefix, so the new block is simply added
  // after them.
  EXPECT_EQ(Bytes(appended.begin(), appended.begin() + static_cast<long>(data.size())), data);
}

}  // namespace
}  // namespace swkit::save
