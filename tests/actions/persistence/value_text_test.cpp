/*
 * Pins the text form of dynamic values in both directions: plain numbers, the kind(content) texts
 * built around them, textures carried as Base64 PNG, and the value an AnyVar yields. The number
 * tests call the valuetext functions directly and need no engine. The fixture tests go through
 * StatewrightUtils with an engine and its log, because scene pieces are looked up by name and
 * unsupported or unknown input has to show up as a log entry. Several cases write a value and read
 * the text back, so a change to the writer or the reader alone tends to break them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "actions/persistence/statewright_utils.hpp"
#include "platform/engine/codec/base64.hpp"
#include "platform/engine/codec/png.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/texture_codec.hpp"
#include "platform/fsm/runtime.hpp"

namespace swkit {
namespace {

using valuetext::formatNumber;

// Wraps the formatter for tests that want a string. formatNumber returns the end of what it wrote,
// so the string is built from the range and nothing depends on a terminating zero in the buffer.
std::string number(float v) {
  char buf[valuetext::kNumberBuffer];
  return std::string(buf, formatNumber(v, buf));
}

// Each test gets a fresh engine, so log entries and objects of one test cannot leak into the next.
// The log is constructed from the engine and must stay declared after it, because members are
// initialised in declaration order.
class ValueTextTest : public ::testing::Test {
protected:
  Engine engine;
  PersistenceLog log{engine};

  std::string write(const DynamicValue& v) { return StatewrightUtils::ParseValueToString(v, log); }
  // The optional separates an absent text from an empty one: nullopt reads as none without a
  // warning, while "" is logged as a failed read.
  DynamicValue read(std::optional<std::string_view> t) {
    return StatewrightUtils::ParseValueFromString(t, log);
  }
  // Counts entries of exactly Warning level among those recent() returns; errors are not included.
  // The comparison adds 0 or 1 per entry.
  size_t warnings() const {
    size_t n = 0;
    for (const LogEntry& e : engine.log.recent()) n += e.level == LogLevel::Warning;
    return n;
  }
};

// ---- number form ------------------------------------------------------------------------------

TEST(NumberForm, Examples) {
  // The pairs sit on both sides of each switch between plain and exponent form. 1234567 has seven
  // digits and stays plain, 12345678 has eight and becomes 1.234568E+07; 0.0001 stays plain while
  // 1e-5 becomes 1E-05. Negative zero keeps its sign, and the non-finite values have spellings of
  // their own.
  const std::pair<float, const char*> cases[] = {
      {1.0f, "1"},
      {0.5f, "0.5"},
      {-2.25f, "-2.25"},
      {0.1f, "0.1"},
      {123456789.0f, "1.234568E+08"},
      {1e-5f, "1E-05"},
      {0.0001f, "0.0001"},
      {1234567.0f, "1234567"},
      {12345678.0f, "1.234568E+07"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {3.4028235e38f, "3.402823E+38"},
      {1.4e-45f, "1.401298E-45"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {std::numeric_limits<float>::infinity(), "Infinity"},
      {-std::numeric_limits<float>::infinity(), "-Infinity"},
  };
  for (auto [v, text] : cases) EXPECT_EQ(number(v), text) << v;
}

// Every finite float formats to the same bytes as C's "%.7G".
TEST(NumberForm, SameBytesAsPrintfOverRandomFloats) {
  // The fixed seed repeats the same sequence of bit patterns on each run, so a mismatch found once
  // can be reproduced.
  std::mt19937 rng(20240611);
  std::uniform_real_distribution<float> everyday(-1000.0f, 1000.0f);
  char mine[valuetext::kNumberBuffer];
  char c[64];
  size_t compared = 0;
  for (int i = 0; i < 3'000'000; ++i) {
    // Half random bit patterns (every exponent), half everyday magnitudes.
    float v = (i & 1) ? std::bit_cast<float>(static_cast<std::uint32_t>(rng())) : everyday(rng);
    // Non-finite values are left out because printf spells them INF and NAN here, whereas this
    // format writes Infinity and NaN.
    if (!std::isfinite(v)) continue;
    char* end = formatNumber(v, mine);
    int n = std::snprintf(c, sizeof c, "%.7G", static_cast<double>(v));
    // An assert rather than an expect: a broken formatter would otherwise report up to three
    // million failures. The message gives the bit pattern because a rounded decimal does not
    // identify the float.
    ASSERT_EQ(std::string_view(mine, static_cast<size_t>(end - mine)),
              std::string_view(c, static_cast<size_t>(n)))
        << "bits " << std::bit_cast<std::uint32_t>(v);
    ++compared;
  }
  // Guards against a loop that skips nearly everything and passes. Of the 1.5 million random
  // patterns about 1 in 256 has the all-ones exponent of infinities and NaNs, so roughly 5,900 are
  // skipped and about 2,994,000 remain.
  EXPECT_GT(compared, 2'900'000u);
}

TEST(NumberForm, FloatContent) {
  struct Case {
    const char* text;
    float value;
  };
  // Values out of range are no error: "1e50" reads as infinity and "1e-60" as zero. Surrounding
  // whitespace, a leading plus, leading zeros and a point without digits on one side are accepted
  // too.
  const Case good[] = {
      {"1.5", 1.5f},          {" 1.5 ", 1.5f},          {"+2", 2.0f},         {"-0.25", -0.25f},
      {"1e3", 1000.0f},       {"1.5E-2", 0.015f},       {".5", 0.5f},         {"5.", 5.0f},
      {"\t7\n", 7.0f},        {"1e50", INFINITY},       {"-1e50", -INFINITY}, {"1e-60", 0.0f},
      {"Infinity", INFINITY}, {"-Infinity", -INFINITY}, {"000123", 123.0f},
  };
  // The comparison is exact, with no tolerance. It cannot tell -0 from 0 and NaN never equals
  // itself, which is why those two are checked separately below.
  for (const Case& c : good) EXPECT_EQ(valuetext::parseFloat(c.text), c.value) << c.text;
  EXPECT_TRUE(std::isnan(valuetext::parseFloat("NaN")));
  EXPECT_TRUE(std::signbit(valuetext::parseFloat("-1e-60")));
  // The word forms are matched strictly: "nan", "inf" and "+Infinity" fail although "NaN" and
  // "Infinity" read. An exponent needs at least one digit, and text left over after the number, as
  // in "1.5f" or "1 2", makes the whole read fail.
  const char* bad[] = {"",    " ", "abc", "1,5", "1.5f",      "--1",  "+-1", "1e",
                       "1e+", ".", "nan", "inf", "+Infinity", "0x10", "1 2", "Infinityx"};
  for (const char* t : bad) EXPECT_THROW(valuetext::parseFloat(t), ValueTextError) << '"' << t << '"';
}

// The reader's short-number path and from_chars give the same bits: over the texts the number
// form writes, and over random decimal texts of 1 to 9 digits with a point and an exponent
// anywhere in reach of the short path (and beyond it).
TEST(NumberForm, FloatContentReadsTheBitsFromCharsReads) {
  std::mt19937 rng(31);
  // from_chars accepts a leading minus but no plus, so the plus is skipped first. The check that
  // the whole text was consumed keeps a partly read reference value from going unnoticed; it is an
  // expect because gtest's asserts cannot be used in a function that returns a value.
  auto fromChars = [](const std::string& t) {
    const char* first = t.data() + (t[0] == '+' ? 1 : 0);
    float v = 0;
    auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), v);
    EXPECT_TRUE(ec == std::errc() && ptr == t.data() + t.size()) << t;
    return v;
  };
  std::uniform_real_distribution<float> everyday(-1000.0f, 1000.0f);
  for (int i = 0; i < 1'000'000; ++i) {
    std::string t;
    // One text in three comes from the writer. Multiples of three alternate between even and odd,
    // so the parity test below still splits them evenly: 0, 6, 12 take everyday values and 3, 9,
    // 15 take random bits.
    if (i % 3 == 0) {
      float v = (i & 1) ? std::bit_cast<float>(static_cast<std::uint32_t>(rng())) : everyday(rng);
      if (!std::isfinite(v)) continue;
      valuetext::appendNumber(t, v);
    } else {
      const int digits = 1 + static_cast<int>(rng() % 9);
      // Gives a position from -1 to digits. With three digits, -1 means no point, 0 gives ".ddd"
      // and 3 gives "ddd.", the last one added after the digit loop.
      const int point = static_cast<int>(rng() % static_cast<unsigned>(digits + 2)) - 1;  // -1: none
      // A sign is always appended and then dropped half of the time, so half of the texts have no
      // sign and the rest split between plus and minus.
      t += "+-"[rng() % 2];
      if (rng() % 2) t.pop_back();
      for (int d = 0; d < digits; ++d) {
        if (d == point) t += '.';
        // The first digit is forced to zero one time in four, besides the zeros that come up by
        // chance, so that leading zeros are well covered.
        t += static_cast<char>('0' + (d == 0 && rng() % 4 == 0 ? 0 : rng() % 10));
      }
      if (point == digits) t += '.';
      // Exponents run from -15 to 15. With at most nine digits a nonzero value stays between about
      // 1e-24 and 1e24, well inside the float range, so from_chars cannot report an out-of-range
      // result for these texts.
      if (rng() % 2) t += "eE"[rng() % 2] + std::string(rng() % 2 ? "-" : "") + std::to_string(rng() % 16);
    }
    // Compares bits rather than values, so that a zero with the wrong sign counts as a difference.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(valuetext::parseFloat(t)),
              std::bit_cast<std::uint32_t>(fromChars(t)))
        << t;
  }
}

// Both ends of the int range read, and one step beyond either end throws instead of wrapping.
// Float spellings such as "1.0" and "1e3" are refused even though their value is whole.
TEST(NumberForm, IntegerContent) {
  EXPECT_EQ(valuetext::parseInt("42"), 42);
  EXPECT_EQ(valuetext::parseInt(" -12 "), -12);
  EXPECT_EQ(valuetext::parseInt("+7"), 7);
  EXPECT_EQ(valuetext::parseInt("2147483647"), 2147483647);
  EXPECT_EQ(valuetext::parseInt("-2147483648"), std::numeric_limits<int>::min());
  const char* bad[] = {"", "2147483648", "-2147483649", "1.0", "true", "1e3", "- 1", "0x1", "12a"};
  for (const char* t : bad) EXPECT_THROW(valuetext::parseInt(t), ValueTextError) << '"' << t << '"';
}

// The composite pattern: \s*name\(N(,N)*\) with N = [-+]?[0-9]*\.?[0-9]+([eE][-+]?[0-9]+)?,
// matched at the start, anything after ")" ignored.
TEST(NumberForm, CompositeScanner) {
  struct Case {
    const char* text;
    bool matches;
  };
  // The grammar is narrower than parseFloat's: no whitespace inside the parentheses, no NaN or
  // Infinity, and "1." fails here although parseFloat reads "5.". The number of components must be
  // exact, so one or three numbers fail when two are asked for.
  const Case cases[] = {
      {"vector2(1,2)", true},
      {"  vector2(1,2)", true},
      {"vector2(1,2)tail", true},
      {"vector2(-1.5,+.5)", true},
      {"vector2(1e5,2E-3)", true},
      {"vector2(007,0.0)", true},
      {"vector2(1, 2)", false},
      {"vector2( 1,2)", false},
      {"vector2(1,2 )", false},
      {"vector2(1.,2)", false},
      {"vector2(1,2", false},
      {"vector2(1)", false},
      {"vector2(1,2,3)", false},
      {"vector2(NaN,1)", false},
      {"vector2(1,Infinity)", false},
      {"vector2(1e,2)", false},
      {"vector2(1e+,2)", false},
      {"vector2(,2)", false},
      {"vector2(1;2)", false},
      {"vector2(+-1,2)", false},
      {"vector2()", false},
      {"Vector2(1,2)", false},
      {"vector2 (1,2)", false},
      {"vector2(.,2)", false},
      // A point needs a digit after it, also before an exponent; no other number forms.
      {"vector2(1.e5,0)", false},
      {"vector2(0,1.e5)", false},
      {"vector2(.5,0)", true},
      {"vector2(5.,0)", false},
      {"vector2(0,5.)", false},
      {"vector2(+.5e-3,0)", true},
      {"vector2(1e,0)", false},
      {"vector2(0,1e+)", false},
      {"vector2(--1,0)", false},
      {"vector2(0x10,0)", false},
      {"vector2(1_0,0)", false},
      {"vector2(0,1 )", false},
      {"vector2( 0,1)", false},
      {"vector2(1 ,2)", false},
      {"vector2(1.5e+2,-0.e1)", false},
  };
  for (const Case& c : cases) {
    // -7 marks the output as unwritten; no case has it as a component. A text such as
    // "vector2(1,2" fails only at its end, so a scanner that stored numbers while scanning would
    // leave a 1 here.
    float out[2] = {-7, -7};
    EXPECT_EQ(valuetext::matchComposite(c.text, "vector2", out, 2), c.matches) << c.text;
    if (!c.matches) {
      EXPECT_EQ(out[0], -7) << "untouched on a failed match: " << c.text;
    }
  }
  // The table above checks only whether a text matches; the parsed values are checked here.
  // ".5e-3" must come out as 0.0005, with both the bare point and the exponent applied.
  float pair[2];
  ASSERT_TRUE(valuetext::matchComposite("vector2(+.5e-3,.5)", "vector2", pair, 2));
  EXPECT_EQ(pair[0], 0.0005f);
  EXPECT_EQ(pair[1], 0.5f);
  float out[4];
  ASSERT_TRUE(valuetext::matchComposite("rect(1,-2,3.5,4e1)", "rect", out, 4));
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], -2);
  EXPECT_EQ(out[2], 3.5f);
  EXPECT_EQ(out[3], 40);
}

// ---- writing and reading ----------------------------------------------------------------------

TEST_F(ValueTextTest, RoundTripOfEveryKind) {
  // The text of a scene piece holds only the object's name, so reading it back needs a live object
  // of that name in the same engine.
  SceneObject* hero = engine.createObject("Hero");
  // The floats have at most seven significant digits, which the text form keeps, so they can be
  // compared after a round trip. The smallest int is written as a subtraction because 2147483648
  // does not fit an int, and the negated literal would have a wider type.
  const DynamicValue values[] = {
      std::string("hello"),
      std::string(""),
      std::string("a(b),c)"),
      std::string("ünïcode ✓"),
      true,
      false,
      1.5f,
      -0.1f,
      123456.7f,
      3e-20f,
      0,
      -2147483647 - 1,
      2147483647,
      Vector2(1, -2.5f),
      Vector3(0.1f, 0.2f, 0.3f),
      Vector4(1, 2, 3, 4),
      Quaternion(0.5f, 0.1f, 0.2f, 0.3f),
      Rect{1, 2, 3, 4},
      Color{0.25f, 0.5f, 0.75f, 1},
      Ref<SceneObject>(hero),
  };
  for (const DynamicValue& v : values) {
    const std::string text = write(v);
    const DynamicValue back = read(text);
    EXPECT_TRUE(sameValue(back, v)) << text << " read back as " << write(back);
  }
  EXPECT_EQ(warnings(), 0u);
  // Floats keep 7 significant digits.
  EXPECT_EQ(std::get<float>(read(write(1.23456789f))), 1.234568f);
}

TEST_F(ValueTextTest, WrittenForms) {
  // The name contains a space and parentheses to show that content is written as it is, without
  // escaping.
  SceneObject* o = engine.createObject("Crate (1)");
  // The quaternion constructor takes first the component that the text puts last, so Quaternion(4,
  // 1, 2, 3) is written as "quaternion(1,2,3,4)". An empty reference writes the same empty text as
  // no value at all.
  const std::pair<DynamicValue, const char*> cases[] = {
      {std::monostate{}, ""},
      {std::string("a,b"), "string(a,b)"},
      {true, "bool(1)"},
      {false, "bool(0)"},
      {0.5f, "float(0.5)"},
      {-12, "int(-12)"},
      {Vector2(1, 2), "vector2(1,2)"},
      {Vector3(1, 2.5f, -3), "vector3(1,2.5,-3)"},
      {Vector4(1, 2, 3, 4), "vector4(1,2,3,4)"},
      {Quaternion(4, 1, 2, 3), "quaternion(1,2,3,4)"},
      {Rect{1, 2, 3, 4}, "rect(1,2,3,4)"},
      {Color{1, 0.5f, 0, 1}, "color(1,0.5,0,1)"},
      {Ref<SceneObject>(o), "scenePiece(Crate (1))"},
      {Ref<SceneObject>(), ""},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(write(v), text);
}

TEST_F(ValueTextTest, ReaderEdgeCases) {
  const auto nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* text;
    DynamicValue expected;  // compared with sameValue (NaN checked apart)
  };
  // For single values the last character is dropped whatever it is: "int(7]" reads as 7 and
  // "string(abc" as "ab". Composites go by the pattern instead, so a tail after ")" is ignored,
  // and a mismatch falls back to zeros, to the identity for quaternions and to 0,0,0,1 for
  // colours. Only bool(1) is true; other integers read as false.
  const Case cases[] = {
      {"string()", std::string("")},
      {"string(a(b),c)", std::string("a(b),c")},
      {"string(abc", std::string("ab")},
      {"bool(1)", true},
      {"bool(0)", false},
      {"bool(2)", false},
      {"bool(-1)", false},
      {"int( 42 )", 42},
      {"int(7]", 7},
      {"float(1.5)", 1.5f},
      {"float(-1e50)", -std::numeric_limits<float>::infinity()},
      {"vector2(NaN,1)", Vector2(0, 0)},
      {"vector2(1,2)", Vector2(1, 2)},
      {"vector3(1, 2, 3)", Vector3(0, 0, 0)},
      {"vector3(1,2,3)xyz", Vector3(1, 2, 3)},
      {"vector3(1.e5,0,0)", Vector3(0, 0, 0)},
      {"color(1.e5,0,0,1)", Color{0, 0, 0, 1}},
      {"quaternion(0,0,0,5.)", identityQuaternion()},
      {"vector4(1,2,3)", Vector4(0, 0, 0, 0)},
      {"rect(1,2,3,4)", Rect{1, 2, 3, 4}},
      {"rect(1,2)", Rect{0, 0, 0, 0}},
      {"quaternion(bad)", identityQuaternion()},
      {"quaternion(1,2,3,4)", Quaternion(4, 1, 2, 3)},
      {"color()", Color{0, 0, 0, 1}},
      {"color(1,0,0,0.5)", Color{1, 0, 0, 0.5f}},
      {"scenePiece(Nobody)", Ref<SceneObject>()},
  };
  for (const Case& c : cases) {
    const DynamicValue v = read(c.text);
    EXPECT_TRUE(sameValue(v, c.expected)) << c.text << " read as " << write(v);
  }
  EXPECT_TRUE(std::isnan(std::get<float>(read("float(NaN)"))));
  (void)nan;
  // Fallback values, and a scene piece that names no object, are silent; no case so far may have
  // logged a warning.
  EXPECT_EQ(warnings(), 0u);

  // Read errors reach the caller.
  const char* failing[] = {
      "bool(true)", "int(1.5)", "int(2147483648)", "float(abc)",  "float(1,5)",    "int(", "string(",
      "bool(",      "float(",   "texture(",        "scenePiece(", "texture(@@@@)", "int()"};
  // A kind with nothing after the parenthesis throws, unlike "string()", which is an empty string.
  // "int()" throws as well, since empty content is not an integer, and "bool(true)" throws because
  // the content has to be numeric.
  for (const char* t : failing) EXPECT_THROW(read(t), ValueTextError) << t;
}

TEST_F(ValueTextTest, NoneAndUnknownTexts) {
  EXPECT_TRUE(std::holds_alternative<std::monostate>(read(std::nullopt)));
  EXPECT_EQ(warnings(), 0u);

  // The kind must match from the first character, including its case, so a capital letter or a
  // leading space makes the text unknown. The last but one is what the writer produces for an
  // unsupported kind.
  const struct {
    const char* text;
  } unknown[] = {{""}, {"Vector2(1,2)"}, {" string(x)"}, {"<int64> not supported"}, {"plain"}};
  for (const auto& u : unknown) {
    // Cleared for each text, so that a message logged for an earlier one cannot satisfy the check.
    engine.log.clear();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(read(u.text))) << u.text;
    EXPECT_TRUE(engine.log.contains(std::string("ParseValueFromString failed for ") + u.text)) << u.text;
  }
}

TEST_F(ValueTextTest, UnsupportedKindsWriteAMarker) {
  auto* material = engine.createAsset<Material>();
  // The literal types matter: 0.1 without a suffix is a double, which has no text form, while 0.1f
  // would be written as a float. An UnsupportedValue brings along the name to print.
  const std::pair<DynamicValue, std::string> cases[] = {
      {std::int64_t{9'000'000'000}, "int64"},
      {0.1, "double"},
      {Ref<Object>(material), "Material"},
      {UnsupportedValue{"Int32[]"}, "Int32[]"},
  };
  for (const auto& [v, name] : cases) {
    engine.log.clear();
    const std::string text = write(v);
    EXPECT_EQ(text, "<" + name + "> not supported");
    EXPECT_TRUE(engine.log.contains("ParseValueToString type not supported " + name));
    // The marker is not meant to be read back: it gives none and logs a failure, so such a value
    // is lost in a round trip.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(read(text)));
    EXPECT_TRUE(engine.log.contains("ParseValueFromString failed for " + text));
  }
  // A destroyed object counts as none.
  auto* gone = engine.createAsset<Material>();
  // The reference is taken before the object is destroyed. It is then written as empty text
  // instead of as an unsupported Material.
  Ref<Object> ref(gone);
  engine.destroyImmediate(gone);
  EXPECT_EQ(write(ref), "");
}

TEST_F(ValueTextTest, Textures) {
  // Width and height differ so that swapped dimensions or a wrong row length would show.
  auto* t = engine.createAsset<Texture2D>(3, 2);
  t->setPixel(0, 0, Color{1, 0, 0, 1});  // bottom left
  t->setPixel(2, 1, Color{0, 0, 1, 0.5f});
  const std::string text = write(Ref<Texture2D>(t));
  ASSERT_TRUE(text.starts_with("texture(") && text.ends_with(")"));
  // The content is Base64 of a PNG whose first row is the texture's top row.
  const auto png = codec::decodeBase64(std::string_view(text).substr(8, text.size() - 9));
  const codec::Image image = codec::decodePng(png);
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  // Byte 10 is the blue channel of the third pixel in the first row. The texture counts rows from
  // the bottom and the PNG from the top, so the pixel set at (2, 1) is found here.
  EXPECT_EQ(image.rgba[2 * 4 + 2], 255) << "top right is blue";
  EXPECT_EQ(image.rgba[(3 + 0) * 4 + 0], 255) << "bottom left is red";

  const DynamicValue back = read(text);
  const Texture2D* r = std::get<Ref<Texture2D>>(back).get();
  ASSERT_NE(r, nullptr);
  EXPECT_NE(r, t);
  EXPECT_EQ(r->width(), 3);
  EXPECT_EQ(r->height(), 2);
  EXPECT_EQ(r->pixels(), t->pixels());

  // Bytes that are not an image leave the new 16 by 16 texture as it was.
  const DynamicValue junk = read("texture(" + codec::encodeBase64(std::vector<std::uint8_t>{1, 2, 3}) + ")");
  const Texture2D* j = std::get<Ref<Texture2D>>(junk).get();
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->width(), 16);
  EXPECT_EQ(j->height(), 16);
  EXPECT_EQ(std::get<Ref<Texture2D>>(read("texture()"))->width(), 16);
}

TEST(TextureCodec, RefusesImagesOverTheLimit) {
  codec::Image big;
  big.width = 300;
  big.height = 200;
  big.rgba.assign(300 * 200 * 4, 9);
  const auto png = codec::encodePng(big);
  Texture2D t(16, 16);
  codec::PngLimits limits;
  // One less than the 60,000 pixels of the image, so the refusal is tested right at the boundary.
  // The same bytes load below without the custom limits, which shows that the limit alone caused
  // it.
  limits.maxPixels = 300 * 200 - 1;
  EXPECT_FALSE(loadImage(t, png, limits));
  EXPECT_EQ(t.width(), 16);
  EXPECT_TRUE(loadImage(t, png));
  EXPECT_EQ(t.width(), 300);
  EXPECT_EQ(t.pixels()[0], 9);
}

TEST_F(ValueTextTest, ScenePieceFindsAnActiveObjectByName) {
  // The inactive object is created first, so a lookup that ignored the active flag would return
  // it.
  SceneObject* hidden = engine.createObject("Box");
  hidden->setActive(false);
  SceneObject* shown = engine.createObject("Box");
  EXPECT_EQ(std::get<Ref<SceneObject>>(read("scenePiece(Box)")).get(), shown);
  shown->setActive(false);
  // With both objects inactive the result still has the scene piece kind but refers to nothing; it
  // is not none.
  EXPECT_FALSE(std::get<Ref<SceneObject>>(read("scenePiece(Box)")));
}

// ---- GetValueFromAnyVar -----------------------------------------------------------------------

TEST_F(ValueTextTest, GetValueFromAnyVar) {
  SceneObject* o = engine.createObject("O");
  auto* m = o->addComponent<StateMachine>();
  m->variables.add("speed", VarKind::Float).set<float>(2.5f);
  // The String lookup of "name" below must pass over this Int variable and return the global, so
  // the kind takes part in the lookup and not only the name.
  m->variables.add("name", VarKind::Int).set<int>(3);  // same name as a global of another kind
  Runtime::of(engine).globals.add("name", VarKind::String).set<std::string>("global");
  Runtime::of(engine).globals.add("score", VarKind::Int).set<int>(99);
  Variable& target = m->variables.add("target", VarKind::SceneObject);
  target.set<Ref<SceneObject>>(Ref<SceneObject>(o));

  // A null name selects the inline value. The variable name is then set to an empty string, since
  // a std::string must not be built from a null pointer.
  auto any = [](VarKind k, const char* var) {
    AnyVar a;
    a.type = k;
    a.useVariable = var != nullptr;
    a.variableName = var ? var : "";
    return a;
  };
  AnyVar inlineValue = any(VarKind::Vector2, nullptr);
  inlineValue.value.v2 = Vector2(1, 2);

  EXPECT_TRUE(sameValue(StatewrightUtils::GetValueFromAnyVar(m, &inlineValue), Vector2(1, 2)));
  AnyVar speed = any(VarKind::Float, "speed");
  EXPECT_TRUE(sameValue(StatewrightUtils::GetValueFromAnyVar(m, &speed), 2.5f));
  AnyVar score = any(VarKind::Int, "score");
  EXPECT_TRUE(sameValue(StatewrightUtils::GetValueFromAnyVar(m, &score), 99));
  AnyVar name = any(VarKind::String, "name");
  EXPECT_TRUE(sameValue(StatewrightUtils::GetValueFromAnyVar(m, &name), std::string("global")));
  AnyVar who = any(VarKind::SceneObject, "target");
  EXPECT_EQ(std::get<Ref<SceneObject>>(StatewrightUtils::GetValueFromAnyVar(m, &who)).get(), o);

  // A variable that does not exist gives none rather than a default value. So do inline values of
  // the other listed kinds, Vector4 and Texture among them, although both have a text form.
  const AnyVar noneCases[] = {any(VarKind::Float, "missing"), any(VarKind::Array, nullptr),
                              any(VarKind::Enum, nullptr),    any(VarKind::Unknown, nullptr),
                              any(VarKind::Vector4, nullptr), any(VarKind::Texture, nullptr)};
  for (const AnyVar& a : noneCases)
    EXPECT_TRUE(isNone(StatewrightUtils::GetValueFromAnyVar(m, &a))) << static_cast<int>(a.type);
  // The variable asked for exists on the machine, so the null machine alone is what makes this
  // none.
  EXPECT_TRUE(isNone(StatewrightUtils::GetValueFromAnyVar(nullptr, &speed)));
  EXPECT_TRUE(isNone(StatewrightUtils::GetValueFromAnyVar(m, nullptr)));
}

}  // namespace
}  // namespace swkit
