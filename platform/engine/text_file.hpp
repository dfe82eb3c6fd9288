#pragma once
// Reading a whole file (scene documents, scenario files, pack sources) into memory.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace swkit {

class Engine;

/// The file's whole content, or nothing when it cannot be opened or read.
std::optional<std::string> readTextFile(const std::filesystem::path& file);

/// The file's whole content when it holds at most `maxBytes`; otherwise nothing, with `error`
/// saying why ("cannot open the file", or "the file is N bytes, more than the limit of M").
/// `spare` bytes of room are left past the end (its capacity), for a reader that looks past it.
std::optional<std::string> readTextFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                                        std::string& error, std::size_t spare = 0);

/// Largest scene file read unless the setting SWKIT_SCENE_MAX_BYTES says otherwise: 256 MiB, far
/// past any scene written by hand or tool, and short of what would exhaust a small device.
inline constexpr std::uint64_t kDefaultSceneMaxBytes = 256ull << 20;
/// The scene-size limit: the setting SWKIT_SCENE_MAX_BYTES (a positive byte count) of the engine
/// when one is given (its settings file and environment), else of the environment, else the
/// default.
std::uint64_t sceneMaxBytes(const Engine* engine = nullptr);

}  // namespace swkit
