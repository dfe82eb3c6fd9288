/*
 * Flattens the scene into items whose arrays are views, so no vertex data is copied, and supplies
 * the maths that takes an item's points and normals to world space. drawScene refills the list and
 * its bounds; the mesh export and the offscreen picture then work from the items alone.
 * worldMatrix and drawColor reuse the same matrix and palette rule for single objects.
 */
#include "platform/render/draw_list.hpp"

#include <algorithm>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/deformer/deformed_mesh.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/engine/scene_object.hpp"

namespace swkit {

namespace {

// Colours told apart at a glance, one per object in scene order.
constexpr Color kPalette[] = {
    {0.91f, 0.55f, 0.24f, 1}, {0.30f, 0.60f, 0.86f, 1}, {0.45f, 0.74f, 0.36f, 1}, {0.84f, 0.36f, 0.42f, 1},
    {0.62f, 0.47f, 0.82f, 1}, {0.93f, 0.78f, 0.30f, 1}, {0.33f, 0.74f, 0.72f, 1}, {0.70f, 0.70f, 0.70f, 1},
};

// Climbs from the object to its root, putting each parent's name in front: C under B under A gives
// "A/B/C".
std::string pathOf(const SceneObject& o) {
  std::string p = o.name();
  for (const Transform* t = o.transform.parent(); t; t = t->parent()) p = t->sceneObject().name() + "/" + p;
  return p;
}

// The product is translation, rotation, scale, so a point is scaled first and moved last.
Matrix4 worldOf(const Transform& t) {
  Matrix4 m = glm::translate(Matrix4(1.0f), t.position());
  m *= glm::mat4_cast(t.rotation());
  return glm::scale(m, t.worldScale());
}

}  // namespace

size_t DrawList::triangleCount() const {
  size_t n = 0;
  for (const DrawItem& i : items) n += i.triangles.size() / 3;
  return n;
}

Vector3 toWorld(const DrawItem& item, Vector3 p) { return Vector3(item.world * Vector4(p, 1.0f)); }

Matrix4 normalMatrix(const DrawItem& item) { return glm::transpose(glm::inverse(item.world)); }

// Gives zero when the result has no usable length, as for a zero normal or a world matrix without
// an inverse.
Vector3 normalToWorld(const Matrix4& normalMatrix, Vector3 n) {
  Vector3 w(normalMatrix * Vector4(n, 0.0f));
  float len = glm::length(w);
  return len > 0 && std::isfinite(len) ? w / len : Vector3(0);
}

void drawScene(Engine& engine, DrawList& out) {
  out.items.clear();
  constexpr float inf = std::numeric_limits<float>::infinity();
  // An inverted box: the first finite point replaces both corners, and without one lo.x stays
  // above hi.x, which the test after the loop relies on.
  Vector3 lo(inf), hi(-inf);
  engine.forEachActiveObject([&](SceneObject& o) {
    auto* filter = o.component<MeshFilter>();
    if (!filter || !filter->enabled() || filter->destroying()) return false;
    // The mesh as the object shows it now: its deformers applied (computed on this read, kept
    // until a setting, the mesh or a transform it depends on changes).
    const DeformedMesh* shown = deformedMesh(o);
    const Mesh* mesh = shown ? shown->mesh.get() : nullptr;
    if (!mesh || mesh->triangleView().empty()) return false;
    DrawItem& item = out.items.emplace_back();
    item.name = pathOf(o);
    item.world = worldOf(o.transform);
    item.vertices = shown->vertices;
    item.normals = shown->normals;
    item.uv = shown->uv;
    item.triangles = mesh->triangleView();
    // The item is already in the list, so its index is size minus one; the ninth item (8 % 8 = 0)
    // starts the palette again.
    item.color = kPalette[(out.items.size() - 1) % std::size(kPalette)];
    for (const Vector3& v : item.vertices) {
      Vector3 w = toWorld(item, v);
      // Such a vertex is left out of the box but stays in the item.
      if (!std::isfinite(w.x) || !std::isfinite(w.y) || !std::isfinite(w.z)) continue;
      lo = glm::min(lo, w);
      hi = glm::max(hi, w);
    }
    return false;
  });
  if (lo.x <= hi.x) {
    out.boundsMin = lo;
    out.boundsMax = hi;
  } else {
    out.boundsMin = out.boundsMax = Vector3(0);
  }
}

Matrix4 worldMatrix(const Transform& transform) { return worldOf(transform); }

Color drawColor(size_t index) { return kPalette[index % std::size(kPalette)]; }

}  // namespace swkit
