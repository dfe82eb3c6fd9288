// swplay export SCENE [--frame N] -o FILE.gltf|FILE.glb|FILE.obj
//
// Runs the scene to the frame and writes every mesh it draws, deformed, in world space and named
// after its object (platform/render/mesh_export.hpp). The file is written whole or not at all.

#include <iostream>
#include <span>

#include <fmt/format.h>

#include "platform/render/draw_list.hpp"
#include "platform/render/mesh_export.hpp"
#include "platform/save/save_file.hpp"
#include "platform/version.hpp"
#include "player/core/picture_commands.hpp"
#include "player/core/player.hpp"

namespace swkit {

// Returns the exit code: usageError's result for a bad argument, 1 when loading or writing fails,
// 0 on success. The arguments are checked before the scene is loaded, so a mistyped one is
// reported without running any frames.
int exportMeshFile(const Catalog& catalog, const ExportArgs& args, std::ostream& out, std::ostream& err) {
  auto usage = [&](const std::string& why) { return usageError(err, why); };
  MeshFormat format;
  // The format is filled in by this call and has no value before it, so nothing may read it until
  // the check has passed.
  if (!meshFormatFromExtension(std::filesystem::path(args.output).extension().string(), format))
    return usage("-o " + args.output + ": a mesh file is .gltf, .glb or .obj");
  if (!parentFolderExists(args.output))
    return usage("-o " + args.output + ": the folder it goes in does not exist");
  // Tests a frame that was given; without one, the default is taken from the scene further down.
  if (args.frame && *args.frame < 0) return usage("--frame: a frame is 0 or more");

  SceneAtFrame scene(catalog, err);
  if (!loadSceneOrReport(scene, args, err)) return 1;
  // Has to follow loading, since the default frame comes from the scene itself.
  const int frame = args.frame.value_or(scene.defaultFrame());
  scene.runTo(frame);
  DrawList list;
  drawScene(scene.engine(), list);
  // The whole file is built in memory first, so the write below has complete contents to put in
  // place.
  ExportedMesh file = exportMeshes(list, format, std::string("swkit swplay ") + kVersion);
  // Only a warning: the file is still written and the command still succeeds.
  if (file.nonFinite > 0)
    err << fmt::format("warning: {} coordinates were not finite numbers and are written as 0\n",
                       file.nonFinite);
  try {
    save::writeFileAtomically(std::filesystem::path(args.output), file.bytes);
  } catch (const std::exception& e) {
    err << "error: cannot write " << args.output << ": " << e.what() << '\n';
    return 1;
  }
  // One item gives "1 mesh"; zero or several give "0 meshes" or "3 meshes".
  out << fmt::format("export: {} mesh{} ({} vertices, {} triangles) at frame {} to {}\n", list.items.size(),
                     list.items.size() == 1 ? "" : "es", file.vertices, file.triangles, frame, args.output);
  return 0;
}

void addExportCommand(CLI::App& app, const Catalog& catalog, int& exitCode) {
  // Shared with the callback, which runs after this function has returned and reads the values
  // parsed by then.
  auto args = std::make_shared<ExportArgs>();
  addSceneFrameCommand(
      app,
      {"export", "Write a scene's meshes at a frame as a glTF, GLB or OBJ file",
       "The frame to export (default: the scene's last, else 0)", "FILE.gltf, FILE.glb or FILE.obj",
       "FILE.gltf|FILE.glb|FILE.obj"},
      *args, [](CLI::App&) {},
      [args, &catalog, &exitCode] { exitCode = exportMeshFile(catalog, *args, std::cout, std::cerr); });
}

}  // namespace swkit
