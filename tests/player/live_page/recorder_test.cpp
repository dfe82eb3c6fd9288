// Recording what the machines do costs a frame no allocation, however far the timeline wraps.
#include <gtest/gtest.h>

#include "tests/player/live_page/flip_scene.hpp"
#include "tests/support/alloc_counter.hpp"

namespace swkit {
namespace {

using test::flippingScene;
using test::kDt;

TEST(LivePageRecorder, RecordingFramesAllocatesNothing) {
  Engine plain(&builtinCatalog()), watched(&builtinCatalog());
  loadScene(plain, builtinCatalog(), flippingScene(50), "flip.json");
  loadScene(watched, builtinCatalog(), flippingScene(50), "flip.json");
  LivePageLoad livePage(watched);
  livePage.openPage(0, "M0");
  for (int i = 0; i < 5; ++i) {
    plain.step(kDt);
    watched.step(kDt);
  }
  // Far more events and state changes than the timeline holds: the ring wraps several times.
  size_t plainCount = 0, watchedCount = 0;
  {
    test::AllocationWindow w;
    for (int i = 0; i < 100; ++i) plain.step(kDt);
    plainCount = w.count();
  }
  {
    test::AllocationWindow w;
    for (int i = 0; i < 100; ++i) watched.step(kDt);
    watchedCount = w.count();
  }
  EXPECT_EQ(watchedCount, plainCount);
  // And the page still gets a coherent batch after the ring wrapped.
  livePage.publish();
  const Json b = Json::parse(livePage.take().at(0));
  EXPECT_GT(b.value("dropped", 0), 0);
  EXPECT_EQ(b["active"].size(), 50u);
}

}  // namespace
}  // namespace swkit
