#pragma once
// Reading a whole file (scene documents, scenario files, pack sources) into memory.

#include <filesystem>
#include <optional>
#include <string>

namespace swkit {

/// The file's whole content, or nothing when it cannot be opened or read.
std::optional<std::string> readTextFile(const std::filesystem::path& file);

}  // namespace swkit
