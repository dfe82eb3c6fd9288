/*
 * Asks the file browser for its open-file window on entry and passes the returned path through
 * OpenFile to the shared pathChosen, which finishes the action.
 */
#include "ui_bridge/open_file_window.hpp"

#include "platform/filebrowser/file_browser.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

void OpenFileWindow::enter() {
  openOnEntry([this] {
    FileBrowser::instance(engine()).openFileWindow(&machine(), [this](const std::string& p) { OpenFile(p); });
  });
}

void OpenFileWindow::describe(Describe<OpenFileWindow>& d) {
  d.category("FilePicker").description("Launch the Open File Window");
  describeFields(d);
}

}  // namespace swkit
