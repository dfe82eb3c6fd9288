#pragma once
// The deformer control actions: one template serves every member. A member is a parameter struct
// (its class name, texts and kind parameters) plus a table of rows; each row pairs a parameter
// with its constructor state, its reset state and the deformer field it is copied into.
//
//   struct TwistParams {
//     static constexpr const char* kTypeName = "PlicoActionTwist"; ...
//     FloatVar angle;
//     static auto rows() {
//       return std::tuple{row<&TwistParams::angle, &PlicoTwist::angle>("angle", cleared, none, "angle")};
//     }
//   };
//   using PlicoActionTwist = DeformerAction<TwistParams, PlicoTwist>;
//
// Entry: resolve the target; no live object: return silently. Look the deformer up into `mod`;
// none: log the member's error and return. Apply, then finish unless everyFrame.
// Apply: guard (`mod` live), gate (ComponentCache update with the target resolved again), then
// the common writes and one assignment per row, always into `mod`.

#include <tuple>
#include <type_traits>

#include "platform/engine/reflect.hpp"
#include "platform/fsm/component_cache.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

/// How a parameter starts: no slot, a none slot, a constant, or left as it is.
enum class Init : uint8_t { Cleared, None, Constant, Untouched };

template <class X = int>
struct Spec {
  Init kind;
  X value{};
};
inline constexpr Spec<> cleared{Init::Cleared};
inline constexpr Spec<> none{Init::None};
inline constexpr Spec<> untouched{Init::Untouched};
template <class X>
constexpr Spec<X> constant(X v) { return {Init::Constant, v}; }

/// One table row: parameter P of the member, deformer field F (nullptr: stored, not applied).
template <auto P, auto F, class C, class R>
struct Row {
  const char* name;
  Spec<C> ctor;
  Spec<R> reset;
  const char* tooltip;
};
template <auto P, auto F, class C, class R>
constexpr Row<P, F, C, R> row(const char* name, Spec<C> ctor, Spec<R> reset, const char* tooltip) {
  return {name, ctor, reset, tooltip};
}

/// Which common fields a member has, after its kind parameters.
enum class Family : uint8_t {
  Modifier,             ///< modenabled, offset, gizmoPos, gizmoRot, gizmoScale, everyFrame
  Warp,                 ///< modenabled, warpwidth, warpheight, warplength, warpdecay, everyFrame
  ModifierNoPlacement,  ///< modenabled, everyFrame (no offset or gizmo fields)
  EveryFrameFirst,      ///< everyFrame, modenabled (no offset or gizmo fields)
};

/// Name of a member's apply step.
enum class ApplyStep : uint8_t { DoUpdate, DoBend, DoTwist, DoBendWarp, DoTwistWarp };

namespace deformdetail {
template <class T> struct IsSlot : std::false_type {};
template <class T> struct IsSlot<Slot<T>> : std::true_type {};

/// Sets a parameter to a Spec.
template <class M, class X>
void apply(M& p, const Spec<X>& s) {
  if constexpr (IsSlot<M>::value) {
    using V = typename M::ValueType;
    switch (s.kind) {
      case Init::Cleared: p.makeCleared(); break;
      case Init::None: p.makeNone(); break;
      case Init::Constant:
        if constexpr (std::is_constructible_v<V, X>) p.makeConstant(V(s.value));
        break;
      case Init::Untouched: break;
    }
  } else {
    switch (s.kind) {
      case Init::Cleared:
      case Init::None: p = M{}; break;
      case Init::Constant:
        if constexpr (std::is_constructible_v<M, X>) p = M(s.value);
        break;
      case Init::Untouched: break;
    }
  }
}

/// The current value of a parameter: a slot's value, or the plain field itself.
template <class M>
decltype(auto) read(const M& p) {
  if constexpr (IsSlot<M>::value)
    return p.value();
  else
    return (p);
}

template <class T> struct MemberOf;
template <class C, class M> struct MemberOf<M C::*> {
  using Class = C;
  using Type = M;
};
}  // namespace deformdetail

template <class Params, class D>
class DeformerAction final : public ComponentCache<D>, public Params {
 public:
  using Deformer = D;
  static constexpr Family kFamily = Params::kFamily;
  static constexpr bool kPlacement = kFamily == Family::Modifier;
  static constexpr bool kWarp = kFamily == Family::Warp;

  OwnerDefault gameObject;     ///< object that carries the deformer
  bool modenabled = false;     ///< deformer enabled
  Vector3Var offset;           ///< modifier offset
  Vector3Var gizmoPos;         ///< gizmo position
  Vector3Var gizmoRot;         ///< gizmo rotation
  Vector3Var gizmoScale;       ///< gizmo scale
  FloatVar warpwidth;          ///< warp width
  FloatVar warpheight;         ///< warp height
  FloatVar warplength;         ///< warp length
  FloatVar warpdecay;          ///< warp decay
  bool everyFrame = false;     ///< repeat every frame while the state is active
  Ref<D> mod;                  ///< deformer found on the last entry with a live target

  DeformerAction() {
    std::apply([this](const auto&... r) { (initRow(r, true), ...); }, Params::rows());
  }

  void reset() override {
    gameObject.clear();
    modenabled = true;
    if constexpr (kPlacement) {
      offset.makeCleared();
      gizmoPos.makeCleared();
      gizmoRot.makeCleared();
      gizmoScale.makeConstant(Vector3(1, 1, 1));
    }
    if constexpr (kWarp) {
      warpwidth.makeNone();
      warpheight.makeNone();
      warplength.makeNone();
      warpdecay.makeNone();
    }
    std::apply([this](const auto&... r) { (initRow(r, false), ...); }, Params::rows());
  }

  void init() override { this->setHandleFixedStep(true); }

  void enter() override {
    SceneObject* go = this->resolve(gameObject);
    if (!go) return;
    mod = Ref<D>(go->template getComponent<D>());
    if (!mod) {
      this->logError(Params::kError);
      return;
    }
    applyStep();
    if (!everyFrame) this->finish();
  }

  void update() override { applyStep(); }

  /// The apply step, under the member's own name.
  void DoUpdate() requires(Params::kStep == ApplyStep::DoUpdate) { applyStep(); }
  void DoBend() requires(Params::kStep == ApplyStep::DoBend) { applyStep(); }
  void DoTwist() requires(Params::kStep == ApplyStep::DoTwist) { applyStep(); }
  void DoBendWarp() requires(Params::kStep == ApplyStep::DoBendWarp) { applyStep(); }
  void DoTwistWarp() requires(Params::kStep == ApplyStep::DoTwistWarp) { applyStep(); }

  static void describe(Describe<DeformerAction>& d) {
    d.category(kWarp ? "Plicoware Warps" : "Plicoware Modifiers").description(Params::kDescription);
    d.param("gameObject", &DeformerAction::gameObject)
        .required()
        .mustCarry(D::kTypeName)
        .tooltip(std::string("The object that carries the ") + D::kTypeName);
    std::apply([&d](const auto&... r) { (describeRow(d, r), ...); }, Params::rows());
    const char* ef = "Repeat every frame while the state is active.";
    if constexpr (kFamily == Family::EveryFrameFirst) {
      d.param("everyFrame", &DeformerAction::everyFrame).tooltip(ef);
      d.param("modenabled", &DeformerAction::modenabled).tooltip("Enabled.");
    } else {
      d.param("modenabled", &DeformerAction::modenabled).tooltip("Enabled.");
      if constexpr (kPlacement) {
        d.param("offset", &DeformerAction::offset).tooltip("The offset");
        d.param("gizmoPos", &DeformerAction::gizmoPos).tooltip("The gizmo Position");
        d.param("gizmoRot", &DeformerAction::gizmoRot).tooltip("The gizmo Rotation");
        d.param("gizmoScale", &DeformerAction::gizmoScale).tooltip("The gizmo Scale");
      }
      if constexpr (kWarp) {
        d.param("warpwidth", &DeformerAction::warpwidth).tooltip("Warp Width");
        d.param("warpheight", &DeformerAction::warpheight).tooltip("Warp Height");
        d.param("warplength", &DeformerAction::warplength).tooltip("Warp Length");
        d.param("warpdecay", &DeformerAction::warpdecay).tooltip("Warp Decay");
      }
      d.param("everyFrame", &DeformerAction::everyFrame).tooltip(ef);
    }
    d.param("mod", &DeformerAction::mod).hidden();
  }

 private:
  void applyStep() {
    D* m = mod.get();
    if (!m) return;                                           // guard
    if (!this->UpdateCache(this->resolve(gameObject))) return;  // gate
    if constexpr (kWarp) {
      m->Enabled = modenabled;
      m->Width = warpwidth.value();
      m->Height = warpheight.value();
      m->Length = warplength.value();
      m->Decay = warpdecay.value();
    } else {
      m->ModEnabled = modenabled;
      if constexpr (kPlacement) {
        m->Offset = offset.value();
        m->gizmoPos = gizmoPos.value();
        m->gizmoRot = gizmoRot.value();
        m->gizmoScale = gizmoScale.value();
      }
    }
    writeRows(*m, std::make_index_sequence<std::tuple_size_v<decltype(Params::rows())>>{});
    if constexpr (requires(Params& p, D& dm) { p.afterWrites(dm); }) static_cast<Params&>(*this).afterWrites(*m);
  }

  template <size_t... I>
  void writeRows(D& m, std::index_sequence<I...>) {
    (writeRow<std::tuple_element_t<I, decltype(Params::rows())>>(m), ...);
  }

  template <class R> struct RowArgs;
  template <auto P, auto F, class C, class S> struct RowArgs<Row<P, F, C, S>> {
    static constexpr auto param = P;
    static constexpr auto field = F;
  };

  template <class R>
  void writeRow(D& m) {
    constexpr auto P = RowArgs<R>::param;
    constexpr auto F = RowArgs<R>::field;
    if constexpr (!std::is_same_v<std::remove_cv_t<decltype(F)>, std::nullptr_t>) {
      m.*F = deformdetail::read(static_cast<Params&>(*this).*P);
    }
  }

  template <auto P, auto F, class C, class S>
  void initRow(const Row<P, F, C, S>& r, bool ctor) {
    auto& p = static_cast<Params&>(*this).*P;
    if (ctor)
      deformdetail::apply(p, r.ctor);
    else
      deformdetail::apply(p, r.reset);
  }

  template <auto P, auto F, class C, class S>
  static void describeRow(Describe<DeformerAction>& d, const Row<P, F, C, S>& r) {
    d.param(r.name, P).tooltip(r.tooltip);
  }
};

}  // namespace swkit
