#pragma once
// The value text format: one tagged text per value kind, "kind(" + content + ")", as in
// "vector3(1,2.5,-3)". Save files and web transfers carry these texts, so every prefix,
// separator and number form here is part of a file format.
//
//   string(text)          text unescaped; only the prefix and the last character delimit it
//   bool(1) / bool(0)     int(-12)          float(1.5)
//   vector2(x,y)  vector3(x,y,z)  vector4(x,y,z,w)  quaternion(x,y,z,w)
//   rect(x,y,width,height)  color(r,g,b,a)
//   texture(Base64 of the PNG bytes)       scenePiece(object name)
//
// Numbers: at most 7 significant digits, trailing zeros dropped, "E" exponent (sign and at least
// two digits) below 1E-4 and from 1E+7, "NaN", "Infinity", "-Infinity"; the same bytes as C's
// "%.7G" for every finite float, whatever the locale.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "actions/persistence/persistence_log.hpp"
#include "platform/fsm/slots.hpp"
#include "platform/fsm/state_machine.hpp"
#include "platform/store/dynamic_value.hpp"

namespace swkit {

/// A value text that cannot be read: numeric content that is not a number, an integer beyond
/// 32 bits, Base64 that does not decode, a text no longer than its prefix.
class ValueTextError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

namespace valuetext {

/// Room for the longest number text ("-1.234568E-38").
inline constexpr size_t kNumberBuffer = 32;

/// Writes the number form of v at `out` (at least kNumberBuffer bytes); returns the end.
char* formatNumber(float v, char* out);
/// Appends the number form of v.
void appendNumber(std::string& out, float v);

/// Float content: optional white space, an optional sign, digits with an optional fraction and
/// exponent, optional white space; or "NaN", "Infinity", "-Infinity". Beyond the float range the
/// value is an infinity or zero of the sign. Throws ValueTextError.
float parseFloat(std::string_view text);
/// Integer content: optional white space, an optional sign, decimal digits, optional white space;
/// must fit 32 bits. Throws ValueTextError.
int parseInt(std::string_view text);

/// Matches the composite pattern at the start of `text`: optional white space, `name`, "(",
/// `count` numbers of the form [-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)? joined by single ",", then
/// ")"; anything after it is ignored. On a match writes the numbers (read as float content) to
/// `out` and returns true; otherwise leaves `out` alone and returns false.
bool matchComposite(std::string_view text, std::string_view name, float* out, size_t count);

}  // namespace valuetext

class StatewrightUtils {
public:
  /// The value's text; none gives "". A kind without a text form logs the warning
  /// "ParseValueToString type not supported " + type name and gives "<" + type name +
  /// "> not supported".
  static std::string ParseValueToString(const DynamicValue& value, const PersistenceLog& log);

  /// The value of a text; none gives none silently, a text without a known prefix gives none
  /// and the warning "ParseValueFromString failed for " + text. Composites that do not match
  /// their pattern give the kind's fallback. Throws ValueTextError (see above). Textures are new
  /// engine assets of 16 by 16 pixels that take the decoded image's size when it loads.
  static DynamicValue ParseValueFromString(std::optional<std::string_view> text, const PersistenceLog& log);

  /// The current value of a parameter of any kind: its inline value, or the value of the
  /// machine's variable of that kind and name (then the global one). None when the machine or
  /// the parameter is none, when no variable matches, and for arrays, enums and unknown kinds.
  static DynamicValue GetValueFromAnyVar(const StateMachine* machine, const AnyVar* value);
};

}  // namespace swkit
