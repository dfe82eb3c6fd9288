#pragma once
// Deformed meshes: what an object's deformers make of the mesh its MeshFilter shows.
//
//   if (const DeformedMesh* d = deformedMesh(object))
//     if (d->version != sentVersion) { send(d->vertices, d->normals, d->uv); sentVersion = d->version; }
//
// The deformers of an object apply in component order: each modifier (PlicoModifier) on the
// object's mesh in its gizmo frame, each warp binding (PlicoWarpBind) with the space warp it is
// bound to, in world space, and each morph (PlicoMorph). A disabled deformer, or one at its
// neutral setting, leaves the mesh exactly as it was; docs/deformers.md gives every kind's formula.
//
// Deformation is lazy. Nothing happens in the frame loop: deformers are plain components. The
// arrays are computed when deformedMesh is called and kept until something they depend on
// changes: a deformer's setting, which deformers the object carries and their order, the mesh
// (its revision), the engine's time for the kinds that animate, and the transforms of the objects
// involved for the kinds that work across objects (warps, world paths, attractors, conform). Each
// call compares these with what the kept arrays were made from (a walk over the settings, no
// vertex work) and computes again only when something differs.
//
// Bad input (a mesh without vertices, a setting that is not a finite number, a path deformer
// without its shape, an unreadable displacement map, ...) is logged once per deformer and
// problem, and that deformer leaves the mesh as it was; no result holds a NaN or an infinity that
// the mesh did not.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"

namespace swkit {

class Mesh;
class SceneObject;

/// An object's mesh as its deformers leave it, in the object's local space.
struct DeformedMesh {
  std::vector<Vector3> vertices;  ///< one per mesh vertex
  /// One per vertex when the mesh has triangles: the mesh's own normals while the vertices are as
  /// they were, else recomputed from the triangles; empty for a mesh without triangles.
  std::vector<Vector3> normals;
  std::vector<Vector2> uv;  ///< one per vertex
  /// Changes (engine-wide: it only grows) whenever the arrays would; equal versions, equal arrays.
  std::uint64_t version = 0;
  /// The mesh that was deformed; its triangles are the deformed mesh's. Valid while it lives.
  Ref<Mesh> mesh;
};

/// The deformed mesh of `object`, computed now if what it depends on changed since the last
/// call, else the kept one. nullptr when the object shows no mesh (no MeshFilter or no mesh in
/// it). Valid until the next call for this object or until the object is destroyed.
const DeformedMesh* deformedMesh(SceneObject& object);

/// The version deformedMesh would give, without computing the arrays (a reader that has the
/// arrays of this version needs nothing more). 0 when the object shows no mesh.
std::uint64_t deformedMeshVersion(SceneObject& object);

/// The engine's keeper of deformed meshes, one entry per object read.
class MeshDeformation final : public EngineService {
public:
  explicit MeshDeformation(Engine& e);
  ~MeshDeformation() override;
  static MeshDeformation& of(Engine& e) { return e.service<MeshDeformation>(); }

  /// How many times a deformed mesh was computed (each counts one object's whole stack).
  std::uint64_t computations() const { return computations_; }
  /// Forgets every kept mesh (the next reads compute again).
  void clear();

  struct Impl;

private:
  friend const DeformedMesh* deformedMesh(SceneObject& object);
  friend std::uint64_t deformedMeshVersion(SceneObject& object);
  std::unique_ptr<Impl> impl_;
  std::uint64_t computations_ = 0;
};

}  // namespace swkit
