/*
 * Immediate-mode buttons open file-browser windows, and the path that comes back is turned into a
 * message that fades away. Each window gets a callback into this object; the callback writes the
 * message and calls Fade, which starts the routine that lowers alpha over later frames. guiPass
 * and the routine share only message and alpha: the routine changes them and guiPass draws what it
 * finds.
 */
#include "ui_bridge/file_picker_example.hpp"

#include "platform/engine/engine.hpp"
#include "platform/engine/gui.hpp"
#include "platform/filebrowser/file_browser.hpp"

namespace swkit {

namespace {
// The file-name part of a path: the text after the last directory separator.
std::string_view fileNamePart(std::string_view path) {
  size_t slash = path.rfind('/');
  // "saves/demo.txt" gives "demo.txt"; a path that ends in the separator gives an empty name.
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
}  // namespace

void FilePickerExample::guiPass() {
  Gui& gui = Gui::of(engine());
  FileBrowser& dialog = FileBrowser::instance(engine());
  if (gui.button(Rect{100, 50, 95, 35}, "Open")) {
    // The dialog's own setting picks the window, because the two kinds call back with different
    // types: a list of paths or a single one.
    if (dialog.allowMultipleSelection)
      dialog.openFilesWindow(this, [this](const std::vector<std::string>& paths) { OpenFiles(paths); });
    else
      dialog.openFileWindow(this, [this](const std::string& path) { OpenFile(path); });
  }
  if (gui.button(Rect{100, 125, 95, 35}, "Save"))
    dialog.saveFileWindow(this, [this](const std::string& path) { SaveFile(path); });
  if (gui.button(Rect{100, 200, 95, 35}, "Open Folder"))
    dialog.openFolderWindow(this, true, [this](const std::string& path) { OpenFolder(path); });

  // Only the label takes the fading opacity; controls drawn after it get the same colour at full
  // opacity.
  const Color c = gui.color;
  gui.color = Color{c.r, c.g, c.b, alpha};
  gui.label(Rect{100, 275, 500, 1000}, message);
  gui.color = Color{c.r, c.g, c.b, 1};
}

void FilePickerExample::OpenFile(const std::string& pathToFile) {
  message = "You selected file: ";
  message += fileNamePart(pathToFile);
  Fade();
}

void FilePickerExample::OpenFiles(const std::vector<std::string>& pathsToFiles) {
  message = "You selected these files:\n";
  for (const std::string& p : pathsToFiles) {
    message += fileNamePart(p);
    message += '\n';
  }
  Fade();
}

void FilePickerExample::SaveFile(const std::string& pathToFile) {
  message = "You're saving file: ";
  message += fileNamePart(pathToFile);
  Fade();
}

void FilePickerExample::OpenFolder(const std::string& pathToFolder) {
  message = "You selected folder: " + pathToFolder;
  Fade();
}

void FilePickerExample::Fade() {
  // A fade still running would go on lowering alpha and then clear the new message too early.
  if (fade_) engine().stopRoutine(fade_);
  fade_ = engine().startRoutine(*this, FadeAlpha());
}

Routine FilePickerExample::FadeAlpha() {
  alpha = 1;
  co_await seconds(5);
  alpha = 1;
  while (alpha > 0) {
    co_await nextFrame();
    // A quarter per second: a 0.02 s frame takes off 0.005, so 200 such frames empty it.
    alpha -= engine().time.frameDelta * 0.25f;
  }
  message.clear();
}

void FilePickerExample::describe(Describe<FilePickerExample>& d) {
  d.category("Samples").description(
      "Opens, saves and picks folders through the file browser and shows the pick.");
  d.field("message", &FilePickerExample::message).hidden().tooltip("Text shown under the buttons");
  d.field("alpha", &FilePickerExample::alpha).hidden().tooltip("Opacity of the message");
}

}  // namespace swkit
