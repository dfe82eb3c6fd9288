#include "ui_bridge/number_text_internal.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace swkit {

namespace {
// Digits after the mark that write every double with |v| < 1e15 exactly enough to decide a
// rounding: the first dropped digit tells up or down (a tie rounds away from zero).
constexpr int kExactDigits = 40;
}  // namespace

std::string_view formatFixed(double v, int decimals, char (&out)[kNumberTextCapacity]) {
  if (decimals < 0) decimals = 0;
  if (decimals > 9) decimals = 9;
  auto put = [&out](std::string_view s) {
    std::memcpy(out, s.data(), s.size());
    return std::string_view(out, s.size());
  };
  if (std::isnan(v)) return put("NaN");
  if (std::isinf(v)) return put(v > 0 ? "Infinity" : "-Infinity");
  if (std::abs(v) >= 1e15) {
    // Beyond the widgets' range; the shortest round-trip text in fixed notation.
    auto r = std::to_chars(out, out + kNumberTextCapacity, v, std::chars_format::fixed, decimals);
    if (r.ec == std::errc()) return std::string_view(out, static_cast<size_t>(r.ptr - out));
    return put("0");
  }
  // Write the magnitude with many digits, then round the decimal text at `decimals`.
  char buf[kNumberTextCapacity + kExactDigits];
  bool negative = std::signbit(v);
  auto r = std::to_chars(buf + 1, buf + sizeof buf, std::abs(v), std::chars_format::fixed, kExactDigits);
  if (r.ec != std::errc()) return put("0");
  buf[0] = '0';  // room for a carry into a new leading digit
  char* begin = buf;
  char* dot = static_cast<char*>(std::memchr(buf + 1, '.', static_cast<size_t>(r.ptr - buf - 1)));
  char* keepEnd = dot + (decimals > 0 ? 1 + decimals : 0);  // one past the last kept character
  if (dot[1 + decimals] >= '5') {
    // Add one unit in the last kept place, carrying leftwards over nines.
    for (char* p = keepEnd - 1; p >= begin; --p) {
      if (*p == '.') continue;
      if (*p == '9') {
        *p = '0';
        continue;
      }
      ++*p;
      break;
    }
  }
  if (begin[0] == '0' && begin + 1 < dot) ++begin;  // no carry: drop the spare leading zero
  bool zero = true;
  for (char* p = begin; p < keepEnd; ++p)
    if (*p >= '1' && *p <= '9') zero = false;
  size_t n = 0;
  if (negative && !zero) out[n++] = '-';  // a value that rounds to zero has no sign
  size_t len = static_cast<size_t>(keepEnd - begin);
  std::memcpy(out + n, begin, len);
  return std::string_view(out, n + len);
}

std::string_view formatPercent0(float v, char (&out)[kNumberTextCapacity]) {
  // The percent format scales the exact value: in double, a float times 100 is exact.
  std::string_view s = formatFixed(static_cast<double>(v) * 100.0, 0, out);
  out[s.size()] = '%';
  return std::string_view(out, s.size() + 1);
}

std::string_view formatNumber2Percent(float v, char (&out)[kNumberTextCapacity]) {
  std::string_view s = formatFixed(static_cast<double>(v), 2, out);
  out[s.size()] = '%';
  return std::string_view(out, s.size() + 1);
}

}  // namespace swkit
