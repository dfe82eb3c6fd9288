#pragma once
// Mesh files: glTF (.gltf with its buffers, or .glb) through tinygltf and Wavefront OBJ through
// tinyobjloader, read from the resource folder.
//
// Files are right-handed (glTF: +y up, +z forward, -x right; OBJ by the same custom), the engine
// is left-handed: x is negated on the way in, which also turns the files' counter-clockwise
// fronts into the engine's clockwise ones, and glTF's v (from the top) becomes 1 - v. A glTF
// file gives every triangle primitive of its scene, each placed by its node's transform, as one
// mesh; an OBJ file every face, triangulated. Normals missing from the file are computed.
// Images and materials are not read.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.hpp"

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
/// `error` set and an empty path: an empty or absolute name, a ".." component, a NUL byte, and a
/// name that leads out of the folder through a symbolic link.
std::filesystem::path resolveResourceFile(const EnginePaths& paths, std::string_view name,
                                          std::string& error);

/// Reads a mesh file by its extension (.gltf, .glb, .obj; any case). False with `error` set (a
/// sentence that names no folder outside the file's own name) when the file cannot be read, is
/// not valid, holds no triangles or exceeds the limits above. `shownName` names the file in errors.
bool readMeshFile(const std::filesystem::path& file, std::string_view shownName, MeshData& out,
                  std::string& error);

}  // namespace swkit
