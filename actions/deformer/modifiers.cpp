#include "actions/deformer/modifiers.hpp"

#include "actions/deformer/register.hpp"

#include "platform/fsm/catalog.hpp"

// Defined by its qualified name, so it must match its declaration in actions/deformer/register.hpp.
void swkit::registerModifierActions(Catalog& c) {
  c.addComponent<PlicoBend>();
  c.addComponent<PlicoTwist>();
  c.addComponent<PlicoTaper>();
  c.addComponent<PlicoSkew>();
  c.addComponent<PlicoStretch>();
  c.addComponent<PlicoSqueeze>();
  c.addComponent<PlicoRadialSkew>();
  c.addComponent<PlicoCylindrify>();
  c.addComponent<PlicoSpherify>();
  c.addComponent<PlicoBubble>();
  c.addComponent<PlicoBulge>();
  c.addComponent<PlicoGlobe>();
  c.addComponent<PlicoHump>();
  c.addComponent<PlicoMelt>();
  c.addComponent<PlicoCrumple>();
  c.addComponent<PlicoPush>();
  c.addComponent<PlicoNoise>();
  c.addComponent<PlicoVertNoise>();
  c.addComponent<PlicoSinusCurve>();
  c.addComponent<PlicoRipple>();
  c.addComponent<PlicoWave>();
  c.addComponent<PlicoWaving>();
  c.addComponent<PlicoTreeBend>();
  c.addComponent<PlicoPageFlip>();
  c.addAction<PlicoActionBend>();
  c.addAction<PlicoActionTwist>();
  c.addAction<PlicoActionTaper>();
  c.addAction<PlicoActionSkew>();
  c.addAction<PlicoActionStretch>();
  c.addAction<PlicoActionSqueeze>();
  c.addAction<PlicoActionRadialSkew>();
  c.addAction<PlicoActionCylindrify>();
  c.addAction<PlicoActionSpherify>();
  c.addAction<PlicoActionBubble>();
  c.addAction<PlicoActionBulge>();
  c.addAction<PlicoActionGlobe>();
  c.addAction<PlicoActionHump>();
  c.addAction<PlicoActionMelt>();
  c.addAction<PlicoActionCrumple>();
  c.addAction<PlicoActionPush>();
  c.addAction<PlicoActionNoise>();
  c.addAction<PlicoActionVertNoise>();
  c.addAction<PlicoActionSinusCurve>();
  c.addAction<PlicoActionRipple>();
  c.addAction<PlicoActionWave>();
  c.addAction<PlicoActionWaving>();
  c.addAction<PlicoActionTreeBend>();
  c.addAction<PlicoActionPageFlip>();
}
