#pragma once
// The bend modifier.

#include "platform/deformer/plico_enums.hpp"
#include "platform/deformer/plico_modifier.hpp"

namespace swkit {

class PlicoBend final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoBend";
  std::string_view typeName() const override { return kTypeName; }

  float angle = 0;  ///< bend over the extent h along the axis (or over the region), degrees (0: none)
  float dir = 0;    ///< direction the bend curls towards, degrees about the axis from the first other axis
  PlicoAxis axis = PlicoAxis::X;  ///< axis the mesh runs along and is bent along
  bool doRegion = false;  ///< bend only the region from `from` to `to`; beyond it the mesh follows rigidly
  float from = 0;         ///< start of the region along the axis, metres in the gizmo frame
  float to = 0;           ///< end of the region along the axis, metres

  void deform(DeformPass& pass) override;
  static void describe(Describe<PlicoBend>& d);
};

}  // namespace swkit
