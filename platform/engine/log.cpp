/*
 * Passes each line to the listeners, then keeps it in a bounded queue that contains() searches.
 */
#include "platform/engine/log.hpp"

namespace swkit {

std::string_view levelName(LogLevel l) {
  switch (l) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "info";
}

void Log::write(LogEntry e) {
  for (auto& l : listeners_)
    if (l) l(e);
  // Moved only after the listeners have read it; they run before the line shows up in recent().
  recent_.push_back(std::move(e));
  while (recent_.size() > capacity) recent_.pop_front();
}

size_t Log::listen(Listener l) {
  listeners_.push_back(std::move(l));
  return listeners_.size() - 1;
}

void Log::unlisten(size_t index) {
  // Emptied, not erased, so the indices other listeners hold stay valid.
  if (index < listeners_.size()) listeners_[index] = nullptr;
}

bool Log::contains(std::string_view text, bool prefix) const {
  for (const LogEntry& e : recent_) {
    if (prefix ? std::string_view(e.text).starts_with(text) : e.text == text) return true;
  }
  return false;
}

}  // namespace swkit
