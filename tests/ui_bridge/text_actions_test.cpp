// Colour names and the multi-compare, as tables; and the number texts the widget actions show.

#include <gtest/gtest.h>

#include "tests/ui_bridge/ui_scene.hpp"
#include "ui_bridge/number_text_internal.hpp"
#include "ui_bridge/text_actions.hpp"

namespace swkit {
namespace {

using test::UiScene;

TEST(ColorFromString, ColourNames) {
  struct Case {
    const char* name;
    Color color;
  };
  const Case cases[] = {
      {"black", {0, 0, 0, 1}},         {"white", {1, 1, 1, 1}},
      {"red", {1, 0, 0, 1}},           {"green", {0, 1, 0, 1}},
      {"blue", {0, 0, 1, 1}},          {"yellow", {1, 0.92156863f, 0.015686275f, 1}},
      {"cyan", {0, 1, 1, 1}},          {"magenta", {1, 0, 1, 1}},
      {"clear", {0, 0, 0, 0}},         {"gray", {0.5f, 0.5f, 0.5f, 1}},
      {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"Grey", {0.5f, 0.5f, 0.5f, 1}},
      {"GREY", {0.5f, 0.5f, 0.5f, 1}}, {"YeLLoW", {1, 0.92156863f, 0.015686275f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = ColorFromString::colorOfName(c.name);
    ASSERT_TRUE(got.has_value());
    EXPECT_FLOAT_EQ(got->r, c.color.r);
    EXPECT_FLOAT_EQ(got->g, c.color.g);
    EXPECT_FLOAT_EQ(got->b, c.color.b);
    EXPECT_FLOAT_EQ(got->a, c.color.a);
  }
  for (const char* unknown : {"orange", "", "gr ey", "greys", "Ｒed"})
    EXPECT_FALSE(ColorFromString::colorOfName(unknown));
}

std::string colorScene(const std::string& name, const std::string& extra) {
  return R"({ "objects": [ { "name": "Flow", "components": [ { "type": "StateMachine", "name": "M",
    "variables": { "c": { "color": [0.1, 0.2, 0.3, 0.4] } },
    "states": [ { "name": "A", "actions": [ { "type": "ColorFromString", "ColorString": ")" +
         name + R"(", "color": { "var": "c" } )" + extra + R"( } ] } ] } ] } ] })";
}

TEST(ColorFromString, UnknownNameTakesTheDefaultOrKeepsTheColour) {
  UiScene withDefault(colorScene("orange", R"(, "DefaultColor": [1, 0.5, 0, 1])"));
  withDefault.step(1);
  EXPECT_EQ(withDefault.variable("Flow", "c").get<Color>(), (Color{1, 0.5f, 0, 1}));
  UiScene known(colorScene("Grey", R"(, "DefaultColor": [1, 0.5, 0, 1])"));
  known.step(1);
  EXPECT_EQ(known.variable("Flow", "c").get<Color>(), (Color{0.5f, 0.5f, 0.5f, 1}));
  // No default in the file: the colour stays as it was (the default is not filled in as an empty
  // colour, which would turn it transparent black).
  UiScene keep(colorScene("orange", ""));
  EXPECT_TRUE(keep.action<ColorFromString>("Flow", "A").DefaultColor.isCleared());
  keep.step(1);
  EXPECT_EQ(keep.variable("Flow", "c").get<Color>(), (Color{0.1f, 0.2f, 0.3f, 0.4f}));
  // A default given as none holds a slot: its stored value, transparent black, is assigned.
  UiScene none(colorScene("orange", R"(, "DefaultColor": { "var": null })"));
  none.step(1);
  EXPECT_EQ(none.variable("Flow", "c").get<Color>(), (Color{0, 0, 0, 0}));
}

/// A compare whose events lead to states named after them; the state reached tells the event.
std::string compareScene(const std::string& params) {
  return R"({ "objects": [ { "name": "Flow", "components": [ { "type": "StateMachine", "name": "M",
    "states": [ { "name": "Compare", "actions": [ { "type": "StringCompareMulti", )" +
         params + R"( } ],
                  "transitions": { "ROW0": "Row0", "ROW1": "Row1", "ROW2": "Row2", "NOMATCH": "NoMatch" } },
                { "name": "Row0" }, { "name": "Row1" }, { "name": "Row2" }, { "name": "NoMatch" } ] } ] } ] })";
}

TEST(StringCompareMulti, CompareCases) {
  struct Case {
    const char* params;
    const char* state;
  };
  const char* events = R"("CompareEvents": ["ROW0", "ROW1", "ROW2"], "NoMatchEvent": "NOMATCH")";
  const Case cases[] = {
      {R"("StringVariable": "Apple", "CompareTos": ["apple", "pear"])", "Row0"},  // case ignored
      {R"("StringVariable": "Apple", "CompareTos": ["apple", "pear"], "CaseSensitive": true)", "NoMatch"},
      {R"("StringVariable": "Apple", "CompareTos": ["apple", "Apple"], "CaseSensitive": true)", "Row1"},
      {R"("StringVariable": "pear", "CompareTos": ["apple", "pear", "pear"])",
       "Row1"},  // the first of two equal
      {R"("StringVariable": "pear", "CompareTos": [])", "NoMatch"},
      {R"("StringVariable": "", "CompareTos": ["x", ""])", "Row1"},
      {R"("StringVariable": "PEAR", "CompareTos": ["apple", "pear"], "CaseSensitive": false)", "Row1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params);
    UiScene s(compareScene(std::string(c.params) + ", " + events));
    s.step(1);
    EXPECT_EQ(s.state("Flow"), c.state);
  }
}

TEST(StringCompareMulti, RowsWithoutEventsAndNoMatchEvent) {
  // A match on a row that has no event sends nothing (and not the no-match event).
  UiScene shortEvents(
      compareScene(R"("StringVariable": "b", "CompareTos": ["a", "b"], "CompareEvents": ["ROW0"],
                                      "NoMatchEvent": "NOMATCH")"));
  shortEvents.step(1);
  EXPECT_EQ(shortEvents.state("Flow"), "Compare");
  // No match and no no-match event: nothing.
  UiScene quiet(compareScene(R"("StringVariable": "z", "CompareTos": ["a"], "CompareEvents": ["ROW0"])"));
  quiet.step(1);
  EXPECT_EQ(quiet.state("Flow"), "Compare");
}

TEST(StringCompareMulti, EveryFrameFollowsTheText) {
  UiScene s(R"({ "objects": [ { "name": "Flow", "components": [ { "type": "StateMachine", "name": "M",
    "variables": { "t": { "string": "none" } },
    "states": [ { "name": "Compare", "actions": [ { "type": "StringCompareMulti", "StringVariable": { "var": "t" },
                    "CompareTos": ["go"], "CompareEvents": ["GO"], "everyFrame": true } ],
                  "transitions": { "GO": "Gone" } }, { "name": "Gone" } ] } ] } ] })");
  s.step(3);
  EXPECT_EQ(s.state("Flow"), "Compare");
  s.variable("Flow", "t").set<std::string>("Go");
  s.step(1);
  EXPECT_EQ(s.state("Flow"), "Gone");
}

TEST(NumberText, PercentAndTwoDecimals) {
  struct Case {
    float v;
    const char* p0;  // "{0:P0}" of v
    const char* n2;  // "{0:N2}%" of v * 100
  };
  const Case cases[] = {
      {0, "0%", "0.00%"},           {1, "100%", "100.00%"},        {0.256f, "26%", "25.60%"},
      {0.5f, "50%", "50.00%"},      {0.125f, "13%", "12.50%"},     {0.00125f, "0%", "0.13%"},
      {0.333333f, "33%", "33.33%"}, {0.99999f, "100%", "100.00%"}, {0.004f, "0%", "0.40%"},
      {-0.0f, "0%", "0.00%"},       {-0.5f, "-50%", "-50.00%"},    {0.0999f, "10%", "9.99%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.p0);
    char buf[kNumberTextCapacity];
    EXPECT_EQ(formatPercent0(c.v, buf), c.p0);
    EXPECT_EQ(formatNumber2Percent(c.v * 100.0f, buf), c.n2);
  }
  char buf[kNumberTextCapacity];
  EXPECT_EQ(formatFixed(9.995, 2, buf), "9.99");  // the exact value lies below the half
  EXPECT_EQ(formatFixed(9.9951, 2, buf), "10.00");
  EXPECT_EQ(formatFixed(2.5, 0, buf), "3");  // halves away from zero
  EXPECT_EQ(formatFixed(12.125, 2, buf), "12.13");
  EXPECT_EQ(formatFixed(-2.5, 0, buf), "-3");
  EXPECT_EQ(formatFixed(1234567.0, 2, buf), "1234567.00");  // no digit grouping
}

}  // namespace
}  // namespace swkit
