#pragma once

#include <string_view>

namespace swkit::save {

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogate code points,
// nothing above U+10FFFF, no cut sequence.
bool isValidUtf8(std::string_view bytes);

}  // namespace swkit::save
