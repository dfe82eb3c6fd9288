#pragma once
// The engine log: information, warnings and errors with a source and a context object.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/object.hpp"

namespace swkit {

enum class LogLevel : uint8_t { Info, Warning, Error };
std::string_view levelName(LogLevel l);

struct LogEntry {
  int frame = 0;  ///< frame in which the line was written
  LogLevel level = LogLevel::Info;
  std::string source;   ///< who wrote it: "engine", or "Object/Machine : State : Action"
  std::string text;     ///< the message itself
  Ref<Object> context;  ///< object the line is about, if any
};

/// Keeps the most recent lines and hands every line to the listeners.
class Log {
public:
  using Listener = std::function<void(const LogEntry&)>;
  void write(LogEntry e);
  /// Adds a listener; returns its index for removal.
  size_t listen(Listener l);
  void unlisten(size_t index);
  /// The most recent lines, oldest first (at most `capacity`).
  const std::deque<LogEntry>& recent() const { return recent_; }
  void clear() { recent_.clear(); }
  size_t capacity = 4096;
  /// Whether any line with this text (or starting with it) was written among the recent ones.
  bool contains(std::string_view text, bool prefix = false) const;

private:
  std::deque<LogEntry> recent_;
  std::vector<Listener> listeners_;
};

}  // namespace swkit
