// Sleeping between frames while only I/O can move the scene on: when the engine says so, and how
// the wait is bounded (next scheduled input, the caller's limit) and woken (a transfer moving).

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "platform/engine/engine.hpp"
#include "platform/engine/http.hpp"
#include "tests/support/http_server.hpp"

namespace swkit {
namespace {

using Clock = std::chrono::steady_clock;

class Host final : public Behaviour {
public:
  static constexpr const char* kTypeName = "Host";
  std::string_view typeName() const override { return kTypeName; }
};

/// Scripted input at one frame, as the input timeline schedules it.
class ScheduledInput final : public EngineService {
public:
  using EngineService::EngineService;
  int at = 0;
  int nextInputFrame(int frame) const override { return at > frame ? at : 0; }
};

Routine awaitTransfer(std::shared_ptr<HttpTransfer> t) {
  // By reference, as the engine's own routines do: the parameter lives in the coroutine frame.
  co_await waitForTransfer([&t] { return t->done(); });
}
Routine awaitFrame() { co_await nextFrame(); }
Routine parentOf(std::shared_ptr<HttpTransfer> t) { co_await awaitTransfer(std::move(t)); }

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

TEST(IoWait, OnlyWhenEveryRoutineWaitsOnATransferAndNoInputIsDue) {
  test::SilentListener silent;
  Engine e;
  Host* host = e.createObject("H")->addComponent<Host>();
  e.step(0.05f);
  EXPECT_FALSE(e.waitingOnIo()) << "no routine: nothing to wait for";

  auto t = e.service<HttpService>().start(HttpRequest::get(silent.url("/")));
  RoutineId io = e.startRoutine(*host, awaitTransfer(t));
  EXPECT_TRUE(e.waitingOnIo());
  RoutineId parent = e.startRoutine(*host, parentOf(t));
  EXPECT_TRUE(e.waitingOnIo()) << "a routine waiting on a child that waits on I/O";

  RoutineId frame = e.startRoutine(*host, awaitFrame());
  EXPECT_FALSE(e.waitingOnIo()) << "a routine that moves next frame";
  e.step(0.05f);
  EXPECT_FALSE(e.routineRunning(frame));
  EXPECT_TRUE(e.waitingOnIo());

  auto& input = e.service<ScheduledInput>();
  input.at = e.frame() + 1;
  EXPECT_FALSE(e.waitingOnIo()) << "input scheduled for the next frame";
  input.at = e.frame() + 2;
  EXPECT_TRUE(e.waitingOnIo());
  e.stopRoutine(io);
  e.stopRoutine(parent);
}

// A server that never answers: only the bounds end the waits (and libcurl's own timers, each of
// which costs a frame).
TEST(IoWait, BoundedByTheCallerAndTheNextScheduledInput) {
  test::SilentListener silent;
  Engine e;
  Host* host = e.createObject("H")->addComponent<Host>();
  auto t = e.service<HttpService>().start(HttpRequest::get(silent.url("/")));
  e.startRoutine(*host, awaitTransfer(t));

  auto started = Clock::now();
  int frames = 0;
  double slept = 0;
  while (secondsSince(started) < 0.3) {
    e.step(0.05f);
    ++frames;
    ASSERT_TRUE(e.waitingOnIo());
    slept += e.waitForIo(0.3 - secondsSince(started));
  }
  EXPECT_LT(secondsSince(started), 1.0);
  EXPECT_LT(frames, 20) << "frames sleep instead of spinning";
  EXPECT_GT(slept, 0.2);

  // Input five frames ahead at 0.05 s a frame: the frames up to it take about their simulated
  // 0.2 s, not the 5 s the caller allows.
  auto& input = e.service<ScheduledInput>();
  input.at = e.frame() + 5;
  started = Clock::now();
  while (e.frame() < input.at) {
    e.step(0.05f);
    if (e.frame() < input.at && e.waitingOnIo()) e.waitForIo(5.0);
  }
  EXPECT_LT(secondsSince(started), 0.6);
  EXPECT_FALSE(t->done());
}

TEST(IoWait, AnAnswerEndsTheWaitEarly) {
  test::TestHttpServer server([](const test::HttpExchange&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return test::reply(200, "late");
  });
  Engine e;
  Host* host = e.createObject("H")->addComponent<Host>();
  auto t = e.service<HttpService>().start(HttpRequest::get(server.url("/")));
  e.startRoutine(*host, awaitTransfer(t));
  auto started = Clock::now();
  int frames = 0;
  while (!t->done() && secondsSince(started) < 5) {
    e.step(1.0f / 60);
    ++frames;
    if (e.waitingOnIo()) e.waitForIo(10.0);
  }
  ASSERT_TRUE(t->done());
  EXPECT_EQ(t->body(), "late");
  EXPECT_GE(secondsSince(started), 0.15);
  EXPECT_LT(secondsSince(started), 2.0) << "woken by the answer, not by the 10 s bound";
  EXPECT_LT(frames, 30);
}

}  // namespace
}  // namespace swkit
