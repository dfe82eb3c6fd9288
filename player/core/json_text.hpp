#pragma once
// JSON values as short, readable text for reports and generated documents: floats in their
// shortest form ("0.1", not "0.10000000149011612"), ", " between items.

#include <string>

#include "platform/engine/reflect.hpp"

namespace swkit {

std::string shortJson(const Json& j);

}  // namespace swkit
