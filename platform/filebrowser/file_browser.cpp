/*
 * Keeps the one open dialog window and turns an answer into callbacks. The window openers each
 * build a Window and hand it to open, which refuses it while another is up. choose, cancel and
 * close go through end, which empties `window_`, records the outcome and tells the subscribers;
 * choose then calls the ended window's own callback. parseTimelineKey turns timeline JSON into
 * functions that give these same answers when they are run.
 */
#include "platform/filebrowser/file_browser.hpp"

#include <exception>
#include <optional>

namespace swkit {

std::string_view fileWindowName(FileWindowKind k) {
  switch (k) {
    case FileWindowKind::None:
      return "no";
    case FileWindowKind::OpenFile:
      return "open-file";
    case FileWindowKind::OpenFiles:
      return "open-files";
    case FileWindowKind::SaveFile:
      return "save-file";
    case FileWindowKind::OpenFolder:
      return "open-folder";
  }
  return "no";
}

FileBrowser::FileBrowser(Engine& e) : EngineService(e) {
  std::string multi = e.setting("SWKIT_FILE_BROWSER_MULTIPLE_SELECTION");
  // The match is exact, so "TRUE" or "yes" leaves the flag false.
  allowMultipleSelection = multi == "true" || multi == "1";
}

// ---- windows ----------------------------------------------------------------------------------

bool FileBrowser::open(Window w) {
  if (isOpen()) {
    engine_.logWarning("File browser: the " + std::string(fileWindowName(window_.kind)) +
                       " window is open; the " + std::string(fileWindowName(w.kind)) + " window cannot open");
    return false;
  }
  window_ = std::move(w);
  return true;
}

bool FileBrowser::openFileWindow(Object* owner, PathCallback onChosen) {
  // `owned` is stored beside the reference because an empty reference alone can't tell a window
  // opened without an owner, whose callback still runs, from one whose owner has been destroyed.
  return open(
      {FileWindowKind::OpenFile, false, Ref<Object>(owner), owner != nullptr, std::move(onChosen), {}});
}
bool FileBrowser::openFilesWindow(Object* owner, PathsCallback onChosen) {
  return open(
      {FileWindowKind::OpenFiles, false, Ref<Object>(owner), owner != nullptr, {}, std::move(onChosen)});
}
bool FileBrowser::saveFileWindow(Object* owner, PathCallback onChosen) {
  return open(
      {FileWindowKind::SaveFile, false, Ref<Object>(owner), owner != nullptr, std::move(onChosen), {}});
}
bool FileBrowser::openFolderWindow(Object* owner, bool showFiles, PathCallback onChosen) {
  return open(
      {FileWindowKind::OpenFolder, showFiles, Ref<Object>(owner), owner != nullptr, std::move(onChosen), {}});
}

// ---- window-closed notification ---------------------------------------------------------------

void FileBrowser::subscribeWindowClosed(Object* owner, const void* key, std::function<void()> onClosed) {
  Subscriber s{key, Ref<Object>(owner), owner != nullptr, std::move(onClosed)};
  // A known key is replaced where it stands, so it keeps its place in the calling order and
  // `closed_` holds at most one entry per key.
  for (Subscriber& x : closed_)
    if (x.key == key) {
      x = std::move(s);
      return;
    }
  closed_.push_back(std::move(s));
}

void FileBrowser::unsubscribeWindowClosed(const void* key) {
  std::erase_if(closed_, [key](const Subscriber& s) { return s.key == key; });
}

// ---- answers ----------------------------------------------------------------------------------

void FileBrowser::guarded(const char* what, const std::function<void()>& f) {
  // Answers arrive from the input step, outside any component's hook: nothing may escape.
  try {
    f();
  } catch (const std::exception& ex) {
    engine_.logError(std::string("File browser: the ") + what + " failed: " + ex.what());
  }
}

FileBrowser::Window FileBrowser::end(FileWindowOutcome outcome) {
  // The window is taken out and reset before any callback runs. isOpen() is then already false, so
  // a subscriber can open the next window, and the caller still holds the ended one with its
  // callback.
  Window w = std::move(window_);
  window_ = Window{};
  lastOutcome_ = outcome;
  std::erase_if(closed_, [](const Subscriber& s) { return s.owned && !s.owner; });
  // A subscriber may subscribe, unsubscribe or open a window while it is told.
  std::vector<Subscriber> subscribers = closed_;
  // The owner is tested again because an earlier callback in this round may have destroyed it.
  // Looping over the copy stays valid when `closed_` changes; a subscriber added meanwhile first
  // hears of the next closing.
  for (const Subscriber& s : subscribers)
    if ((!s.owned || s.owner) && s.onClosed) guarded("window-closed callback", s.onClosed);
  return w;
}

bool FileBrowser::choose(std::vector<std::string> paths) {
  if (!isOpen()) {
    engine_.logWarning("File browser: no window is open to take the chosen path");
    return false;
  }
  if (paths.empty()) {
    engine_.logWarning("File browser: no path was chosen");
    return false;
  }
  // Only the open-files window takes a list: two paths given to a save-file window are refused
  // here, before end runs, so the window stays open for another answer.
  if (window_.kind != FileWindowKind::OpenFiles && paths.size() != 1) {
    engine_.logWarning("File browser: the " + std::string(fileWindowName(window_.kind)) +
                       " window takes one path, got " + std::to_string(paths.size()));
    return false;
  }
  Window w = end(FileWindowOutcome::Chosen);
  // Still true, since the answer was accepted and the window has closed.
  if (w.owned && !w.owner) return true;  // the window's owner is gone: nobody to tell
  if (w.kind == FileWindowKind::OpenFiles) {
    if (w.onPaths) guarded("file callback", [&] { w.onPaths(paths); });
  } else if (w.onPath) {
    guarded("file callback", [&] { w.onPath(paths.front()); });
  }
  return true;
}

bool FileBrowser::cancel() {
  if (!isOpen()) {
    engine_.logWarning("File browser: no window is open to cancel");
    return false;
  }
  end(FileWindowOutcome::Cancelled);
  return true;
}

bool FileBrowser::close() {
  if (!isOpen()) {
    engine_.logWarning("File browser: no window is open to close");
    return false;
  }
  end(FileWindowOutcome::Closed);
  return true;
}

// Drops the window and the subscriptions without calling end, so no callback runs and the last
// outcome stays as it was.
void FileBrowser::shutdown() {
  window_ = Window{};
  closed_.clear();
}

// ---- input timeline ---------------------------------------------------------------------------

std::function<void(Engine&)> FileBrowser::parseTimelineKey(const Json& j, LoadContext& c) {
  static constexpr const char* kExpected =
      "\"cancel\", \"close\", { \"choose\": path or [paths] } or { \"allowMultipleSelection\": bool }";
  if (j.is_string()) {
    std::string what = j.get<std::string>();
    if (what == "cancel") return [](Engine& e) { instance(e).cancel(); };
    if (what == "close") return [](Engine& e) { instance(e).close(); };
    c.fail(std::string(kExpected) + ", got \"" + what + "\"");
  }
  if (!j.is_object() || j.empty()) c.fail(std::string(kExpected) + ", got " + std::string(jsonTypeName(j)));
  // Left empty when the key is absent, so that an entry with only "choose" doesn't reset the
  // selection flag, and one with only the flag doesn't answer a window.
  std::optional<bool> multiple;
  std::optional<std::vector<std::string>> paths;
  for (auto& [key, v] : j.items()) {
    LoadContext::Scope s(c, key);
    if (key == "allowMultipleSelection") {
      multiple = detail::readBool(v, c);
    } else if (key == "choose") {
      std::vector<std::string> p;
      if (v.is_array()) {
        if (v.empty()) c.fail("at least one path");
        for (size_t i = 0; i < v.size(); ++i) {
          LoadContext::Scope si(c, i);
          p.push_back(detail::readString(v[i], c));
        }
      } else {
        // A single path becomes a list of one, so "/a" and ["/a"] reach choose alike.
        p.push_back(detail::readString(v, c));
      }
      paths = std::move(p);
    } else {
      c.fail("unknown key \"" + key + "\" (expected choose, allowMultipleSelection)");
    }
  }
  // The parsed values are captured by copy because the function outlives this call. The flag is
  // set before the paths are chosen, whatever their order in the JSON, so callbacks run by choose
  // already see the new value.
  return [multiple, paths](Engine& e) {
    FileBrowser& fb = instance(e);
    if (multiple) fb.allowMultipleSelection = *multiple;
    if (paths) fb.choose(*paths);
  };
}

}  // namespace swkit
