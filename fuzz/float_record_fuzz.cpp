// Any stored preference text as a float record: floats, or empty with an error, never a crash.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "actions/persistence/user_prefs_x.hpp"
#include "catalog/builtin_catalog.hpp"
#include "platform/engine/prefs.hpp"

// Stores the input as a preference, then reads it back as a float array and as a colour from the
// same key, so both readers meet the same text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static swkit::Engine engine(&swkit::builtinCatalog());
  // Runs once per process: the static initialiser points the long-lived engine at a folder named
  // by process id, so parallel runs don't share saved files.
  static bool ready = [] {
    auto dir = std::filesystem::temp_directory_path() / ("swkit-fuzz-prefs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    engine.paths.saveDir = dir;
    engine.log.capacity = 16;
    return true;
  }();
  (void)ready;
  auto& prefs = engine.service<swkit::Preferences>();
  swkit::PersistenceLog log(engine);
  prefs.setString("record", std::string(reinterpret_cast<const char*>(data), size));
  try {
    auto floats = swkit::UserPrefsX::GetFloatArray(prefs, "record", log);
    (void)floats;
    (void)swkit::UserPrefsX::GetColor(prefs, "record", log);
  } catch (const std::exception&) {}
  return 0;
}
