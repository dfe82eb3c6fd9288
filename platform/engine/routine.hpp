#pragma once
// Routines: work that spans frames, written as C++20 coroutines and resumed by the engine once per
// frame. A routine belongs to a component; stopping it or destroying the component destroys the
// coroutine frame and whatever it holds.
//
//   Routine fade(Engine& e) { while (alpha > 0) { alpha -= e.time.frameDelta; co_await nextFrame(); } }
//   component.startRoutine(fade(engine));

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>

#include "platform/engine/fwd.hpp"

namespace swkit {

/// Something a suspended routine waits for; polled once per frame by the engine.
class RoutineWait {
public:
  virtual ~RoutineWait() = default;
  virtual bool ready(Engine& engine) = 0;
  /// True when only I/O (a transfer or a download ending) can make this wait ready, so the
  /// player may sleep on the network between frames while every routine waits this way.
  virtual bool waitsOnIo() const { return false; }
};

/// Identifies a started routine; 0 is none.
struct RoutineId {
  uint64_t value = 0;
  explicit operator bool() const { return value != 0; }
  bool operator==(const RoutineId&) const = default;
};

/// A coroutine that the engine resumes. Move-only; dropping an unstarted routine destroys it.
class Routine {
public:
  struct promise_type {
    Engine* engine = nullptr;
    RoutineWait* waiting = nullptr;
    std::exception_ptr error;
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle release() { return std::exchange(h_, {}); }
  explicit operator bool() const { return static_cast<bool>(h_); }

  /// `co_await child()` inside a routine runs the child as a routine of the same owner and waits
  /// for it to end.
  struct ChildAwaiter;
  ChildAwaiter operator co_await() &&;

private:
  explicit Routine(Handle h) : h_(h) {}
  Handle h_{};
};

/// Base of the awaitables: suspends the routine and registers what it waits for.
template <class Derived>
class RoutineAwaiter : public RoutineWait {
public:
  bool await_ready() { return false; }
  bool await_suspend(Routine::Handle h) {
    h.promise().waiting = this;
    return static_cast<Derived*>(this)->begin(*h.promise().engine);
  }
  void await_resume() {}
  /// Called on suspension; returning false resumes at once.
  bool begin(Engine&) { return true; }
};

/// Waits until the next frame's routine pass.
class NextFrame : public RoutineAwaiter<NextFrame> {
public:
  bool begin(Engine& e);
  bool ready(Engine& e) override;

private:
  int frame_ = 0;
};
inline NextFrame nextFrame() { return {}; }

/// Waits for a span of game time.
class WaitSeconds : public RoutineAwaiter<WaitSeconds> {
public:
  explicit WaitSeconds(float s) : seconds_(s) {}
  bool begin(Engine& e);
  bool ready(Engine& e) override;

private:
  float seconds_;
  float until_ = 0;
};
inline WaitSeconds seconds(float s) { return WaitSeconds(s); }

/// Waits until a predicate holds (checked once per frame, and once on suspension).
template <class F>
class WaitUntil : public RoutineAwaiter<WaitUntil<F>> {
public:
  explicit WaitUntil(F f) : f_(std::move(f)) {}
  bool begin(Engine&) { return !f_(); }
  bool ready(Engine&) override { return f_(); }

private:
  F f_;
};
template <class F>
WaitUntil<F> waitUntil(F f) {
  return WaitUntil<F>(std::move(f));
}

/// Waits until a predicate that only a transfer or a download can make true holds (checked like
/// waitUntil): `co_await waitForTransfer([&] { return t->done(); })`.
template <class F>
class WaitForTransfer : public WaitUntil<F> {
public:
  using WaitUntil<F>::WaitUntil;
  bool waitsOnIo() const override { return true; }
};
template <class F>
WaitForTransfer<F> waitForTransfer(F f) {
  return WaitForTransfer<F>(std::move(f));
}

struct Routine::ChildAwaiter : RoutineAwaiter<Routine::ChildAwaiter> {
  explicit ChildAwaiter(Routine r) : child(std::move(r)) {}
  bool await_suspend(Routine::Handle h);
  bool ready(Engine& e) override;
  /// Waiting on a child is waiting on whatever the child waits on; the child is a routine of
  /// its own and counts for itself.
  bool waitsOnIo() const override { return true; }
  Routine child;
  RoutineId id;
};
inline Routine::ChildAwaiter Routine::operator co_await() && { return ChildAwaiter(std::move(*this)); }

}  // namespace swkit
