#include "actions/persistence/statewright_utils.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/engine/codec/base64.hpp"
#include "platform/engine/codec/codec_error.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/texture_codec.hpp"
#include "platform/fsm/runtime.hpp"

namespace swkit {

// ---- numbers ----------------------------------------------------------------------------------

namespace valuetext {

namespace {

constexpr bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A piece of the text for a message, cut when long (texture content can be megabytes).
std::string quoted(std::string_view text) {
  constexpr size_t kShown = 64;
  std::string q = "\"";
  q += text.substr(0, kShown);
  if (text.size() > kShown) q += "...";
  q += '"';
  return q;
}

std::string_view trimSpace(std::string_view t) {
  size_t b = 0, e = t.size();
  while (b < e && isSpace(t[b])) ++b;
  while (e > b && isSpace(t[e - 1])) --e;
  return t.substr(b, e - b);
}

// Reads a number that is known to have the form [-+]?digits[.digits][e[-+]digits] (at least one
// mantissa digit). `magnitude` is the decimal position of the first significant digit (for
// values beyond the float range); 0 when every mantissa digit is zero.
float readChecked(std::string_view token, long magnitude) {
  const char* first = token.data();
  const char* last = first + token.size();
  bool negative = *first == '-';
  if (*first == '+') ++first;  // from_chars takes no "+"
  float v = 0;
  auto [ptr, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    const float big = magnitude > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    return negative ? -big : big;
  }
  if (ec != std::errc() || ptr != last) throw ValueTextError("cannot read " + quoted(token) + " as a float");
  return v;
}

// Scans [-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)? at t[p]; `dotNeedsDigits` is the composite
// pattern's rule (a "." must be followed by a digit) versus the float content's ("1." is read).
// Returns the end, or npos when there is no number; sets the magnitude of the first digit.
size_t scanNumber(std::string_view t, size_t p, bool dotNeedsDigits, long& magnitude) {
  const size_t n = t.size();
  if (p < n && (t[p] == '+' || t[p] == '-')) ++p;
  size_t intStart = p;
  while (p < n && t[p] == '0') ++p;
  size_t sigStart = p;
  while (p < n && isDigit(t[p])) ++p;
  size_t intDigits = p - intStart;
  long sigInt = static_cast<long>(p - sigStart);
  size_t fracDigits = 0;
  long leadingFracZeros = 0;
  bool fracNonZero = false;
  if (p < n && t[p] == '.') {
    size_t q = p + 1;
    while (q < n && isDigit(t[q])) {
      if (!fracNonZero) {
        if (t[q] == '0')
          ++leadingFracZeros;
        else
          fracNonZero = true;
      }
      ++q;
    }
    fracDigits = q - p - 1;
    if (fracDigits == 0 && dotNeedsDigits) {
      // "[0-9]*\.?[0-9]+" leaves a "." without a digit after it unmatched.
      if (intDigits == 0) return std::string_view::npos;
    } else {
      p = q;
    }
  }
  if (intDigits == 0 && fracDigits == 0) return std::string_view::npos;
  long exponent = 0;
  if (p < n && (t[p] == 'e' || t[p] == 'E')) {
    size_t q = p + 1;
    bool negExp = false;
    if (q < n && (t[q] == '+' || t[q] == '-')) negExp = t[q++] == '-';
    size_t expStart = q;
    while (q < n && isDigit(t[q])) {
      if (exponent < 100000) exponent = exponent * 10 + (t[q] - '0');
      ++q;
    }
    if (q > expStart) {
      p = q;
      if (negExp) exponent = -exponent;
    } else {
      exponent = 0;  // not an exponent: the caller sees the "e" as what follows the number
    }
  }
  if (sigInt > 0)
    magnitude = sigInt + exponent;
  else
    magnitude = fracNonZero ? -leadingFracZeros + exponent : 0;
  return p;
}

// Whether the point of a number that ends on a digit, if it has one, has a digit after it.
bool pointFollowedByDigit(const char* first, const char* last) {
  const void* point = std::memchr(first, '.', static_cast<size_t>(last - first));
  // last[-1] is a digit, so a point found lies before it and point + 1 is in range.
  return !point || isDigit(static_cast<const char*>(point)[1]);
}

// The number texts the system writes (seven significant digits, a small exponent) read without
// from_chars: digits [. digits] [(e|E) [-+] digits] that give a mantissa m below 2^24 and a power
// of ten p with |p| <= 10 are m * 10^p, where both m and 10^p are exact floats, so one float
// multiplication or division rounds exactly once, to the float nearest the text (the value
// from_chars gives). Anything else returns false and takes the general path.
bool readShortNumber(const char* p, const char* last, float& out) {
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  // Up to 19 digits fit the mantissa; leading zeros cost nothing (m stays 0), so no branch
  // singles them out. More digits wrap m, and the count sends them to the general path.
  std::uint64_t m = 0;
  const char* start = p;
  for (; p != last && isDigit(*p); ++p) m = m * 10 + static_cast<std::uint64_t>(*p - '0');
  long digits = p - start, power = 0;
  if (p != last && *p == '.') {
    const char* fraction = ++p;
    for (; p != last && isDigit(*p); ++p) m = m * 10 + static_cast<std::uint64_t>(*p - '0');
    power = fraction - p;
    digits -= power;
  }
  if (digits == 0 || digits > 19) return false;
  if (p != last && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negExp = false;
    if (p != last && (*p == '-' || *p == '+')) negExp = *p++ == '-';
    if (p == last || !isDigit(*p)) return false;
    long e = 0;
    for (; p != last && isDigit(*p); ++p) {
      if (e > 100) return false;
      e = e * 10 + (*p - '0');
    }
    power += negExp ? -e : e;
  }
  if (p != last || m > (std::uint64_t{1} << 24) || power < -10 || power > 10) return false;
  static constexpr float kTens[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  float v = static_cast<float>(m);
  v = power < 0 ? v / kTens[-power] : v * kTens[power];
  out = negative ? -v : v;
  return true;
}

}  // namespace

char* formatNumber(float v, char* out) {
  if (std::isnan(v)) {
    std::memcpy(out, "NaN", 3);
    return out + 3;
  }
  if (std::isinf(v)) {
    if (v < 0) {
      std::memcpy(out, "-Infinity", 9);
      return out + 9;
    }
    std::memcpy(out, "Infinity", 8);
    return out + 8;
  }
  // The general form with 7 significant digits is "%.7g"; only the exponent letter differs.
  char* end = std::to_chars(out, out + kNumberBuffer, v, std::chars_format::general, 7).ptr;
  // A float's decimal exponent has two digits, so an exponent is always the last four bytes.
  if (end - out > 4 && end[-4] == 'e') end[-4] = 'E';
  return end;
}

void appendNumber(std::string& out, float v) {
  char buf[kNumberBuffer];
  out.append(buf, formatNumber(v, buf));
}

float parseFloat(std::string_view text) {
  std::string_view t =
      text.empty() || (!isSpace(text.front()) && !isSpace(text.back())) ? text : trimSpace(text);
  // The common case: a sign at most, then a digit or a point. from_chars reads exactly the
  // number grammar from there on (no "inf" or "nan" can start with a digit), so a complete read
  // is a valid number; anything else takes the full scan below.
  if (!t.empty()) {
    const char* first = t.data();
    const char* last = first + t.size();
    const char* body = first + (*first == '-' || *first == '+' ? 1 : 0);
    if (body < last && (isDigit(*body) || *body == '.')) {
      float v = 0;
      if (readShortNumber(first, last, v)) return v;
      auto [ptr, ec] = std::from_chars(*first == '+' ? body : first, last, v, std::chars_format::general);
      if (ec == std::errc() && ptr == last) return v;
    }
  }
  if (t == "NaN") return std::numeric_limits<float>::quiet_NaN();
  if (t == "Infinity") return std::numeric_limits<float>::infinity();
  if (t == "-Infinity") return -std::numeric_limits<float>::infinity();
  long magnitude = 0;
  size_t end = t.empty() ? std::string_view::npos : scanNumber(t, 0, false, magnitude);
  if (end != t.size()) throw ValueTextError("cannot read " + quoted(text) + " as a float");
  return readChecked(t, magnitude);
}

int parseInt(std::string_view text) {
  std::string_view t = trimSpace(text);
  size_t p = 0;
  if (p < t.size() && (t[p] == '+' || t[p] == '-')) ++p;
  size_t digits = p;
  while (digits < t.size() && isDigit(t[digits])) ++digits;
  if (digits == p || digits != t.size())
    throw ValueTextError("cannot read " + quoted(text) + " as an integer");
  const char* first = t.data() + (t[0] == '+' ? 1 : 0);
  int v = 0;
  auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), v);
  if (ec == std::errc::result_out_of_range)
    throw ValueTextError("cannot read " + quoted(text) + " as a 32-bit integer: out of range");
  if (ec != std::errc() || ptr != t.data() + t.size())
    throw ValueTextError("cannot read " + quoted(text) + " as an integer");
  return v;
}

bool matchComposite(std::string_view text, std::string_view name, float* out, size_t count) {
  size_t p = 0;
  const size_t n = text.size();
  while (p < n && isSpace(text[p])) ++p;
  if (text.substr(p, name.size()) != name) return false;
  p += name.size();
  if (p >= n || text[p] != '(') return false;
  ++p;
  float values[4];
  for (size_t i = 0; i < count; ++i) {
    const char delimiter = i + 1 < count ? ',' : ')';
    // The common case in one pass: from_chars reads the number, and it matched the pattern when
    // it started with a digit or a point (after a sign), ended on a digit ("1." does not match),
    // had a digit after its point ("1.e5" does not match either: the pattern wants a digit
    // between the point and the exponent) and the delimiter follows.
    const char* start = text.data() + p;
    const char* last = text.data() + n;
    const char* body = start < last && (*start == '-' || *start == '+') ? start + 1 : start;
    if (body < last && (isDigit(*body) || *body == '.')) {
      float v = 0;
      auto [ptr, ec] = std::from_chars(*start == '+' ? body : start, last, v, std::chars_format::general);
      if (ec == std::errc() && ptr < last && ptr > body && isDigit(ptr[-1]) && *ptr == delimiter &&
          pointFollowedByDigit(body, ptr)) {
        values[i] = v;
        p = static_cast<size_t>(ptr - text.data()) + 1;
        continue;
      }
    }
    long magnitude = 0;
    size_t end = scanNumber(text, p, true, magnitude);
    if (end == std::string_view::npos || end >= n) return false;
    if (text[end] != delimiter) return false;
    values[i] = readChecked(text.substr(p, end - p), magnitude);
    p = end + 1;
  }
  for (size_t i = 0; i < count; ++i) out[i] = values[i];
  return true;
}

}  // namespace valuetext

// ---- writing ----------------------------------------------------------------------------------

namespace {

using valuetext::appendNumber;

void appendFloats(std::string& out, const char* prefix, std::initializer_list<float> values) {
  out += prefix;
  bool first = true;
  for (float v : values) {
    if (!first) out += ',';
    first = false;
    appendNumber(out, v);
  }
  out += ')';
}

std::string textureText(const Texture2D& t) {
  std::string out = "texture(";
  if (t.width() > 0 && t.height() > 0) out += codec::encodeBase64(encodeToPng(t));
  out += ')';
  return out;
}

std::string unsupported(const std::string& typeName, const PersistenceLog& log) {
  log.warning("ParseValueToString type not supported " + typeName);
  return "<" + typeName + "> not supported";
}

struct Writer {
  const PersistenceLog& log;
  std::string operator()(std::monostate) const { return {}; }
  std::string operator()(const std::string& s) const {
    std::string out;
    out.reserve(s.size() + 8);
    out += "string(";
    out += s;
    out += ')';
    return out;
  }
  std::string operator()(bool b) const { return b ? "bool(1)" : "bool(0)"; }
  std::string operator()(float f) const {
    std::string out = "float(";
    appendNumber(out, f);
    out += ')';
    return out;
  }
  std::string operator()(int i) const {
    char buf[16];
    std::string out = "int(";
    out.append(buf, std::to_chars(buf, buf + sizeof buf, i).ptr);
    out += ')';
    return out;
  }
  std::string operator()(const Vector2& v) const {
    std::string out;
    appendFloats(out, "vector2(", {v.x, v.y});
    return out;
  }
  std::string operator()(const Vector3& v) const {
    std::string out;
    appendFloats(out, "vector3(", {v.x, v.y, v.z});
    return out;
  }
  std::string operator()(const Vector4& v) const {
    std::string out;
    appendFloats(out, "vector4(", {v.x, v.y, v.z, v.w});
    return out;
  }
  std::string operator()(const Quaternion& q) const {
    std::string out;
    appendFloats(out, "quaternion(", {q.x, q.y, q.z, q.w});
    return out;
  }
  std::string operator()(const Rect& r) const {
    std::string out;
    appendFloats(out, "rect(", {r.x, r.y, r.width, r.height});
    return out;
  }
  std::string operator()(const Color& c) const {
    std::string out;
    appendFloats(out, "color(", {c.r, c.g, c.b, c.a});
    return out;
  }
  std::string operator()(const Ref<Texture2D>& r) const {
    const Texture2D* t = r.get();
    return t ? textureText(*t) : std::string();
  }
  std::string operator()(const Ref<SceneObject>& r) const {
    const SceneObject* o = r.get();
    return o ? "scenePiece(" + o->name() + ")" : std::string();
  }
  std::string operator()(std::int64_t) const { return unsupported("int64", log); }
  std::string operator()(double) const { return unsupported("double", log); }
  std::string operator()(const Ref<Object>& r) const {
    const Object* o = r.get();
    if (!o) return {};
    // The kind is the object's exact type: a texture or scene object held as a plain object
    // reference is still written as one.
    if (o->typeName() == Texture2D::kTypeName)
      if (auto* t = dynamic_cast<const Texture2D*>(o)) return textureText(*t);
    if (o->typeName() == SceneObject::kTypeName)
      if (auto* s = dynamic_cast<const SceneObject*>(o)) return "scenePiece(" + s->name() + ")";
    return unsupported(std::string(o->typeName()), log);
  }
  std::string operator()(const UnsupportedValue& u) const { return unsupported(u.typeName, log); }
};

}  // namespace

std::string StatewrightUtils::ParseValueToString(const DynamicValue& value, const PersistenceLog& log) {
  return std::visit(Writer{log}, value);
}

// ---- reading ----------------------------------------------------------------------------------

namespace {

// The content of a text whose prefix matched: everything after the prefix except the last
// character, which is dropped unchecked.
std::string_view contentOf(std::string_view text, std::string_view prefix) {
  if (text.size() <= prefix.size())
    throw ValueTextError("the value text \"" + std::string(text) + "\" has no content after its prefix");
  return text.substr(prefix.size(), text.size() - prefix.size() - 1);
}

}  // namespace

DynamicValue StatewrightUtils::ParseValueFromString(std::optional<std::string_view> text,
                                                    const PersistenceLog& log) {
  if (!text) return std::monostate{};
  const std::string_view t = *text;
  using valuetext::matchComposite;
  if (t.starts_with("string(")) return std::string(contentOf(t, "string("));
  if (t.starts_with("bool(")) return valuetext::parseInt(contentOf(t, "bool(")) == 1;
  if (t.starts_with("int(")) return valuetext::parseInt(contentOf(t, "int("));
  if (t.starts_with("float(")) return valuetext::parseFloat(contentOf(t, "float("));
  if (t.starts_with("vector2(")) {
    float f[2] = {0, 0};
    matchComposite(t, "vector2", f, 2);
    return Vector2(f[0], f[1]);
  }
  if (t.starts_with("vector3(")) {
    float f[3] = {0, 0, 0};
    matchComposite(t, "vector3", f, 3);
    return Vector3(f[0], f[1], f[2]);
  }
  if (t.starts_with("vector4(")) {
    float f[4] = {0, 0, 0, 0};
    matchComposite(t, "vector4", f, 4);
    return Vector4(f[0], f[1], f[2], f[3]);
  }
  if (t.starts_with("rect(")) {
    float f[4] = {0, 0, 0, 0};
    matchComposite(t, "rect", f, 4);
    return Rect{f[0], f[1], f[2], f[3]};
  }
  if (t.starts_with("quaternion(")) {
    float f[4] = {0, 0, 0, 1};
    matchComposite(t, "quaternion", f, 4);
    return Quaternion(f[3], f[0], f[1], f[2]);
  }
  if (t.starts_with("color(")) {
    float f[4] = {0, 0, 0, 1};
    matchComposite(t, "color", f, 4);
    return Color{f[0], f[1], f[2], f[3]};
  }
  if (t.starts_with("texture(")) {
    std::vector<std::uint8_t> bytes;
    try {
      bytes = codec::decodeBase64(contentOf(t, "texture("));
    } catch (const codec::CodecError& e) {
      throw ValueTextError(std::string("cannot decode the texture's Base64 content: ") + e.what());
    }
    auto* texture = log.engine().createAsset<Texture2D>(16, 16);
    // A failed load leaves the new texture as it was: 16 by 16 transparent black pixels.
    loadImage(*texture, bytes);
    return Ref<Texture2D>(texture);
  }
  if (t.starts_with("scenePiece(")) return Ref<SceneObject>(log.engine().find(contentOf(t, "scenePiece(")));
  log.warning("ParseValueFromString failed for " + std::string(t));
  return std::monostate{};
}

// ---- AnyVar -----------------------------------------------------------------------------------

namespace {

DynamicValue fromStorage(VarKind kind, const VarValue& v) {
  switch (kind) {
    case VarKind::Float:
      return v.f;
    case VarKind::Int:
      return v.i;
    case VarKind::Bool:
      return v.b;
    case VarKind::String:
      return v.s;
    case VarKind::Vector2:
      return v.v2;
    case VarKind::Vector3:
      return v.v3;
    case VarKind::Color:
      return v.color;
    case VarKind::Rect:
      return v.rect;
    case VarKind::Quaternion:
      return v.q;
    case VarKind::SceneObject:
      if (v.sceneObject) return v.sceneObject;
      return std::monostate{};
    case VarKind::Material:
      if (v.material) return Ref<Object>(v.material.get());
      return std::monostate{};
    case VarKind::Texture:
      if (v.texture) return v.texture;
      return std::monostate{};
    case VarKind::Object:
      if (v.object) return v.object;
      return std::monostate{};
    default:
      return std::monostate{};
  }
}

}  // namespace

DynamicValue StatewrightUtils::GetValueFromAnyVar(const StateMachine* machine, const AnyVar* value) {
  if (!machine || !value) return std::monostate{};
  if (!value->useVariable) return fromStorage(value->type, value->value);
  const Variable* v = machine->variables.find(value->variableName);
  if (!v || v->kind() != value->type) {
    v = Runtime::of(machine->engine()).globals.find(value->variableName);
    if (!v || v->kind() != value->type) return std::monostate{};
  }
  return fromStorage(value->type, v->raw());
}

}  // namespace swkit
