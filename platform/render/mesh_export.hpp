#pragma once
// Mesh files of a drawn scene: every item of a draw list, in world space, named after its object,
// as glTF (.gltf with its buffer inside, or .glb) or as OBJ text. Files are right-handed as both
// formats expect (x negated, which keeps the fronts' winding as those formats want it; glTF's v
// counted from the top). A coordinate that is not a finite number is written as 0 and counted.

#include <cstdint>
#include <string>
#include <vector>

namespace swkit {

struct DrawList;

enum class MeshFormat { Gltf, Glb, Obj };

/// The format by the file's extension (.gltf, .glb, .obj, any case); false for another.
bool meshFormatFromExtension(const std::string& extension, MeshFormat& out);

struct ExportedMesh {
  std::vector<std::uint8_t> bytes;
  size_t vertices = 0, triangles = 0;
  size_t nonFinite = 0;  ///< coordinates that were not finite numbers, written as 0
};

/// The list as a file of the format. `generator` names the program in glTF's asset record.
ExportedMesh exportMeshes(const DrawList& list, MeshFormat format, const std::string& generator);

}  // namespace swkit
