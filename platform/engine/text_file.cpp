/*
 * Reads a file byte for byte, without newline conversion; one that cannot be opened gives an empty
 * optional.
 */
#include "platform/engine/text_file.hpp"

#include <fstream>
#include <sstream>

namespace swkit {

std::optional<std::string> readTextFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  // An empty file inserts nothing, which marks `text` as failed but not `in`, so the result is an
  // empty string.
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(text).str();
}

}  // namespace swkit
