/*
 * Replaces the global operator new and delete, so that each new expression reaching them bumps a
 * per-thread and a process-wide total before memory is requested. Deletes leave both totals alone,
 * so a test compares two readings to count allocations, not live blocks.
 */
#include "tests/support/alloc_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local size_t gAllocations = 0;    // per-thread counter; only the test's thread reads it
std::atomic<size_t> gAllAllocations{0};  // every thread's
inline void counted() {
  ++gAllocations;
  // Relaxed is enough: the total must lose no increment, but it orders no other memory.
  gAllAllocations.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

namespace swkit::test {
size_t allocationCount() { return gAllocations; }
size_t allocationCountAllThreads() { return gAllAllocations.load(std::memory_order_relaxed); }
}  // namespace swkit::test

void* operator new(std::size_t n) {
  counted();
  // malloc(0) may return null, which would look like exhaustion here, so zero bytes becomes one.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  counted();
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, std::align_val_t a) {
  counted();
  size_t al = static_cast<size_t>(a);
  // Rounds the size up to a multiple of the alignment for aligned_alloc: 20 bytes at 16 gives 35 /
  // 16 * 16 = 32.
  if (void* p = std::aligned_alloc(al, (n + al - 1) / al * al)) return p;
  throw std::bad_alloc();
}
// Forwards without calling counted(), or the request would count twice.
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  counted();
  return std::malloc(n ? n : 1);
}
// (simdjson allocates its buffers with the array form.)
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  counted();
  return std::malloc(n ? n : 1);
}
// free() takes blocks from both malloc and aligned_alloc, so every delete form can share it.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
