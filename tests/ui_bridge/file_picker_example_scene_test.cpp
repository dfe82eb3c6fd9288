#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "catalog/builtin_catalog.hpp"
#include "player/core/player.hpp"

using namespace swkit;

// examples/file_picker.json runs as swplay runs it: the machine's picks are logged and the click
// loads the big scene from examples/scenes/ at the end of frame 150.
TEST(FilePickerExampleScene, SavesOpensAndLoadsTheBigScene) {
  const char* src = std::getenv("SWKIT_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  RunOptions opt;
  opt.scene = std::filesystem::path(src) / "examples/file_picker.json";
  std::ostringstream out, err;
  ASSERT_EQ(runScene(builtinCatalog(), opt, out, err), 0) << err.str();
  const std::string log = out.str();
  for (const char* line : {"[frame 65] info Files/Files : Saved : DebugLog: slot1.sav",
                           "[frame 75] info Files/Files : Closed : DebugLog: The file window was closed.",
                           "[frame 150] info engine: Loaded scene \"Demo - Big Scene - Loaded by Script\"",
                           "[frame 151] info Greeter/Greeter : Hello : DebugLog: Big scene loaded."})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_NE(log.find("; 0 errors, 0 warnings;"), std::string::npos) << "the closing summary counts none:\n"
                                                                    << log;
}
