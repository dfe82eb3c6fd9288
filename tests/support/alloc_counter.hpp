#pragma once
// Counts heap allocations made by this thread between two points, for tests that prove a path
// allocates nothing. Every test program links the counting operator new.

#include <cstddef>

namespace swkit::test {

/// Allocations made so far by this thread.
size_t allocationCount();
/// Allocations made so far by every thread of the process (an engine's worker threads too).
size_t allocationCountAllThreads();

/// Allocations made while the object lives, by this thread.
class AllocationWindow {
public:
  AllocationWindow() : start_(allocationCount()) {}
  size_t count() const { return allocationCount() - start_; }

private:
  size_t start_;
};

/// Allocations made while the object lives, by every thread.
class ProcessAllocationWindow {
public:
  ProcessAllocationWindow() : start_(allocationCountAllThreads()) {}
  size_t count() const { return allocationCountAllThreads() - start_; }

private:
  size_t start_;
};

}  // namespace swkit::test
