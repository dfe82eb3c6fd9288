/*
 * Asks the file browser for its save-file window on entry and passes the returned path through
 * SaveFile to the shared pathChosen, which finishes the action.
 */
#include "ui_bridge/save_file_window.hpp"

#include "platform/filebrowser/file_browser.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

void SaveFileWindow::enter() {
  openOnEntry([this] {
    FileBrowser::instance(engine()).saveFileWindow(&machine(), [this](const std::string& p) { SaveFile(p); });
  });
}

void SaveFileWindow::describe(Describe<SaveFileWindow>& d) {
  d.category("FilePicker").description("Launch the Save File Window");
  describeFields(d);
}

}  // namespace swkit
