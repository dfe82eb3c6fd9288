#pragma once
// The common part of OpenFileWindow and SaveFileWindow: a state opens a file-browser window on
// entry, and the chosen path comes back through variables and an event.

#include <string>

#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

class FileWindowAction : public StateAction {
public:
  StringVar file;                ///< receives the whole chosen path
  StringVar fileName;            ///< receives the part of the path after the last pathChar
  StateEvent fileSelectedEvent;  ///< sent when a file is chosen
  StateEvent windowClosedEvent;  ///< sent when the dialog closes
  char16_t pathChar = u'/';      ///< path separator used to cut the file name

  /// Sends the close event once the dialog has closed.
  void update() override;
  /// The dialog's window-close callback.
  void FileWindowClosed();

  bool windowHasClosed() const { return windowClosed; }

protected:
  /// Entry: opens the window through `openWindow(dialog, owner, callback)`, then listens for the
  /// dialog closing when there is a close event to send.
  template <class OpenFn>
  void openOnEntry(OpenFn openWindow);
  /// The one-path callback: stores the path and its file name, sends the event and finishes.
  void pathChosen(const std::string& path);
  void subscribeClosed();

  template <class T>
  static void describeFields(Describe<T>& d) {
    d.param("file", &FileWindowAction::file)
        .required()
        .hint("variable")
        .output()
        .tooltip("The Selected file");
    d.param("fileName", &FileWindowAction::fileName)
        .required()
        .hint("variable")
        .output()
        .tooltip("The Selected fileName");
    d.param("fileSelectedEvent", &FileWindowAction::fileSelectedEvent)
        .tooltip("Event sent when file is selected");
    d.param("windowClosedEvent", &FileWindowAction::windowClosedEvent)
        .tooltip("Event sent when File Window is closed");
    d.field("windowClosed", &FileWindowAction::windowClosed)
        .hidden()
        .tooltip("Set when the dialog has closed");
  }

  bool windowClosed = false;
};

/// The text after the last `sep` in `path` (the whole path when it holds none).
std::string afterLast(const std::string& path, char16_t sep);

template <class OpenFn>
void FileWindowAction::openOnEntry(OpenFn openWindow) {
  // The flag belongs to the window of this activation: a dialog that closed during an earlier
  // activation must not end this one.
  windowClosed = false;
  openWindow();
  if (!windowClosedEvent.empty()) subscribeClosed();
}

}  // namespace swkit
