/*
 * Hands the catalog the warp components and the warp binding first, then one action for each of
 * them. Every action type is an alias of DeformerAction over a parameter struct and the component
 * it changes, so a new warp needs a line in both groups.
 */
#include "actions/deformer/warps.hpp"

#include "actions/deformer/register.hpp"

#include "platform/fsm/catalog.hpp"

// Defined by its qualified name, so it must match its declaration in actions/deformer/register.hpp.
void swkit::registerWarpActions(Catalog& c) {
  c.addComponent<PlicoBendWarp>();
  c.addComponent<PlicoBubbleWarp>();
  c.addComponent<PlicoCylindrifyWarp>();
  c.addComponent<PlicoGlobeWarp>();
  c.addComponent<PlicoHumpWarp>();
  c.addComponent<PlicoMeltWarp>();
  c.addComponent<PlicoNoiseWarp>();
  c.addComponent<PlicoRippleWarp>();
  c.addComponent<PlicoSinusCurveWarp>();
  c.addComponent<PlicoSkewWarp>();
  c.addComponent<PlicoSqueezeWarp>();
  c.addComponent<PlicoStretchWarp>();
  c.addComponent<PlicoTaperWarp>();
  c.addComponent<PlicoTwistWarp>();
  c.addComponent<PlicoWaveWarp>();
  c.addComponent<PlicoWavingWarp>();
  c.addComponent<PlicoZStretchWarp>();
  c.addComponent<PlicoWarpBind>();
  c.addAction<PlicoActionBendWarp>();
  c.addAction<PlicoActionBubbleWarp>();
  c.addAction<PlicoActionCylindrifyWarp>();
  c.addAction<PlicoActionGlobeWarp>();
  c.addAction<PlicoActionHumpWarp>();
  c.addAction<PlicoActionMeltWarp>();
  c.addAction<PlicoActionNoiseWarp>();
  c.addAction<PlicoActionRippleWarp>();
  c.addAction<PlicoActionSinusCurveWarp>();
  c.addAction<PlicoActionSkewWarp>();
  c.addAction<PlicoActionSqueezeWarp>();
  c.addAction<PlicoActionStretchWarp>();
  c.addAction<PlicoActionTaperWarp>();
  c.addAction<PlicoActionTwistWarp>();
  c.addAction<PlicoActionWaveWarp>();
  c.addAction<PlicoActionWavingWarp>();
  // Shares StretchWarpTable with the stretch warp, yet is a distinct type because its parameter
  // struct and component differ.
  c.addAction<PlicoActionZStretchWarp>();
  // Unlike the warp actions, its target row goes through bindWarpTarget, which calls SetTarget
  // only when the object differs from SourceWarpObj.
  c.addAction<PlicoActionWarpBind>();
}
