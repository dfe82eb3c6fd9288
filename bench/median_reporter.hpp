#pragma once
// The console reporter the ratio benchmarks share: it keeps each benchmark's CPU time per
// iteration (the median when the benchmark is repeated) so that main can print ratios after the
// run, as "ratio A / B: 1.234x (goal ...)". CPU time, because the machine may be shared and a
// descheduled run would count its wait in real time. Also here: paired blocks, which measure a
// pair inside one benchmark.

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace swkit {

class MedianReporter : public benchmark::ConsoleReporter {
public:
  /// How runs are named for `time`: by the benchmark's function alone, or with its arguments
  /// ("BM_TagLookup/100").
  enum class Key { Function, WithArguments };
  explicit MedianReporter(Key key = Key::Function) : ConsoleReporter(OO_Tabular), key_(key) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = key_ == Key::Function ? r.run_name.function_name : r.run_name.str();
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
        medians_[name] = r.GetAdjustedCPUTime();
        // Paired benchmarks are found by their name as keyed, and by their function's name alone.
        for (const std::string& pair : {name, r.run_name.function_name}) {
          if (auto it = r.counters.find("ratio"); it != r.counters.end()) pairs_[pair] = it->second.value;
          if (auto it = r.counters.find("wallRatio"); it != r.counters.end())
            wallPairs_[pair] = it->second.value;
        }
        realMedians_[name] = r.GetAdjustedRealTime();
      } else if (r.run_type == Run::RT_Iteration) {
        times_[name] = r.GetAdjustedCPUTime();
        realTimes_[name] = r.GetAdjustedRealTime();
      }
      onRun(name, r);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  /// The median CPU time of the benchmark, else its single run's, else 0.
  double time(const std::string& name) const {
    if (auto it = medians_.find(name); it != medians_.end()) return it->second;
    auto it = times_.find(name);
    return it == times_.end() ? 0 : it->second;
  }

  /// The same in wall-clock time.
  double realTime(const std::string& name) const {
    if (auto it = realMedians_.find(name); it != realMedians_.end()) return it->second;
    auto it = realTimes_.find(name);
    return it == realTimes_.end() ? 0 : it->second;
  }
  /// Prints the ratio of A's wall-clock time to B's, as printRatio does for CPU time.
  void printWallRatio(const std::string& a, const std::string& b, const char* goal = nullptr) const {
    const double x = realTime(a), y = realTime(b);
    if (x <= 0 || y <= 0) return;
    std::printf("ratio %s / %s (wall clock): %.3fx", a.c_str(), b.c_str(), x / y);
    if (goal) std::printf(" (goal %s)", goal);
    std::printf("\n");
  }

  /// Prints the ratio of A's time to B's, with its goal when there is one; nothing when either
  /// did not run.
  void printRatio(const std::string& a, const std::string& b, const char* goal = nullptr) const {
    const double x = time(a), y = time(b);
    if (x <= 0 || y <= 0) return;
    if (goal)
      std::printf("ratio %s / %s: %.3fx (goal %s)\n", a.c_str(), b.c_str(), x / y, goal);
    else
      std::printf("ratio %s / %s: %.3fx\n", a.c_str(), b.c_str(), x / y);
  }

  /// Prints the median "ratio" of a pairedBlocks benchmark, as "ratio NAME (what): 1.234x".
  void printPaired(const std::string& name, const char* what, const char* goal = nullptr) const {
    auto it = pairs_.find(name);
    if (it == pairs_.end()) return;
    std::printf("ratio %s (%s): %.3fx", name.c_str(), what, it->second);
    if (goal) std::printf(" (goal %s)", goal);
    std::printf("\n");
  }
  /// Prints the median "wallRatio" of a pairedBlocks benchmark (its wall-clock ratio).
  void printPairedWall(const std::string& name, const char* what, const char* goal = nullptr) const {
    auto it = wallPairs_.find(name);
    if (it == wallPairs_.end()) return;
    std::printf("ratio %s (%s, wall clock): %.3fx", name.c_str(), what, it->second);
    if (goal) std::printf(" (goal %s)", goal);
    std::printf("\n");
  }

protected:
  /// Every run, for reporters that keep more (counters).
  virtual void onRun(const std::string& /*name*/, const Run& /*run*/) {}

private:
  Key key_;
  std::map<std::string, double> times_, medians_, pairs_, wallPairs_, realTimes_, realMedians_;
};

/// CPU time of the calling thread, in seconds.
inline double threadSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/// Wall-clock seconds (steady).
inline double wallSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

/// A pair measured inside one benchmark: each iteration runs a block of `block` calls of `a` and
/// one of `b`, in an order swapped every iteration, and adds up each side's CPU time; counter
/// "ratio" is A's over B's, counter "wallRatio" the same in wall-clock time (for pairs whose
/// sides wait for a disk or a network alike). The two halves of a pair run milliseconds apart, so what a
/// neighbour on a shared machine does to one it does to the other, where two benchmarks seconds apart can
/// differ by a fifth. Run it repeated: the reporter keeps the median ratio.
template <class A, class B>
void pairedBlocks(benchmark::State& st, int block, A&& a, B&& b) {
  double ta = 0, tb = 0, wa = 0, wb = 0;
  bool bFirst = false;
  for (auto _ : st) {
    for (int half = 0; half < 2; ++half) {
      const bool runB = (half == 0) == bFirst;
      const double t0 = threadSeconds(), w0 = wallSeconds();
      for (int i = 0; i < block; ++i) runB ? b() : a();
      (runB ? tb : ta) += threadSeconds() - t0;
      (runB ? wb : wa) += wallSeconds() - w0;
    }
    bFirst = !bFirst;
  }
  st.counters["ratio"] = tb > 0 ? ta / tb : 0;
  st.counters["wallRatio"] = wb > 0 ? wa / wb : 0;
}

}  // namespace swkit
