/*
 * Reads whole files into strings, with or without a size limit, and works out that limit for scene
 * files from the settings.
 */
#include "platform/engine/text_file.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/engine/engine.hpp"
#include "platform/engine/root_file.hpp"

namespace swkit {

std::optional<std::string> readTextFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file sets the fail bit on `text`, not on `in`, so it comes back as an empty string
  // rather than as nothing.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

std::optional<std::string> readTextFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                                        std::string& error, std::size_t spare) {
  try {
    return readWholeFile<std::string>(RootedPath(file), maxBytes, spare);
  } catch (const FileError& e) {
    // SceneRegistry::replaceScene recognises this case by the prefix "cannot", so that word must
    // stay first.
    error = e.error() == EFBIG ? "the file is " + e.reason() : "cannot open the file";
    return std::nullopt;
  }
}

std::uint64_t sceneMaxBytes(const Engine* engine) {
  constexpr const char* kKey = "SWKIT_SCENE_MAX_BYTES";
  if (engine && !engine->setting(kKey).empty())
    return engine->positiveSetting<std::uint64_t>(kKey, kDefaultSceneMaxBytes);
  const char* text = std::getenv(kKey);
  if (!text) return kDefaultSceneMaxBytes;
  const std::string_view s(text);
  std::uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be a positive number that fits: "1024" gives 1024, while "64MB", "-1" and
  // "0" give the default.
  return s.empty() || ec != std::errc() || end != s.data() + s.size() || v == 0 ? kDefaultSceneMaxBytes : v;
}

}  // namespace swkit
