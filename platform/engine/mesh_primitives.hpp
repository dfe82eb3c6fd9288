#pragma once
// Built-in shapes with a resolution: a subdivided plane, a subdivided cube, a cylinder, a pipe (a
// tube with a wall) and a sphere. Every shape is centred on its object's origin; round shapes
// stand along y, or along the axis they are given. Each comes with UVs, normals that point outward (the true
// surface normal, not one averaged over triangles, so seams do not show) and triangles wound as Mesh says.
//
// The primitives "Quad" and "Cube" are the plane and the cube at one segment and unit size.

#include <array>
#include <string_view>

#include "platform/engine/math.hpp"

namespace swkit {

class Mesh;

enum class PrimitiveKind { Plane, Cube, Cylinder, Pipe, Sphere };

/// The settings of a shape; each kind reads the ones it names.
struct PrimitiveShape {
  PrimitiveKind kind = PrimitiveKind::Plane;
  /// Divisions: plane along x and y; cube along x, y and z; round shapes around (segments[0]).
  std::array<int, 3> segments{1, 1, 1};
  int rings = 1;             ///< divisions along the height (cylinder, pipe) or pole to pole (sphere)
  Vector3 size{1};           ///< plane: width (x) and height (y); cube: the three edges
  float radius = 0.5f;       ///< cylinder, pipe (outer wall), sphere
  float innerRadius = 0.4f;  ///< pipe: the inner wall
  float height = 1;          ///< cylinder, pipe
  bool caps = true;          ///< cylinder: close the ends with discs
  int axis = 1;              ///< round shapes: the axis they stand along (0 x, 1 y, 2 z)
};

/// The most divisions of one kind a shape takes, and the fewest around a round shape.
inline constexpr int kMaxSegments = 1024;
inline constexpr int kMinRoundSegments = 3;

/// The kind by its scene-file name ("Plane", "Cube", "Cylinder", "Pipe", "Sphere"); false when unknown.
bool primitiveKindFromName(std::string_view name, PrimitiveKind& out);

/// Replaces the mesh's arrays with the shape. The caller keeps the settings in range: segments in
/// 1..kMaxSegments (at least kMinRoundSegments around), finite sizes, innerRadius < radius.
void buildPrimitive(Mesh& mesh, const PrimitiveShape& shape);

}  // namespace swkit
