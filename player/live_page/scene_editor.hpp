#pragma once
// Editing the scene file a run was started on, from the live page (POST /api/edit): states,
// transitions, actions and variables of its machines, each edit a splice of the file's text
// (scene_edit.hpp) so that what it does not touch stays byte for byte as it was.
//
// Every edit is checked before it is kept: the request itself (a machine, state or action that
// exists, a name that is not empty and does not clash, a type the catalogue has as an action,
// parameters the type declares), then the edited text loaded with the scene loader into an engine
// of its own. An edit that fails either is a 400 with the reason and changes nothing. What loads
// is kept and checked as `swplay check` checks it: the findings come back with the model, each
// placed on the state, transition or action it is about.
//
// Save writes the one file named on the command line, never a path from the page: atomically
// (AtomicFileWriter), and only when the file on disk still holds what was read from it (compared
// byte for byte); otherwise 409 and nothing is written. After a save the run restarts on the new
// file, as --watch restarts it.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/reflect.hpp"
#include "player/live_page/hub.hpp"
#include "player/live_page/scene_edit.hpp"

namespace swkit {
class Catalog;
class Engine;
class GraphRenderer;
}  // namespace swkit

namespace swkit::live_page {

class SceneEditor {
public:
  /// The longest name of a state, event or variable.
  static constexpr size_t kMaxName = 200;
  /// Undo keeps the texts before the last edits not saved: this many at most, and no more bytes
  /// than kUndoBytes together (always the last one).
  static constexpr size_t kUndoSteps = 100;
  static constexpr size_t kUndoBytes = size_t{64} << 20;

  /// Reads `file` (at most sceneMaxBytes()); throws LoadError when it cannot be read or is not
  /// JSON. `editing`: the page opens with editing on (swplay edit).
  /// `settings`: the run's (its settings file and environment, as the run's engine has them):
  /// the edited scene is loaded with them and held to their SWKIT_SCENE_MAX_BYTES.
  SceneEditor(const Catalog& catalog, std::filesystem::path file, bool editing,
              std::map<std::string, std::string, std::less<>> settings = {});

  /// One edit request (docs/live_page.md, "Editing"): 200 with the model after it, 400 (409 for
  /// a save the disk refuses) with {"error": why} and nothing changed. `renderer` draws the
  /// graph of the machine the request names (Graphviz is called through its lock only).
  Reply apply(const Json& request, GraphRenderer& renderer);

  /// True once after a save: the run restarts on the saved file.
  bool takeSaved() { return saved_.exchange(false); }
  /// A save waits for the run to restart (takeSaved has not taken it yet).
  bool savePending() const { return saved_; }
  /// The port the page was served on: a restarted run serves the same one.
  int port = 0;
  /// The breakpoints set when the run ended for a restart: the restarted run sets them again
  /// (those the edited scene no longer has are dropped and said so).
  std::vector<std::string> keptBreaks;
  bool restarted = false;  ///< the run was restarted after a save

  const std::string& text() const { return text_.text(); }
  bool dirty() const { return text_.text() != disk_; }
  /// The scene-size bound the run's loader uses (SWKIT_SCENE_MAX_BYTES of the settings).
  std::uint64_t maxBytes() const { return maxBytes_; }

private:
  Reply edit(const Json& request, const std::string& op, SceneText& t, std::string& machine);
  Reply save();
  Reply revert();
  /// The edited text, loaded: nullopt with the loader's message in `why` when it does not load.
  std::unique_ptr<Engine> load(const std::string& text, std::string& why) const;
  Json model(const Json& doc, const Engine& loaded, const std::string& machine,
             GraphRenderer& renderer) const;

  const Catalog& catalog_;
  std::map<std::string, std::string, std::less<>> settings_;
  std::uint64_t maxBytes_;
  std::filesystem::path file_;
  /// Where saves go: the file named on the command line, its links resolved once when it was
  /// read, so that a link changed later cannot send a save elsewhere.
  std::filesystem::path target_;
  std::string disk_;  ///< what the file held when it was read or last saved
  SceneText text_;
  bool editing_;
  std::atomic<bool> saved_{false};
  std::deque<std::string> undo_;  ///< the texts before the edits not saved, the last at the back
  size_t undoBytes_ = 0;
};

/// Runs a page's edits on a thread of its own, one at a time: checking an edit loads the scene
/// (a fifth of a second for a thousand machines), which must not hold up a frame.
class EditWorker {
public:
  EditWorker(std::shared_ptr<SceneEditor> editor, GraphRenderer& renderer);
  ~EditWorker();
  EditWorker(const EditWorker&) = delete;
  EditWorker& operator=(const EditWorker&) = delete;
  /// Queues an edit; `done` takes its reply on the worker's thread (503 at once once stopped).
  void post(Json request, std::function<void(Reply)> done);
  /// Answers what waits with 503 and ends the thread (the edit under way finishes first).
  void stop();

private:
  void run();
  std::shared_ptr<SceneEditor> editor_;
  GraphRenderer& renderer_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::pair<Json, std::function<void(Reply)>>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace swkit::live_page
