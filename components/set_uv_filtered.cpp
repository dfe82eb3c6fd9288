#include "components/set_uv_filtered.hpp"

#include <cmath>

#include "platform/engine/scene_object.hpp"

namespace swkit {

namespace {
// Exact float equality, except that a NaN matches a NaN.
bool sameCoordinate(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }
}  // namespace

void SetUVFiltered::reset() {
  targetObject.clear();
  affectSharedMesh = BoolVar::constant(false);
  // With all three base values at none, a freshly reset action matches every UV.
  baseUV = Vector2Var::none();
  baseU = FloatVar::none();
  baseV = FloatVar::none();
  targetUV.makeCleared();
  targetU = FloatVar::none();
  targetV = FloatVar::none();
  everyFrame = false;
}

void SetUVFiltered::enter() {
  SceneObject* go = resolve(targetObject);
  if (!go) {
    finish();
    return;
  }
  // An object without a mesh filter has nothing to edit: finish as for a missing target.
  MeshFilter* filter = go->component<MeshFilter>();
  if (!filter) {
    finish();
    return;
  }
  Mesh* mesh = affectSharedMesh.value() ? filter->sharedMesh.get() : filter->mesh();
  // Stored before the null test, so a failed entry also replaces the mesh kept from an earlier one
  // and DoSetUV() then returns early.
  _mesh = Ref<Mesh>(mesh);
  if (!mesh) {
    logError("Missing Mesh!");
    finish();
    return;
  }
  DoSetUV();
  if (!everyFrame) finish();
}

// Each pass starts from the UVs the mesh has now, so one already moved to the target is matched
// again only if the target equals the base or no base is set.
void SetUVFiltered::update() { DoSetUV(); }

void SetUVFiltered::DoSetUV() {
  Mesh* mesh = _mesh.get();
  if (!mesh) return;
  const bool matchAll = baseUV.isNone() && baseU.isNone() && baseV.isNone();
  _uvs = mesh->uv();

  Vector2 base(0);
  // The single coordinates are applied after the pair so that they win: baseUV (0.2, 0.4) with
  // baseU 0.7 gives (0.7, 0.4). A coordinate that nothing sets stays 0 and must still match, so
  // baseV 1 alone selects only UVs at (0, 1).
  if (!baseUV.isNone()) base = baseUV.value();
  if (!baseU.isNone()) base.x = baseU.value();
  if (!baseV.isNone()) base.y = baseV.value();

  Vector2 target(0);
  // A coordinate without a target is written as 0, not kept: targetU 0.5 alone turns a matching
  // (0.3, 0.8) into (0.5, 0).
  if (!targetUV.isNone()) target = targetUV.value();
  if (!targetU.isNone()) target.x = targetU.value();
  if (!targetV.isNone()) target.y = targetV.value();

  for (Vector2& uv : _uvs)
    if (matchAll || (sameCoordinate(uv.x, base.x) && sameCoordinate(uv.y, base.y))) uv = target;
  // The loop edits a copy, so the mesh receives the new values only through this call.
  mesh->setUV(_uvs);
}

void SetUVFiltered::describe(Describe<SetUVFiltered>& d) {
  d.category("Meshes").description(
      "Set UV values, only for uv's matching the base value. If all Base properties are set to none, all "
      "UV's are "
      "set.");
  // A shared mesh may be another object's too; and the first entry copies the shared mesh, which
  // makes an engine object. Once the object's own copy is made and is the mesh the action edits,
  // the action stays at home.
  d.touches([](const SetUVFiltered& a) {
    if (a.affectSharedMesh.useVariable() || a.affectSharedMesh.value()) return Access::Scene;
    const SceneObject* go = a.resolve(a.targetObject);
    const MeshFilter* filter = go ? go->component<MeshFilter>() : nullptr;
    const Mesh* own = a._mesh.get();
    return own && filter && filter->sharedMesh.is(own) ? Access::Home : Access::Scene;
  });
  d.param("targetObject", &SetUVFiltered::targetObject)
      .required()
      .mustCarry<MeshFilter>()
      .tooltip("The object whose mesh is edited");
  d.param("affectSharedMesh", &SetUVFiltered::affectSharedMesh)
      .tooltip("Edit the mesh shared by every object that uses it; else the object's own copy");
  d.param("baseUV", &SetUVFiltered::baseUV).section("Base").tooltip("Base value, both coordinates");
  d.param("baseU", &SetUVFiltered::baseU).tooltip("Base u, overrides the first coordinate");
  d.param("baseV", &SetUVFiltered::baseV).tooltip("Base v, overrides the second coordinate");
  d.param("targetUV", &SetUVFiltered::targetUV).section("Target").tooltip("Target value, both coordinates");
  d.param("targetU", &SetUVFiltered::targetU).tooltip("Target u, overrides the first coordinate");
  d.param("targetV", &SetUVFiltered::targetV).tooltip("Target v, overrides the second coordinate");
  d.param("everyFrame", &SetUVFiltered::everyFrame).tooltip("Repeat every frame while the state is active.");
}

}  // namespace swkit
