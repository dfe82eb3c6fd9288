#pragma once
// Loading scene files (JSON) into an engine: objects, components, state machines, global
// variables, screen size and the input timeline. Errors name the file, the JSON path and what was
// expected; nothing of a scene that failed to load is left running.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/engine/engine.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

class Catalog;
class StateMachine;

/// Run settings a scene file may carry (the player's options override them).
struct SceneRunSettings {
  int frames = 0;  ///< 0: not given
  float dt = 0;    ///< 0: not given
};

/// Loads a scene document into `engine` (which should be empty). Throws LoadError.
SceneRunSettings loadScene(Engine& engine, const Catalog& catalog, const Json& doc,
                           const std::string& fileName);
/// Reads and loads a scene file; malformed JSON is a LoadError with the position.
SceneRunSettings loadSceneFile(Engine& engine, const Catalog& catalog, const std::filesystem::path& path);
/// Reads a scene file (or a pack source) of at most `maxBytes` (sceneMaxBytes()): a LoadError
/// "cannot open the file", or "the file is N bytes, more than the limit of M" past it.
std::string readSceneText(const std::filesystem::path& path, std::uint64_t maxBytes);
/// Parses JSON text, turning syntax errors into a LoadError naming the file and position, and
/// nesting past kJsonMaxDepth levels into one naming the JSON path where it goes past.
Json parseJson(const std::string& text, const std::string& fileName);

/// Loads one object tree in the scene-file schema under `parent` (content packs use this).
SceneObject* loadObjectTree(Engine& engine, const Catalog& catalog, const Json& object, SceneObject* parent,
                            const std::string& fileName);
/// Rebuilds `dst` from the definition of `src` (used when objects are instantiated).
void copyMachine(const StateMachine& src, StateMachine& dst);

/// Installs timeline entries: work to run at the input step of given frames. Entries of one
/// frame run in the order they were added. Adding is constant time in any frame order: entries
/// out of order are put in order once, when the timeline is next read.
class InputTimeline : public EngineService {
public:
  using EngineService::EngineService;
  void add(int frame, std::function<void(Engine&)> work);
  void applyInput() override;
  int nextInputFrame(int frame) const override;
  /// The last frame that has an entry.
  int lastFrame() const { return lastFrame_; }

private:
  struct Entry {
    int frame;
    std::function<void(Engine&)> work;
  };
  /// Sorts the entries not yet applied by frame (stable), when some were added out of order.
  void sortPending() const;
  // Sorting is a matter of representation, so the const readers may do it.
  mutable std::vector<Entry> entries_;
  mutable bool sorted_ = true;
  size_t next_ = 0;
  int lastFrame_ = 0;
};

}  // namespace swkit
