#pragma once
// Morph channel actions: set the percentages of several channels of the PlicoMorph on a target,
// once on entry or every frame. The channels are rows of two parallel arrays (position or name,
// and percent) that the editor shows as one list "Channels".
//
// Unlike the deformer members these set no fixed-step flag, use no ComponentCache (the apply step
// has a guard but no gate, so it keeps writing into the morph found at entry), and write a
// channel only when its value differs (exact comparison).
//
// Contents
//   PlicowareSetMorphPercentByIndex
//   PlicowareSetMorphPercentByName

#include <vector>

#include "platform/deformer/plico_morph.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

/// The entry algorithm and texts both morph actions share.
class MorphPercentAction : public StateAction {
public:
  OwnerDefault targetObject;      ///< object whose morph is driven
  std::vector<FloatVar> percent;  ///< percentage for the channel of the same row
  bool everyFrame = false;        ///< apply on every frame while the state is active
  Ref<PlicoMorph> plicoMorph;     ///< the morph found at the last entry with a live target

protected:
  /// Resolves the target, looks the morph up (error when missing), applies, finishes unless
  /// everyFrame. Without a live target it returns silently and keeps `plicoMorph`.
  template <class A>
  void enterWith(A& self) {
    SceneObject* go = resolve(targetObject);
    if (!go) return;
    plicoMorph = Ref<PlicoMorph>(go->component<PlicoMorph>());
    if (!plicoMorph) {
      logError("Missing PlicoMorph!");
      return;
    }
    self.DoSetPercent();
    if (!everyFrame) finish();
  }
  void resetCommon();
  template <class A>
  static void describeTarget(Describe<A>& d) {
    d.category("Plicoware");
    d.param("targetObject", &A::targetObject)
        .required()
        .mustCarry(PlicoMorph::kTypeName)
        .tooltip("The object to check for a PlicoMorph.");
  }
  template <class A>
  static void describeTail(Describe<A>& d) {
    d.param("percent", &A::percent).title("Percent").tooltip("Percentage for the channel of the same row");
    d.param("everyFrame", &A::everyFrame).tooltip("Repeat every frame");
    d.param("plicoMorph", &A::plicoMorph).hidden();
  }
};

/// Sets channel percentages by position in the bank (from 0); positions outside the bank are ignored.
class PlicowareSetMorphPercentByIndex final : public MorphPercentAction {
public:
  static constexpr const char* kTypeName = "PlicowareSetMorphPercentByIndex";
  std::vector<IntVar> index;  ///< channel positions in the bank, counted from 0

  void reset() override;
  void enter() override { enterWith(*this); }
  void update() override { DoSetPercent(); }
  void DoSetPercent();
  static void describe(Describe<PlicowareSetMorphPercentByIndex>& d);
};

/// Sets channel percentages by channel name (the first channel in bank order with that name);
/// names that no channel bears are skipped.
class PlicowareSetMorphPercentByName final : public MorphPercentAction {
public:
  static constexpr const char* kTypeName = "PlicowareSetMorphPercentByName";
  std::vector<StringVar> name;  ///< channel names

  void reset() override;
  void enter() override { enterWith(*this); }
  void update() override { DoSetPercent(); }
  void DoSetPercent();
  static void describe(Describe<PlicowareSetMorphPercentByName>& d);
};

}  // namespace swkit
