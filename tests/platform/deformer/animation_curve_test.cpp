// Animation curves: the cubic Hermite spline between keys, clamping outside them, key order and
// replacement, and the scene-file form.
#include "platform/deformer/animation_curve.hpp"

#include "platform/engine/engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace swkit {
namespace {

TEST(AnimationCurve, HermiteBetweenKeysAndClampedOutside) {
  // A flat ease from (0, 0) to (2, 4): at the middle the value is the average; with tangents
  // 0 at both ends the curve leaves and arrives flat (h00 and h01 only).
  const AnimationCurve ease({{0, 0, 0, 0}, {2, 4, 0, 0}});
  struct Case {
    float t, expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Case& c :
       {Case{-1, 0}, Case{0, 0}, Case{1, 2}, Case{0.5f, 0.625f}, Case{2, 4}, Case{9, 4}, Case{nan, 0}}) {
    EXPECT_FLOAT_EQ(ease.evaluate(c.t), c.expected) << "t = " << c.t;
  }
  // Tangents of 2 on a line of slope 2 keep it a line: the spline reproduces linear data.
  const AnimationCurve line({{0, 0, 2, 2}, {2, 4, 2, 2}});
  for (float t : {0.25f, 0.5f, 1.0f, 1.5f}) EXPECT_FLOAT_EQ(line.evaluate(t), 2 * t);
  EXPECT_EQ(AnimationCurve().evaluate(1), 0);
}

TEST(AnimationCurve, KeysStayInTimeOrderAndAKeyAtTheSameTimeReplaces) {
  AnimationCurve c;
  EXPECT_EQ(c.addKey(2, 20), 0);
  EXPECT_EQ(c.addKey(0, 0), 0);
  EXPECT_EQ(c.addKey(1, 10), 1);
  EXPECT_EQ(c.addKey(1, 11), 1);  // replaces, does not add
  ASSERT_EQ(c.length(), 3u);
  EXPECT_EQ(c.keys()[0].time, 0);
  EXPECT_EQ(c.keys()[1].value, 11);
  EXPECT_EQ(c.keys()[2].time, 2);
}

TEST(AnimationCurve, SceneFileFormRoundTripsAndRefusesBadKeys) {
  struct Context final : LoadContext {
    using LoadContext::LoadContext;
    void defer(std::function<void()> f) override { f(); }
    SceneObject* findObject(std::string_view) override { return nullptr; }
  };
  const Json good = Json::parse("[[0, 1], [1, 3, 0.5, -0.5]]");
  Engine engine;
  Context ctx(engine, "curve.json");
  auto curve = detail::loadCurve(good, ctx);
  ASSERT_TRUE(curve);
  EXPECT_EQ(detail::dumpCurve(curve.get()), Json::parse("[[0, 1, 0, 0], [1, 3, 0.5, -0.5]]"));
  EXPECT_EQ(detail::loadCurve(Json(nullptr), ctx), nullptr);
  EXPECT_EQ(detail::dumpCurve(nullptr), Json(nullptr));
  for (const char* bad : {"3", "[[0]]", "[[0, 1, 2]]", R"([["a", 1]])", "[[0, 1e39]]"}) {
    EXPECT_THROW(detail::loadCurve(Json::parse(bad), ctx), LoadError) << bad;
  }
}

}  // namespace
}  // namespace swkit
