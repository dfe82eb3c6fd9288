// `swplay run --watch`: the real program, a scene edited on disk while it runs (a good edit, a
// broken one, then a fixed one), and SIGTERM ending the watch.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/support/temp_dir.hpp"

namespace swkit::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One line at the first frame, then the run goes on (until the test ends the watch).
std::string scene(const std::string& text, const std::string& type = "DebugLog") {
  return R"({ "objects": [ { "name": "Note", "components": [
    { "type": "StateMachine", "name": "Say", "states": [
      { "name": "Speak", "actions": [ { "type": ")" +
         type + R"(", "text": ")" + text + R"(" } ] },
      { "name": "Never" } ] } ] } ] })";
}

std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The way editors save: a new file renamed over the old one.
void replaceFile(const fs::path& p, const std::string& text) {
  fs::path tmp = p.string() + ".tmp";
  std::ofstream(tmp) << text;
  fs::rename(tmp, p);
}

class WatchedRun : public ::testing::Test {
protected:
  void SetUp() override {
    const char* binaryDir = std::getenv("SWKIT_BINARY_DIR");
    program = fs::path(binaryDir ? binaryDir : ".") / "player/swplay";
    if (!fs::exists(program)) GTEST_SKIP() << "swplay is not built at " << program;
  }
  void TearDown() override {
    if (child > 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, nullptr, 0);
    }
  }
  void start(const std::vector<std::string>& args) {
    child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
      std::vector<char*> argv{const_cast<char*>("swplay")};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  /// Waits (boundedly) until the output holds `text` after position `from`; returns where it ends.
  size_t waitFor(const std::string& text, size_t from = 0) {
    auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      std::string out = readAll(output);
      if (size_t at = out.find(text, from); at != std::string::npos) return at + text.size();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "no \"" << text << "\" after " << from << " in:\n" << readAll(output);
    return std::string::npos;
  }

  TempDir dir;
  fs::path program, output = dir / "out.txt";
  pid_t child = -1;
};

TEST_F(WatchedRun, RestartsOnEachGoodEditAndKeepsTheLastGoodSceneThroughABrokenOne) {
  const fs::path file = dir / "note.json";
  std::ofstream(file) << scene("version 1");
  start({"run", file.string(), "--watch", "--until", "Note/Say:Never", "--timeout", "120", "--save-dir",
         (dir / "save").string(), "--cache-dir", (dir / "cache").string()});
  size_t at = waitFor("[frame 1] info Note/Say : Speak : DebugLog: version 1");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  replaceFile(file, scene("version 2"));
  at = waitFor("watch: restarting from frame 0", at);
  at = waitFor("[frame 1] info Note/Say : Speak : DebugLog: version 2", at);

  // Written in place, with an action type that does not exist: the pointed error, and version 2
  // goes on.
  std::ofstream(file) << scene("version 3", "DebugLug");
  at = waitFor("error: " + file.string() + ": /objects/0/components/0/states/0/actions/0", at);
  at = waitFor("watch: the last good scene keeps running", at);

  replaceFile(file, scene("version 3"));
  at = waitFor("[frame 1] info Note/Say : Speak : DebugLog: version 3", at);

  ASSERT_EQ(::kill(child, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  child = -1;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string out = readAll(output);
  EXPECT_NE(out.find("watch: stopped", at), std::string::npos) << out;
  // One start per good scene: the broken edit never ran.
  EXPECT_EQ(out.find("DebugLug"), out.rfind("DebugLug")) << out;
}

}  // namespace
}  // namespace swkit::test
