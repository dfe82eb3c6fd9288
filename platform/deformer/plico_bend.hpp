#pragma once
// The bend modifier.

#include "platform/deformer/plico_enums.hpp"
#include "platform/deformer/plico_modifier.hpp"

namespace swkit {

class PlicoBend final : public PlicoModifier {
public:
  static constexpr const char* kTypeName = "PlicoBend";
  std::string_view typeName() const override { return kTypeName; }

  float angle = 0;                ///< bend angle in degrees
  float dir = 0;                  ///< bend direction in degrees
  PlicoAxis axis = PlicoAxis::X;  ///< axis to bend about
  bool doRegion = false;          ///< limit the bend to a region
  float from = 0;                 ///< lower limit of the region
  float to = 0;                   ///< upper limit of the region

  static void describe(Describe<PlicoBend>& d);
};

}  // namespace swkit
