#pragma once
// The scene as something to draw: every visible mesh once, in scene order, with its object's
// name, its world transform, its arrays and a colour. Each backend reads this list and nothing
// else of the scene: the offscreen picture (offscreen.hpp), the mesh export (mesh_export.hpp).
//
// An object is drawn when it takes part in the frame (active, not dying) and carries an enabled
// MeshFilter whose mesh has triangles. The arrays are the mesh as its object shows it, with the
// object's deformers applied; they are views into the mesh (or its deformed copy), valid until
// the scene runs on.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/math.hpp"

namespace swkit {

class Engine;

struct DrawItem {
  std::string name;                          ///< the object's path in the scene ("Root/Child")
  Matrix4 world{1.0f};                       ///< object space to world space
  std::span<const Vector3> vertices;         ///< in object space
  std::span<const Vector3> normals;          ///< one per vertex, object space
  std::span<const Vector2> uv;               ///< one per vertex
  std::span<const std::uint32_t> triangles;  ///< three vertex indices each
  Color color;                               ///< the colour it is drawn in
};

struct DrawList {
  std::vector<DrawItem> items;
  Vector3 boundsMin{0}, boundsMax{0};  ///< world-space box around every item's vertices
  bool empty() const { return items.empty(); }
  size_t triangleCount() const;
};

/// Draws the scene into `out` (its room is reused).
void drawScene(Engine& engine, DrawList& out);

/// A vertex of an item in world space, and a normal turned into world space (unit length).
Vector3 toWorld(const DrawItem& item, Vector3 p);
Vector3 normalToWorld(const Matrix4& normalMatrix, Vector3 n);
/// The matrix that takes an item's normals to world space (inverse transpose of its world).
Matrix4 normalMatrix(const DrawItem& item);

class Transform;
/// What drawScene puts in an item, for readers that draw objects one at a time: the world matrix
/// of an object's transform, and the colour of the item at `index` in the list.
Matrix4 worldMatrix(const Transform& transform);
Color drawColor(size_t index);

}  // namespace swkit
