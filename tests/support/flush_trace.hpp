#pragma once
// The flushes and renames a command makes, seen from outside by strace: for checking that a file
// reaches the disk before it takes its name, and its folder after.
//
//   std::vector<std::string> steps;  // "fsync PATH" or "rename TO-PATH", in order
//   if (!test::traceFlushes(command, dir / "trace.txt", steps)) GTEST_SKIP() << "no strace";

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace swkit::test {

/// Runs `command` (a shell command line) under strace and fills `steps` with its fsync and
/// fdatasync calls (as "fsync PATH") and renames (as "rename PATH", the new name), in order, with
/// the paths of descriptors as strace -y shows them. False when strace is not installed; the
/// command's own exit status is in `status`.
inline bool traceFlushes(const std::string& command, const std::filesystem::path& traceFile,
                         std::vector<std::string>& steps, int* status = nullptr) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) return false;
  // LeakSanitizer cannot run under ptrace.
  const std::string traced =
      "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -y -e trace=fsync,fdatasync,rename,renameat,renameat2 -o " +
      traceFile.string() + " " + command + " >/dev/null 2>&1";
  const int rc = std::system(traced.c_str());
  if (status) *status = rc;
  std::ifstream in(traceFile);
  std::stringstream text;
  text << in.rdbuf();
  // "fsync(3</a/b>) = 0", "renameat(3</a>, "x", 3</a>, "y") = 0", "rename("/a/x", "/a/y") = 0"
  const auto between = [](std::string_view s, size_t from, char open, char close, size_t& end) {
    const size_t a = s.find(open, from);
    const size_t b = a == std::string_view::npos ? a : s.find(close, a + 1);
    end = b;
    return b == std::string_view::npos ? std::string() : std::string(s.substr(a + 1, b - a - 1));
  };
  steps.clear();
  for (std::string line; std::getline(text, line);) {
    if (line.find(" = -1") != std::string::npos) continue;
    const size_t call = line.find_first_not_of(' ', line.find(' '));  // after "PID  "
    if (call == std::string::npos) continue;
    const std::string_view rest = std::string_view(line).substr(call);
    size_t end = 0;
    if (rest.starts_with("fsync(") || rest.starts_with("fdatasync(")) {
      steps.push_back("fsync " + between(rest, 0, '<', '>', end));
    } else if (rest.starts_with("renameat")) {
      // The second folder descriptor and the new name.
      size_t at = rest.find(", ");
      at = rest.find(", ", at + 2);
      const std::string folder = between(rest, at, '<', '>', end);
      const std::string name = between(rest, end, '"', '"', end);
      steps.push_back("rename " + (name.starts_with('/') ? name : folder + "/" + name));
    } else if (rest.starts_with("rename(")) {
      between(rest, 0, '"', '"', end);
      steps.push_back("rename " + between(rest, end + 1, '"', '"', end));
    }
  }
  return true;
}

/// The index of the first step that `match` accepts; steps.size() when none does.
template <class Match>
std::ptrdiff_t firstStep(const std::vector<std::string>& steps, Match&& match) {
  std::ptrdiff_t i = 0;
  for (const std::string& s : steps) {
    if (match(s)) return i;
    ++i;
  }
  return i;
}

}  // namespace swkit::test
