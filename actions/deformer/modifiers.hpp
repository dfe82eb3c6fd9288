#pragma once
// Shape modifier members of the deformer control actions.
//
// Contents
//   Bend

#include "actions/deformer/deformer_action.hpp"
#include "platform/deformer/plico_bend.hpp"

namespace swkit {

class Catalog;
void registerModifierActions(Catalog& c);

// ---- Bend -------------------------------------------------------------------------------------

struct BendParams {
  static constexpr const char* kTypeName = "PlicoActionBend";
  static constexpr const char* kDescription = "Change Bend Modifier Values.";
  static constexpr const char* kError = "Missing PlicoBend!";
  static constexpr ApplyStep kStep = ApplyStep::DoBend;
  static constexpr Family kFamily = Family::Modifier;

  FloatVar angle;                 ///< bend angle
  FloatVar direction;             ///< bend direction
  PlicoAxis axis = PlicoAxis::X;  ///< axis to bend about
  BoolVar doRegion;               ///< limit the bend to a region
  FloatVar from;                  ///< lower limit of the region
  FloatVar to;                    ///< upper limit of the region

  static auto rows() {
    using P = BendParams;
    using D = PlicoBend;
    return std::tuple{
        row<&P::angle, &D::angle>("angle", cleared, none, "Bend angle"),
        row<&P::direction, &D::dir>("direction", cleared, none, "Bend direction"),
        row<&P::axis, &D::axis>("axis", constant(PlicoAxis::X), constant(PlicoAxis::X), "Axis to bend about"),
        row<&P::doRegion, &D::doRegion>("doRegion", constant(false), none, "Limit the bend to a region"),
        row<&P::from, &D::from>("from", constant(0.0f), none, "Lower limit of the region"),
        row<&P::to, &D::to>("to", constant(0.0f), none, "Upper limit of the region"),
    };
  }
};
using PlicoActionBend = DeformerAction<BendParams, PlicoBend>;

}  // namespace swkit
