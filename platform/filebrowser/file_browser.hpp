#pragma once
// The file-browser dialog: one shared instance per engine that opens a window to pick a file,
// several files, a file name to save to, or a folder, and calls back with what was picked.
//
// One window is open at a time. The engine is headless, so the user's answer comes from the input
// timeline (or from code): paths chosen, cancelled, or the window closed. Every answer closes the
// window; the window-closed subscribers hear of it first, then a chosen answer reaches the
// window's callback. A cancelled or closed window does not call the callback.
//
// Callbacks belong to an owner object: once the owner is destroyed they are dropped unheard.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

enum class FileWindowKind : uint8_t { None, OpenFile, OpenFiles, SaveFile, OpenFolder };
enum class FileWindowOutcome : uint8_t { None, Chosen, Cancelled, Closed };

std::string_view fileWindowName(FileWindowKind k);

class FileBrowser final : public EngineService {
public:
  /// Reads the setting SWKIT_FILE_BROWSER_MULTIPLE_SELECTION ("true" or "1").
  explicit FileBrowser(Engine& e);
  /// The dialog shared by everything in this engine.
  static FileBrowser& instance(Engine& e) { return e.service<FileBrowser>(); }

  /// Whether the open-file window lets the user pick several files.
  bool allowMultipleSelection = false;

  using PathCallback = std::function<void(const std::string& path)>;
  using PathsCallback = std::function<void(const std::vector<std::string>& paths)>;

  /// Opens a window; false (with a warning) while another window is open.
  bool openFileWindow(Object* owner, PathCallback onChosen);
  bool openFilesWindow(Object* owner, PathsCallback onChosen);
  bool saveFileWindow(Object* owner, PathCallback onChosen);
  bool openFolderWindow(Object* owner, bool showFiles, PathCallback onChosen);

  /// Calls `onClosed` whenever a window closes, until the owner is destroyed or the key is
  /// unsubscribed. Subscribing again with the same key replaces the earlier subscription.
  void subscribeWindowClosed(Object* owner, const void* key, std::function<void()> onClosed);
  void unsubscribeWindowClosed(const void* key);
  size_t subscriberCount() const { return closed_.size(); }

  bool isOpen() const { return window_.kind != FileWindowKind::None; }
  FileWindowKind openWindow() const { return window_.kind; }
  /// The open-folder window's show-files flag.
  bool showFiles() const { return window_.showFiles; }
  FileWindowOutcome lastOutcome() const { return lastOutcome_; }

  /// The user's answers. False (with a warning) when no window is open or the paths do not fit
  /// the window (none, or several for a one-path window); the window then stays open.
  bool choose(std::vector<std::string> paths);
  bool cancel();
  bool close();

  /// The input timeline's "fileBrowser" key:
  ///   { "choose": "/path" }, { "choose": ["/a", "/b"] }, "cancel", "close",
  ///   { "allowMultipleSelection": true }
  static std::function<void(Engine&)> parseTimelineKey(const Json& j, LoadContext& c);

  void shutdown() override;

private:
  struct Window {
    FileWindowKind kind = FileWindowKind::None;
    bool showFiles = false;
    Ref<Object> owner;
    bool owned = false;  // an owner was given (a destroyed owner drops the callback)
    PathCallback onPath;
    PathsCallback onPaths;
  };
  struct Subscriber {
    const void* key;
    Ref<Object> owner;
    bool owned = false;
    std::function<void()> onClosed;
  };
  bool open(Window w);
  /// Ends the open window with an outcome and tells the subscribers; returns the ended window.
  Window end(FileWindowOutcome outcome);
  void guarded(const char* what, const std::function<void()>& f);

  Window window_;
  FileWindowOutcome lastOutcome_ = FileWindowOutcome::None;
  std::vector<Subscriber> closed_;
};

}  // namespace swkit
