// The UI root's manual height follows the screen's orientation and aspect.

#include <gtest/gtest.h>

#include "platform/ui/ui_root.hpp"
#include "tests/ui_bridge/ui_scene.hpp"
#include "ui_bridge/ui_root_adjustment.hpp"

namespace swkit {
namespace {

using test::UiScene;

TEST(UIRootAdjustment, ScreenSizes) {
  struct Case {
    int target, w, h, height;
  };
  const Case cases[] = {
      {720, 1920, 1080, 720},   // landscape: the target
      {720, 1080, 1920, 1280},  // 720 * 1920/1080
      {720, 1000, 1000, 720},   // square: the portrait branch, ratio 1
      {720, 750, 1334, 1281},   // 1280.64
      {720, 1170, 2532, 1558},  // 1558.15
      {720, 1081, 1080, 720},   // one pixel wider than high
      {1, 2, 3, 2},             // 1.5: halves go to the even neighbour
      {5, 2, 5, 12},            // 12.5
      {7, 2, 5, 18},            // 17.5
      {0, 1080, 1920, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.target << " " << c.w << "x" << c.h);
    auto h = UIRootAdjustment::manualHeightFor(c.target, c.w, c.h);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(*h, c.height);
  }
  // No width to scale by: no height.
  EXPECT_FALSE(UIRootAdjustment::manualHeightFor(720, 0, 1080).has_value());
  EXPECT_FALSE(UIRootAdjustment::manualHeightFor(720, 0, 0).has_value());
  EXPECT_EQ(UIRootAdjustment::manualHeightFor(2000000000, 1, 2).value(), std::numeric_limits<int>::max());
}

TEST(UIRootAdjustment, AddsTheRootAndFollowsScreenAndTarget) {
  UiScene s(R"({ "screen": { "width": 1920, "height": 1080 },
    "objects": [ { "name": "UI", "components": [ { "type": "UIRootAdjustment" } ] } ],
    "input": [ { "frame": 2, "screen": { "width": 750, "height": 1334 } } ] })");
  auto& root = s.component<UIRoot>("UI");  // added with the adjustment
  auto& adj = s.component<UIRootAdjustment>("UI");
  EXPECT_TRUE(adj.root().is(&root));
  s.step(1);
  EXPECT_EQ(root.manualHeight, 720);
  s.step(1);
  EXPECT_EQ(root.manualHeight, 1281);
  adj.targetHeight = 1080;
  root.manualHeight = 5;
  s.step(1);  // written every frame, the new target included
  EXPECT_EQ(root.manualHeight, 1921);
  // Without its root it writes nothing and goes on.
  s.engine.destroy(&root);
  s.step(2);
  EXPECT_EQ(s.object("UI").component<UIRoot>(), nullptr);
}

TEST(UIRootAdjustment, KeepsTheRootAlreadyThere) {
  UiScene s(R"({ "objects": [ { "name": "UI", "components": [
    { "type": "UIRootAdjustment", "targetHeight": 640 }, { "type": "UIRoot", "manualHeight": 100 } ] } ] })");
  EXPECT_EQ(s.object("UI").components<UIRoot>().size(), 1u);
  s.step(1);
  EXPECT_EQ(s.component<UIRoot>("UI").manualHeight, 640);
}

}  // namespace
}  // namespace swkit
