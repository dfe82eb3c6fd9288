/*
 * Writes a JSON value as compact text by walking arrays and objects itself and sending
 * floating-point numbers through `number`; other values use the library's own dump.
 */
#include "player/core/json_text.hpp"

#include <charconv>
#include <cmath>

namespace swkit {

namespace {
std::string number(double d) {
  // JSON has no literal for these, so they are written as quoted strings.
  if (!std::isfinite(d)) return std::isnan(d) ? "\"NaN\"" : (d > 0 ? "\"Infinity\"" : "\"-Infinity\"");
  char buf[64];
  // Field values are mostly floats stored in a double: print the float's shortest form then.
  auto f = static_cast<float>(d);
  auto r = static_cast<double>(f) == d ? std::to_chars(buf, buf + sizeof buf, f)
                                       : std::to_chars(buf, buf + sizeof buf, d);
  // to_chars adds no terminating zero, so r.ptr marks the end. A whole value such as 45.0 comes
  // out as 45.
  return std::string(buf, r.ptr);
}
}  // namespace

std::string shortJson(const Json& j) {
  switch (j.type()) {
    case Json::value_t::number_float:
      return number(j.get<double>());
    case Json::value_t::array: {
      std::string s = "[";
      for (size_t i = 0; i < j.size(); ++i) s += (i ? ", " : "") + shortJson(j[i]);
      return s + "]";
    }
    case Json::value_t::object: {
      std::string s = "{";
      bool first = true;
      for (auto& [k, v] : j.items()) {
        // Dumping the key as JSON adds its quotes and escapes.
        s += (first ? "" : ", ") + Json(k).dump() + ": " + shortJson(v);
        first = false;
      }
      return s + "}";
    }
    default:
      return j.dump();
  }
}

}  // namespace swkit
