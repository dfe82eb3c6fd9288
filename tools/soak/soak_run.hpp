#pragma once
// Running the soak scene: a scratch folder for the save, cache and scene roots, a kb2 endpoint
// and a content-pack server on 127.0.0.1 (ports chosen by the system), the pointer, keys,
// touches and button notifications driven through the engine's input step, then F frames with
// memory readings and a count of heap allocations for every frame after warm-up.
//
// Allocations are counted by the calling program's operator new (tests/support/alloc_counter).
// A frame after warm-up is a work frame when a periodic machine was out of its "Idle" state
// before or after it, finished a round in it, a pack instance was removed after it, or a
// MoveTargetDemo started or stopped moving in it (its routine chain starts a new routine at the
// end of every move), and so is the frame after a work frame (the engine's start pass of that
// frame settles the scene changes of the work: pack instances and packs made and destroyed).
// Every other frame is quiet: only the every-frame machines and components work in it, so its
// allocations are theirs alone.

#include <string>
#include <utility>
#include <vector>

#include "tools/soak/soak_scene.hpp"

namespace swkit::soak {

/// Memory of the process at one frame.
struct MemoryReading {
  int frame = 0;
  long hwmKiB = -1;        ///< peak resident size, VmHWM of /proc/self/status
  long rssKiB = -1;        ///< resident size, VmRSS, after freed heap pages went back to the system
  size_t heapBytes = 0;    ///< bytes allocated from the C heap and not freed (every library)
  size_t liveObjects = 0;  ///< engine objects alive (scene objects, components, meshes, packs...)
  /// Lines kept by the engine log (the latest 4096) and the machine logs (the latest 1024 each);
  /// the heap grows with them until they are full.
  size_t logLines = 0;
};

/// One periodic machine at the end of the run.
struct PeriodicTally {
  std::string object;         ///< object that carries the machine
  std::string kind;           ///< "hash", "pack-http", ...
  std::string state;          ///< state it ended in
  int rounds = 0;             ///< rounds finished in the whole run
  int roundsAfterWarmup = 0;  ///< rounds finished after the warm-up reading
};

struct SoakReport {
  SoakConfig config;                       ///< what ran
  std::map<std::string, int> countByKind;  ///< machines by kind
  int everyFrameMachines = 0;              ///< machines that run every-frame work
  int periodicMachines = 0;                ///< machines that rest and do rounds
  double loadSeconds = 0;                  ///< building and loading the scene
  double runSeconds = 0;                   ///< the frames

  std::vector<MemoryReading> readings;  ///< every sampleEvery frames, the warm-up frame and the last
  MemoryReading warm;                   ///< after the warm-up frame
  MemoryReading end;                    ///< after the last frame

  // ---- allocations in the frames after warm-up ----------------------------------------------
  int steadyFrames = 0;         ///< frames after warm-up
  int quietFrames = 0;          ///< of them, frames without periodic work
  int workFrames = 0;           ///< of them, frames with periodic work (see the top of this file)
  size_t quietAllocations = 0;  ///< allocations in the quiet frames
  size_t workAllocations = 0;   ///< allocations in the work frames
  /// What every quiet frame should allocate: the documented UV-array copy of each every-frame
  /// SetUVFiltered action, nothing else.
  size_t expectedPerQuietFrame = 0;
  /// Quiet frames whose count was not the expected one.
  int unexpectedQuietFrames = 0;
  /// The first few of them: (frame, allocations).
  std::vector<std::pair<int, size_t>> unexpectedExamples;

  std::vector<PeriodicTally> periodic;  ///< every periodic machine
  int packRequests = 0;                 ///< pack downloads the HTTP server answered
  int webTransfers = 0;                 ///< uploads and downloads of the web machines' finished rounds
  int clonesRemoved = 0;                ///< pack instances removed after their first frame
  size_t infoLines = 0;                 ///< information lines in the engine log (machine lines included)
  size_t warnings = 0;                  ///< warnings in the engine log
  size_t errors = 0;                    ///< errors in the engine log

  /// Everything that makes the run a failure: a machine in an unexpected state, a warning or an
  /// error in the log, a periodic machine without a round after warm-up, allocations in quiet
  /// frames other than the expected ones, memory growth (when checked).
  std::vector<std::string> problems;
  bool ok() const { return problems.empty(); }
};

/// Growth allowed after warm-up: 2% of the warm-up reading plus 4 MiB.
inline constexpr double kGrowthFraction = 0.02;
inline constexpr long kGrowthSlackKiB = 4 * 1024;

/// Runs the soak. With `checkMemory`, growth of VmHWM, VmRSS or the heap after warm-up beyond
/// the allowance, or a growing count of engine objects, is a problem too (sanitizer builds
/// measure their own allocator, so tests leave it off).
SoakReport runSoak(const SoakConfig& config, bool checkMemory = true);

/// The report as the swkit_soak program prints it.
std::string formatReport(const SoakReport& report);

}  // namespace swkit::soak
