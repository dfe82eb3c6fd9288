#pragma once
// Meshes and the mesh filter that puts one on a scene object.
//
// A Mesh is an engine asset: vertices, one UV and one normal per vertex, and triangles (three
// vertex indices each, wound clockwise seen from the side the triangle faces, so its normal is
// normalize(cross(b - a, c - a)) in the engine's left-handed space). Reading an array gives a copy
// and writing one replaces the whole array, so code that edits UVs reads, changes and writes back.
// Every write counts up the mesh's revision, which caches of what is computed from a mesh compare.
// A MeshFilter holds the mesh its object shows: the shared mesh (possibly used by many objects)
// or, once code asks for the object's own mesh, a private copy made on that first access.
//
// Scene files name a mesh in the filter's "mesh" field (docs/scene-format.md):
//   "mesh": "Quad"                                  a built-in primitive or a mesh named earlier
//   "mesh": { "name": "Banner", "vertices": [[0,0,0], ...], "uv": [[0,0], ...],
//             "triangles": [[0,2,1], ...], "normals": [[0,0,-1], ...] }
//   "mesh": { "primitive": "Cylinder", "segments": 32, "rings": 8, ... }   (mesh_primitives.hpp)
//   "mesh": { "file": "meshes/rock.glb" }           glTF, GLB or OBJ in the resource folder
// Filters that name the same mesh share it.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

class Mesh final : public Object {
public:
  static constexpr const char* kTypeName = "Mesh";
  std::string_view typeName() const override { return kTypeName; }

  size_t vertexCount() const { return vertices_.size(); }
  /// A copy of the vertex positions.
  std::vector<Vector3> vertices() const { return vertices_; }
  /// Replaces the vertices; the UV and normal arrays keep one entry per vertex (cut or padded with
  /// zeros), and triangles that name a vertex past the new count are dropped.
  void setVertices(std::vector<Vector3> v);
  /// A copy of the UV array, one 2-vector per vertex.
  std::vector<Vector2> uv() const { return uv_; }
  /// Replaces the UV array. It must hold one entry per vertex (or none, which clears it to zeros);
  /// another length is refused with an error in the engine log and changes nothing.
  bool setUV(const std::vector<Vector2>& uv);

  size_t triangleCount() const { return triangles_.size() / 3; }
  /// A copy of the triangles: three vertex indices per triangle.
  std::vector<std::uint32_t> triangles() const { return triangles_; }
  /// Replaces the triangles. The length must be a multiple of three and every index name a vertex;
  /// anything else is refused (false) and changes nothing.
  bool setTriangles(std::vector<std::uint32_t> t);
  /// A copy of the normals, one unit vector per vertex.
  std::vector<Vector3> normals() const { return normals_; }
  /// Replaces the normals: one per vertex (or none, which recomputes them from the triangles);
  /// another length is refused (false) and changes nothing.
  bool setNormals(std::vector<Vector3> n);
  /// Recomputes every normal from the triangles: the area-weighted mean of the normals of the
  /// triangles around the vertex ((0, 0, 0) for a vertex in no triangle or only degenerate ones).
  void recalculateNormals();

  /// Read-only views, for readers (pictures, exports, deformers, dumps) that must not copy.
  const std::vector<Vector3>& vertexView() const { return vertices_; }
  const std::vector<Vector2>& uvView() const { return uv_; }
  const std::vector<std::uint32_t>& triangleView() const { return triangles_; }
  const std::vector<Vector3>& normalView() const { return normals_; }

  /// Counts the writes to the mesh's arrays: equal revisions mean equal arrays.
  std::uint64_t revision() const { return revision_; }

  /// The scene file's settings the mesh was made from ({ "primitive", ... } or { "file" }), as
  /// the file gave them; nullptr when it was given by its arrays or its arrays were written since.
  /// Dumps show the settings instead of the arrays they make.
  const Json* recipe() const {
    return recipe_.is_null() || recipeRevision_ != revision_ ? nullptr : &recipe_;
  }
  void setRecipe(Json settings) {
    recipe_ = std::move(settings);
    recipeRevision_ = revision_;
  }

  /// A new engine-owned mesh with the same arrays.
  Mesh* duplicate(Engine& engine, std::string name) const;

private:
  std::vector<Vector3> vertices_;
  std::vector<Vector2> uv_;
  std::vector<Vector3> normals_;
  std::vector<std::uint32_t> triangles_;
  std::uint64_t revision_ = 0;
  Json recipe_;
  std::uint64_t recipeRevision_ = 0;
};

/// The normals of a triangle list: per vertex, the area-weighted mean of the normals of the
/// triangles around it, normalised; (0, 0, 0) where there is none. `out` takes one per vertex.
void computeNormals(const std::vector<Vector3>& vertices, const std::vector<std::uint32_t>& triangles,
                    std::vector<Vector3>& out);

/// The meshes of an engine: the built-in primitives ("Quad", "Cube"), made on first use and kept
/// for the engine's life, and the meshes that the loaded scene declares (named or not), which go
/// when the scene is replaced.
class MeshLibrary final : public EngineService {
public:
  using EngineService::EngineService;
  static MeshLibrary& of(Engine& e) { return e.service<MeshLibrary>(); }

  /// A mesh of the scene by name, else a primitive by name, else nullptr.
  Mesh* find(std::string_view name);
  /// A new mesh of the scene; a non-empty name must not be taken (nullptr when it is).
  Mesh* create(std::string name);
  /// Destroys the scene's meshes (the primitives stay).
  void unloadScene();
  static bool isPrimitive(std::string_view name);

private:
  Mesh* primitive(std::string_view name);
  std::map<std::string, Ref<Mesh>, std::less<>> primitives_;
  std::map<std::string, Ref<Mesh>, std::less<>> named_;
  std::vector<Ref<Mesh>> sceneMeshes_;
};

/// Shows a mesh on its object.
class MeshFilter final : public Component {
public:
  static constexpr const char* kTypeName = "MeshFilter";
  std::string_view typeName() const override { return kTypeName; }

  /// The mesh this object shows; other objects may show the same one.
  Ref<Mesh> sharedMesh;

  /// This object's own mesh: on first access a private copy of the shared mesh is made and
  /// becomes the shared mesh of this filter. nullptr when there is no mesh to copy.
  Mesh* mesh();

  void destroyed() override;
  static void describe(Describe<MeshFilter>& d);

private:
  Ref<Mesh> instance_;  // the private copy, owned by this filter
};

template <>
struct FieldTraits<Ref<Mesh>> {
  static std::string_view kind() { return "Mesh"; }
  static void load(Ref<Mesh>& v, const Json& j, LoadContext& c);
  static Json dump(const Ref<Mesh>& v);
};

}  // namespace swkit
