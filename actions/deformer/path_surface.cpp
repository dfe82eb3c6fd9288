/*
 * Enters the path, surface, texture and playback deformers and the actions that drive them into
 * the catalog, components first.
 */
#include "actions/deformer/path_surface.hpp"

#include "platform/fsm/catalog.hpp"

namespace swkit {

void registerPathSurfaceActions(Catalog& c) {
  // PlicoShape has no action of its own here; the attractor and both path actions take it as a
  // reference parameter, which makes eleven components for ten actions.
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

}  // namespace swkit
