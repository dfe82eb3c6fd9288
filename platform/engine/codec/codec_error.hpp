#pragma once

#include <stdexcept>
#include <string>

namespace swkit::codec {

// Thrown by every decoder and encoder of this folder when its input cannot be handled; the
// message says what was wrong and where.
class CodecError : public std::runtime_error {
public:
  explicit CodecError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace swkit::codec
