#include "actions/deformer/path_surface.hpp"

#include "actions/deformer/register.hpp"

#include "platform/fsm/catalog.hpp"

// Defined by its qualified name, so it must match its declaration in actions/deformer/register.hpp.
void swkit::registerPathSurfaceActions(Catalog& c) {
  c.addComponent<PlicoShape>();
  c.addComponent<PlicoAttractorShape>();
  c.addComponent<PlicoConformMod>();
  c.addComponent<PlicoCurveDeform>();
  c.addComponent<PlicoDisplace>();
  c.addComponent<PlicoDisplaceLimits>();
  c.addComponent<PlicoPathDeform>();
  c.addComponent<PlicoWorldPathDeform>();
  c.addComponent<PlicoPointCache>();
  c.addComponent<PlicoUVAdjust>();
  c.addComponent<PlicoUVTiles>();
  c.addAction<PlicoActionAttractor>();
  c.addAction<PlicoActionConform>();
  c.addAction<PlicoActionCurveDeform>();
  c.addAction<PlicoActionDisplace>();
  c.addAction<PlicoActionDisplaceLimits>();
  c.addAction<PlicoActionPathDeform>();
  c.addAction<PlicoActionWorldPathDeform>();
  c.addAction<PlicoActionPointCache>();
  c.addAction<PlicoActionUVAdjust>();
  c.addAction<PlicoActionUVTiles>();
}
