/*
 * Declares the bend's settings for reflection, with the common modifier fields ahead of its own.
 */
#include "platform/deformer/plico_bend.hpp"

namespace swkit {

void PlicoBend::describe(Describe<PlicoBend>& d) {
  d.category("Deformers").description("Bends the mesh about an axis.");
  describeModifier(d);
  d.field("angle", &PlicoBend::angle).tooltip("Bend angle");
  d.field("dir", &PlicoBend::dir).tooltip("Bend direction");
  d.field("axis", &PlicoBend::axis).tooltip("Axis to bend about");
  // The limits below are declared whether or not this is on, since a declaration belongs to the
  // type.
  d.field("doRegion", &PlicoBend::doRegion).tooltip("Limit the bend to a region");
  d.field("from", &PlicoBend::from).tooltip("Lower limit of the region");
  d.field("to", &PlicoBend::to).tooltip("Upper limit of the region");
}

}  // namespace swkit
