// Any response body, with or without a transport error: the evaluation always gives a result.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/save/web_form.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  auto ok = swkit::save::evaluateWebResult(std::nullopt, body);
  auto bad = swkit::save::evaluateWebResult(std::string_view("connection refused"), body);
  (void)ok;
  (void)bad;
  return 0;
}
