#pragma once
// Numbers as the widget actions show them: "." as the decimal mark, no digit grouping, halves
// rounded away from zero on the exact value (as the platform's number formats round).

#include <cstddef>
#include <string_view>

namespace swkit {

/// Room for any text these functions write.
inline constexpr size_t kNumberTextCapacity = 64;

/// `v` with `decimals` digits after the mark (0..9), written to `out`; the text it wrote.
/// Non-finite values are written as "NaN", "Infinity", "-Infinity".
std::string_view formatFixed(double v, int decimals, char (&out)[kNumberTextCapacity]);

/// "{0:P0}": the value times 100, rounded, then "%" ("26%").
std::string_view formatPercent0(float v, char (&out)[kNumberTextCapacity]);
/// "{0:N2}%": the value with two decimals, then "%" ("25.60%").
std::string_view formatNumber2Percent(float v, char (&out)[kNumberTextCapacity]);

}  // namespace swkit
