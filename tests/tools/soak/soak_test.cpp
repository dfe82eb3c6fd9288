// The soak scene at test size: every machine ends in the state it should, every periodic machine
// keeps finishing rounds, the log stays free of warnings and errors, and once warm the
// every-frame machines allocate nothing but the documented UV-array copy of SetUVFiltered.
// Memory figures come from the optimised swkit_soak run: under the sanitizers the heap is the
// sanitizer's own, so these tests do not judge it.

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tools/soak/soak_run.hpp"

namespace swkit::soak {
namespace {

TEST(Soak, EveryFrameMachinesAllocateOnlyTheirUvCopies) {
  // On one thread, and with the machines on a pool (allocations are counted on every thread).
  for (int threads : {1, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    SoakConfig c;
    c.machines = 300;
    c.frames = 1500;
    c.warmup = 300;
    c.periodicCopies = 0;
    c.movers = 0;
    c.sampleEvery = 0;
    c.threads = threads;
    const SoakReport r = runSoak(c, false);
    std::printf("%s", formatReport(r).c_str());
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.everyFrameMachines, 300);
    // Nothing periodic: every frame after warm-up is measured.
    EXPECT_EQ(r.quietFrames, r.steadyFrames);
    ASSERT_GT(r.expectedPerQuietFrame, 0u);
    EXPECT_EQ(r.quietAllocations, r.expectedPerQuietFrame * static_cast<size_t>(r.quietFrames));
  }
}

TEST(Soak, EveryMachineKeepsGoingBesideThePeriodicWork) {
  SoakConfig c;
  c.machines = 300;
  c.frames = 2000;
  c.warmup = 400;
  c.periodicCopies = 1;
  c.movers = 2;
  c.sampleEvery = 0;
  const SoakReport r = runSoak(c, false);
  std::printf("%s", formatReport(r).c_str());
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.periodicMachines, 7);
  // The periodic work leaves most frames to measure the every-frame machines alone.
  EXPECT_GT(r.quietFrames, r.steadyFrames / 2);
  EXPECT_EQ(r.unexpectedQuietFrames, 0);
  for (const PeriodicTally& t : r.periodic)
    EXPECT_GE(t.roundsAfterWarmup, 3) << t.object << " in " << t.state;
  EXPECT_GT(r.packRequests, 0);
  EXPECT_GT(r.clonesRemoved, 0);
}

}  // namespace
}  // namespace swkit::soak
