#pragma once
// swplay render and swplay export: pictures and mesh files of a scene at chosen frames, both
// drawn from the scene's draw list (platform/render). Exit status: 0 written, 1 the scene did not
// load or nothing could be drawn, 2 a usage error (checked before the scene is loaded, so nothing
// is written then).

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "player/core/scene_at_frame.hpp"

namespace swkit {

class Catalog;

struct RenderArgs {
  std::filesystem::path scene;
  std::string output;        ///< FILE.png, or DIR/ (an existing folder) for one file per frame
  std::optional<int> frame;  ///< --frame N
  std::string frames;        ///< --frames A:B[:STEP], inclusive
  std::string camera;        ///< --camera NAME: the object (name or path) whose camera looks
  std::string size;          ///< --size WxH (default: the scene's screen)
  SceneRoots roots;
};

struct ExportArgs {
  std::filesystem::path scene;
  std::string output;  ///< FILE.gltf, FILE.glb or FILE.obj
  std::optional<int> frame;
  SceneRoots roots;
};

int renderPictures(const Catalog& catalog, const RenderArgs& args, std::ostream& out, std::ostream& err);
int exportMeshFile(const Catalog& catalog, const ExportArgs& args, std::ostream& out, std::ostream& err);

/// --size text "WxH": each side 1..16384; false with `why` set otherwise.
bool parsePictureSize(const std::string& text, int& width, int& height, std::string& why);
/// --frames text "A:B" or "A:B:STEP": 0 <= A <= B, STEP >= 1; false with `why` set otherwise.
bool parseFrameRange(const std::string& text, int& first, int& last, int& step, std::string& why);

}  // namespace swkit
