/*
 * Adds the file-browser sample, the scene-loading click handler and the two file-window actions to
 * a catalog, with two timeline keys that let a timeline work the buttons and answer the dialogs.
 */
#include "ui_bridge/register.hpp"

#include "platform/engine/gui.hpp"
#include "platform/filebrowser/file_browser.hpp"
#include "platform/fsm/catalog.hpp"
#include "ui_bridge/file_picker_example.hpp"
#include "ui_bridge/load_big_scene_click.hpp"
#include "ui_bridge/open_file_window.hpp"
#include "ui_bridge/save_file_window.hpp"

// Defined by its qualified name, so it must match its declaration in ui_bridge/register.hpp.
void swkit::registerFilePickerActions(Catalog& c) {
  c.addComponent<FilePickerExample>();
  c.addComponent<LoadBigSceneClick>();
  c.addAction<OpenFileWindow>();
  c.addAction<SaveFileWindow>();
  // Buttons are matched by text, so renaming one in FilePickerExample::guiPass affects timelines
  // that press it.
  c.timelineKeys.push_back({"guiButton",
                            "presses immediate-mode GUI buttons by their text: \"Open\" or [texts]",
                            &Gui::parseTimelineKey});
  c.timelineKeys.push_back(
      {"fileBrowser",
       "answers the file browser: { \"choose\": path or [paths] }, \"cancel\", \"close\", "
       "{ \"allowMultipleSelection\": bool }",
       &FileBrowser::parseTimelineKey});
}
