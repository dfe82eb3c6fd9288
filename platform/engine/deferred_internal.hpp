#pragma once
// What frame callbacks running on worker threads leave for the main thread: log lines, trace
// records and observer calls. Each is kept with the place in scene order of the component that
// made it, and after the parallel run the main thread applies them all in that order, so they
// come out exactly where a run on one thread would have made them.

#include <cstdint>
#include <string>

#include "platform/engine/log.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

/// One effect left for the main thread: `apply` does it, with the fields it filled in.
struct Deferred {
  void (*apply)(Engine& engine, Deferred& d) = nullptr;
  LogEntry log;                   ///< a log line
  Json record;                    ///< a trace record
  const void* subject = nullptr;  ///< pointers an observer call passes on
  const void* from = nullptr;
  const void* to = nullptr;
  int id = -1;
  std::string text;
  const void* sender = nullptr;  ///< who sent an event, as an observer call passes it on
  uint32_t senderCode = 0;
};

/// On a worker thread of a parallel run: a new effect to fill in, applied later in scene order.
/// nullptr on the main thread, where the caller does the work at once.
Deferred* deferredEffect();

}  // namespace swkit
