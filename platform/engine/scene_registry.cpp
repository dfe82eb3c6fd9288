#include "platform/engine/scene_registry.hpp"

#include "platform/engine/bounded_json.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/engine/text_file.hpp"

namespace swkit {

std::filesystem::path SceneRegistry::folder() const {
  std::string configured = engine_.setting("SWKIT_SCENE_FOLDER");
  if (!configured.empty()) return configured;
  return engine_.paths.sceneDir / "scenes";
}

std::optional<std::filesystem::path> SceneRegistry::fileOf(std::string_view name) const {
  // A scene name names one file in the folder, nothing above or below it.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  for (char ch : name)
    if (ch == '/' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20) return std::nullopt;
  return folder() / (std::string(name) + ".json");
}

bool SceneRegistry::loadScene(std::string_view name) {
  if (!fileOf(name)) {
    engine_.logError("Scene \"" + std::string(name) + "\" couldn't be loaded: not a scene name");
    return false;
  }
  pending_ = name;
  return true;
}

void SceneRegistry::endFrame() {
  if (pending_.empty()) return;
  std::string name = std::move(pending_);
  pending_.clear();
  replaceScene(name);
}

void SceneRegistry::replaceScene(const std::string& name) {
  auto fail = [&](const std::string& why) {
    engine_.logError("Scene \"" + name + "\" couldn't be loaded: " + why);
  };
  if (!loader) return fail("no scene loader is installed");
  std::filesystem::path file = *fileOf(name);
  // Problems found before anything is torn down leave the current scene running.
  std::string error;
  std::optional<std::string> text = readTextFile(file, sceneMaxBytes(&engine_), error);
  if (!text)
    return fail(error.starts_with("cannot")
                    ? "no scene file " + file.string()
                    : file.string() + ": " + error + " (the setting SWKIT_SCENE_MAX_BYTES)");
  Json doc;
  try {
    doc = parseBoundedJson(*text);
  } catch (const JsonNestingError& e) {
    return fail(file.string() + ": " + e.what());
  } catch (const Json::parse_error& e) {
    return fail(std::string("malformed JSON in ") + file.string() + ": " + e.what());
  }
  if (!doc.is_object()) return fail(file.string() + " does not hold a scene object");

  // The running app keeps its screen and run length. The new scene's own input timeline counts
  // its frames from the load: its frame 1 is the next frame.
  doc.erase("screen");
  doc.erase("run");
  if (auto it = doc.find("input"); it != doc.end() && it->is_array())
    for (Json& entry : *it)
      if (entry.is_object() && entry.contains("frame") && entry["frame"].is_number_integer() &&
          entry["frame"].get<int>() >= 1)  // a bad frame number stays bad, for the loader to report
        entry["frame"] = entry["frame"].get<int>() + engine_.frame();

  std::vector<SceneObject*> roots = engine_.roots();
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) engine_.destroyImmediate(*it);
  if (auto* meshes = engine_.findService<MeshLibrary>()) meshes->unloadScene();

  try {
    loader(engine_, doc, file.string());
  } catch (const LoadError& e) {
    return fail(e.what());
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  current_ = name;
  engine_.logInfo("Loaded scene \"" + name + "\"");
}

}  // namespace swkit
