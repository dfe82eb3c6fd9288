#pragma once
// Rewrites texture coordinates of a mesh: every UV equal to a base value becomes a target value,
// or every UV when no base is given.

#include <vector>

#include "platform/engine/mesh.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

class SetUVFiltered final : public StateAction {
public:
  static constexpr const char* kTypeName = "SetUVFiltered";

  OwnerDefault targetObject;  ///< object whose mesh is edited (carries a MeshFilter)
  BoolVar affectSharedMesh;   ///< edit the shared mesh (true) or the object's own copy (false)
  Vector2Var baseUV;          ///< base value, both coordinates
  FloatVar baseU;             ///< base u, overrides the first coordinate
  FloatVar baseV;             ///< base v, overrides the second coordinate
  Vector2Var targetUV;        ///< target value, both coordinates
  FloatVar targetU;           ///< target u, overrides the first coordinate
  FloatVar targetV;           ///< target v, overrides the second coordinate
  bool everyFrame = false;    ///< repeat every frame while the state is active

  void reset() override;
  void enter() override;
  void update() override;
  /// Replaces the matching UVs of the mesh chosen on entry.
  void DoSetUV();

  static void describe(Describe<SetUVFiltered>& d);

private:
  Ref<Mesh> _mesh;            // the mesh chosen on entry
  std::vector<Vector2> _uvs;  // the last copy of its UV array
};

}  // namespace swkit
