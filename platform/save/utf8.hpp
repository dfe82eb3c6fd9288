#pragma once
// The save library checks texts with the engine's UTF-8 validator.

#include "platform/engine/codec/utf8.hpp"

namespace swkit::save {

using swkit::isValidUtf8;

}  // namespace swkit::save
