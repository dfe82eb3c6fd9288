/*
 * Checks how a name is joined to a root folder: plain relative names give a normalised path below
 * it, and refused names give an error text and an empty path.
 */
#include "platform/save/save_path.hpp"

#include <gtest/gtest.h>

namespace swkit::save {
namespace {

TEST(ResolveInRoot, AcceptsRelativeNamesInsideTheRoot) {
  const std::filesystem::path root = "/data/saves";
  const std::pair<std::string_view, const char*> cases[] = {
      {"defaultKB2File.txt", "/data/saves/defaultKB2File.txt"},
      {"slots/one.sav", "/data/saves/slots/one.sav"},
      {"./one.sav", "/data/saves/one.sav"},
      {"a//b/./c", "/data/saves/a/b/c"},
      {"..hidden", "/data/saves/..hidden"},
      {"a..b/c...", "/data/saves/a..b/c..."},
      {"name with spaces.txt", "/data/saves/name with spaces.txt"},
  };
  for (const auto& [name, expected] : cases) {
    const ResolvedPath resolved = resolveInRoot(root, name);
    EXPECT_TRUE(resolved) << name << ": " << resolved.error;
    EXPECT_EQ(resolved.path, std::filesystem::path(expected)) << name;
  }
}

// Any ".." component is refused, even where the result would stay inside, as in "a/b/../c". Dots
// within a longer name are ordinary characters, so "..hidden" is accepted above.
TEST(ResolveInRoot, RefusesNamesThatLeaveTheRootOrNameNoFile) {
  // The explicit length 3 keeps the NUL inside the name; without it the view would end after "a".
  const std::pair<std::string_view, const char*> cases[] = {
      {"", "empty"},      {"/etc/passwd", "absolute"},  {"//server/share", "absolute"},
      {"..", "\"..\""},   {"../outside.txt", "\"..\""}, {"a/../../outside.txt", "\"..\""},
      {"a/..", "\"..\""}, {"a/b/../c", "\"..\""},       {".", "folder"},
      {"./", "folder"},   {"sub/", "folder"},           {std::string_view("a\0b", 3), "NUL"},
  };
  for (const auto& [name, why] : cases) {
    const ResolvedPath resolved = resolveInRoot("/data/saves", name);
    EXPECT_FALSE(resolved) << name;
    EXPECT_TRUE(resolved.path.empty()) << name;
    EXPECT_NE(resolved.error.find(why), std::string::npos) << name << ": " << resolved.error;
  }
}

}  // namespace
}  // namespace swkit::save
