#pragma once
// Mesh files: glTF (.gltf with its buffers, or .glb) through tinygltf and Wavefront OBJ through
// tinyobjloader, read from the resource folder.
//
// Files are right-handed (glTF: +y up, +z forward, -x right; OBJ by the same custom) with
// counter-clockwise fronts, the engine is left-handed with clockwise fronts: x is negated on the
// way in and every triangle wound the other way, so a surface faces the same way in both, and
// glTF's v (counted from the top) becomes 1 - v. A glTF
// file gives every triangle primitive of its scene, each placed by its node's transform, as one
// mesh; an OBJ file every face, triangulated. Normals missing from the file are computed.
// Images and materials are not read.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.hpp"
#include "platform/engine/root_file.hpp"

namespace swkit {

struct EnginePaths;

/// The arrays of a mesh as a file gives them.
struct MeshData {
  std::vector<Vector3> vertices;
  std::vector<Vector2> uv;
  std::vector<Vector3> normals;
  std::vector<std::uint32_t> triangles;
};

/// What a mesh file may make us hold: its bytes (with its buffers) and its vertices.
inline constexpr std::uintmax_t kMaxMeshFileBytes = 256ull << 20;
inline constexpr size_t kMaxMeshFileVertices = 16u << 20;

/// The file `name` (relative, "/" between folders) inside the resource folder. Refused, with
/// `error` set: an empty or absolute name, a ".." component, a NUL byte. Links are judged when
/// the file is opened (root_file.hpp): none may lead out of the folder.
bool resourceFile(const EnginePaths& paths, std::string_view name, RootedPath& out, std::string& error);

/// Reads a mesh file by its extension (.gltf, .glb, .obj; any case). A glTF file's own buffers
/// are read from its root too (beside the file or below; from its folder when it has no root).
/// False with `error` set (a sentence that names the file as `shownName` does, and no folder
/// outside) when the file cannot be read, leads out of its root, is not valid, holds no
/// triangles or exceeds the limits above.
bool readMeshFile(const RootedPath& file, std::string_view shownName, MeshData& out, std::string& error);

}  // namespace swkit
