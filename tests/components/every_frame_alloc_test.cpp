#include <gtest/gtest.h>

#include "tests/components/sample_scene.hpp"
#include "tests/support/alloc_counter.hpp"

using namespace swkit;
using namespace swkit::test;

// The every-frame paths of the samples allocate nothing, except SetUVFiltered's one copy of the
// UV array per frame.
TEST(EveryFrameAllocations, SamplesAllocateOnlyWhatTheyState) {
  SampleScene s(R"({"objects":[
    {"name":"Sheet","components":[
      {"type":"MeshFilter","mesh":"Quad"},
      {"type":"StateMachine","name":"M","start":"Set","states":[{"name":"Set","actions":[
        {"type":"SetUVFiltered","targetObject":"owner","targetUV":[0.5,0.5],"everyFrame":true}]}]}]},
    {"name":"Scroller","components":[{"type":"PlicoBend"},{"type":"PlicoBend"},{"type":"Scroll","pos":1}]},
    {"name":"P","children":[{"name":"Moon","transform":{"position":[0,0,3]},"components":[{"type":"SubSphere"}]}]},
    {"name":"T","components":[{"type":"MoveTargetDemo","comment":"moving from 3 s to 3.6 s"}]}]})");
  s.step(190);  // warm up, and into the first move
  ASSERT_GT(s.object("T")->transform.position().z, 0);
  const int frames = 20;
  AllocationWindow w;
  s.step(frames);
  EXPECT_EQ(w.count(), static_cast<size_t>(frames)) << "one UV array copy per frame";
}
