/*
 * Turns a dialog's outcome into state machine terms. A chosen path goes into the two variables
 * before its event is sent, so whatever reacts to the event reads the new values. A closing dialog
 * only raises a flag, which update() turns into an event.
 */
#include "ui_bridge/file_window_action.hpp"

#include "platform/engine/engine.hpp"
#include "platform/filebrowser/file_browser.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

std::string afterLast(const std::string& path, char16_t sep) {
  // Paths are UTF-8: look for the separator's UTF-8 form.
  std::string s;
  // '/' stays one byte, while U+00E9 takes the two-byte branch and becomes C3 A9.
  if (sep < 0x80) {
    s.push_back(static_cast<char>(sep));
  } else if (sep < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (sep >> 6)));
    s.push_back(static_cast<char>(0x80 | (sep & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xE0 | (sep >> 12)));
    s.push_back(static_cast<char>(0x80 | ((sep >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (sep & 0x3F)));
  }
  size_t at = path.rfind(s);
  // "a/b.txt" gives "b.txt"; a path that ends in the separator gives an empty name.
  return at == std::string::npos ? path : path.substr(at + s.size());
}

void FileWindowAction::update() {
  if (windowClosed && !windowClosedEvent.empty()) {
    sendEvent(windowClosedEvent);
    finish();
  }
}

void FileWindowAction::FileWindowClosed() { windowClosed = true; }

void FileWindowAction::subscribeClosed() {
  FileBrowser::instance(engine()).subscribeWindowClosed(&machine(), this, [this] { FileWindowClosed(); });
}

void FileWindowAction::pathChosen(const std::string& path) {
  file.setValue(path);
  fileName.setValue(afterLast(path, pathChar));
  sendEvent(fileSelectedEvent);
  finish();
}

}  // namespace swkit
