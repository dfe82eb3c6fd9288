#pragma once
// The deformer control actions: one template serves every member. A member is a parameter struct
// (its class name, texts, family and kind parameters) plus a table of rows; each row pairs a
// parameter with its constructor state, its reset state and the deformer field it is copied into.
//
//   struct TwistParams {
//     static constexpr MemberInfo kInfo{"PlicoActionTwist", "Change Twist Modifier Values.",
//                                       "Missing PlicoTwist!", ApplyStep::DoTwist};
//     FloatVar angle;
//     static auto rows() {
//       return std::tuple{row<&TwistParams::angle, &PlicoTwist::angle>("angle", cleared, none, "Angle")};
//     }
//   };
//   using PlicoActionTwist = DeformerAction<TwistParams, PlicoTwist>;
//
// A row's field is a data member of the deformer (the parameter's current value is assigned), a
// writer function `void(D&, const Value&)` (for writes that are more than an assignment), or
// nullptr (the parameter is stored and reset but not applied).
//
// Entry: resolve the target; no live object: return silently. Look the deformer up into `mod`;
// none: log the member's error and return. Apply, then finish unless everyFrame.
// Apply: guard (`mod` live), gate (ComponentCache update with the target resolved again, skipped
// when the target is the cached object and the cached deformer is `mod`), then
// the family's common writes and one write per row in table order, always into `mod`.
// Steady case: once guard and gate passed with the cache holding `mod` and a target that cannot
// change (the owner, or an object slot bound to no variable), they give the same answer until
// the next entry or until `mod` dies, so the cache confirms `mod` and later steps check only that
// it is still live before writing.

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/deformer/plico_modifier.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/fsm/component_cache.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

// ---- starting states -----------------------------------------------------------------------------

/// How a parameter starts: no slot, a none slot, a constant, a new empty holder, or left as it is.
enum class Init : uint8_t { Cleared, None, Constant, Fresh, Untouched };

struct NoValue {};
template <Init K, class X = NoValue>
struct Start {
  X value{};
};
inline constexpr Start<Init::Cleared> cleared{};
inline constexpr Start<Init::None> none{};
/// A new holder with an empty object (the curve holder).
inline constexpr Start<Init::Fresh> fresh{};
/// The reset hook leaves the parameter as the constructor set it.
inline constexpr Start<Init::Untouched> untouched{};
template <class X>
constexpr Start<Init::Constant, X> constant(X v) {
  return {v};
}
/// A constant slot holding no object.
inline constexpr Start<Init::Constant, std::nullptr_t> noObject{nullptr};

/// One table row: parameter P of the member, deformer field (or writer) F.
template <auto P, auto F, class C, class R>
struct Row {
  const char* name;
  C ctor;
  R reset;
  const char* tooltip;
};
template <auto P, auto F, class C, class R>
constexpr Row<P, F, C, R> row(const char* name, C ctor, R reset, const char* tooltip) {
  return {name, ctor, reset, tooltip};
}

// ---- families -----------------------------------------------------------------------------------

/// Which common fields a member has, after its kind parameters.
enum class Family : uint8_t {
  Modifier,             ///< modenabled, offset, gizmoPos, gizmoRot, gizmoScale, everyFrame
  Warp,                 ///< modenabled, warpwidth, warpheight, warplength, warpdecay, everyFrame
  ModifierNoPlacement,  ///< modenabled, everyFrame (no offset or gizmo fields)
  EveryFrameFirst,      ///< everyFrame, modenabled (no offset or gizmo fields)
};

/// Name of a member's apply step.
enum class ApplyStep : uint8_t { DoUpdate, DoBend, DoTwist, DoBendWarp, DoTwistWarp };

/// The texts and shape of a member: class name, description, error on a target without the
/// deformer, apply-step name and family.
struct MemberInfo {
  const char* typeName;
  const char* description;
  const char* error;
  ApplyStep step = ApplyStep::DoUpdate;
  Family family = Family::Modifier;
};

/// The two flags every family has: the deformer's enabled flag and the lifecycle flag.
struct CommonFlags {
  bool modenabled = false;  ///< deformer (or warp) enabled
  bool everyFrame = false;  ///< repeat every frame while the state is active

  /// `modenabled` writes the enabled flag `Field` of the family's deformer base.
  template <auto Field>
  static auto enabledRow() {
    return row<&CommonFlags::modenabled, Field>("modenabled", cleared, constant(true), "Enabled.");
  }
  /// `everyFrame` drives the lifecycle only: written into no deformer, untouched by the reset hook.
  static auto everyFrameRow() {
    return row<&CommonFlags::everyFrame, nullptr>("everyFrame", cleared, untouched,
                                                  "Repeat every frame while the state is active.");
  }
};

/// The common fields of a family and their rows, in declaration order (after the kind
/// parameters); the apply step writes them before the kind rows. Members without placement fields:
template <Family F>
struct CommonFields : CommonFlags {
  static auto rows() {
    if constexpr (F == Family::EveryFrameFirst)
      return std::tuple{everyFrameRow(), enabledRow<&PlicoModifier::ModEnabled>()};
    else
      return std::tuple{enabledRow<&PlicoModifier::ModEnabled>(), everyFrameRow()};
  }
};
template <>
struct CommonFields<Family::Modifier> : CommonFlags {
  Vector3Var offset;      ///< modifier offset, in the object's local space (metres)
  Vector3Var gizmoPos;    ///< gizmo position, in the object's local space (metres)
  Vector3Var gizmoRot;    ///< gizmo rotation, Euler angles in degrees
  Vector3Var gizmoScale;  ///< gizmo scale per axis (1 = unscaled)

  static auto rows() {
    using P = CommonFields;
    using D = PlicoModifier;
    return std::tuple{
        enabledRow<&D::ModEnabled>(),
        row<&P::offset, &D::Offset>("offset", cleared, cleared, "The offset"),
        row<&P::gizmoPos, &D::gizmoPos>("gizmoPos", cleared, cleared, "The gizmo Position"),
        row<&P::gizmoRot, &D::gizmoRot>("gizmoRot", cleared, cleared, "The gizmo Rotation"),
        row<&P::gizmoScale, &D::gizmoScale>("gizmoScale", cleared, constant(Vector3(1, 1, 1)),
                                            "The gizmo Scale"),
        everyFrameRow(),
    };
  }
};
template <>
struct CommonFields<Family::Warp> : CommonFlags {
  FloatVar warpwidth;   ///< extent of the warp's field along x (metres)
  FloatVar warpheight;  ///< extent along y (metres)
  FloatVar warplength;  ///< extent along z (metres)
  FloatVar warpdecay;   ///< fall-off of the effect with distance from the warp (per metre)

  static auto rows() {
    using P = CommonFields;
    using D = PlicoWarp;
    return std::tuple{
        enabledRow<&D::Enabled>(),
        row<&P::warpwidth, &D::Width>("warpwidth", cleared, none, "Warp Width"),
        row<&P::warpheight, &D::Height>("warpheight", cleared, none, "Warp Height"),
        row<&P::warplength, &D::Length>("warplength", cleared, none, "Warp Length"),
        row<&P::warpdecay, &D::Decay>("warpdecay", cleared, none, "Warp Decay"),
        everyFrameRow(),
    };
  }
};

namespace detail {
template <class T>
struct IsSlot : std::false_type {};
template <class T>
struct IsSlot<Slot<T>> : std::true_type {};

/// Gives a parameter a starting state.
template <class M, Init K, class X>
void apply(M& p, const Start<K, X>& s) {
  if constexpr (K == Init::Untouched) {
    return;
  } else if constexpr (IsSlot<M>::value) {
    using V = typename M::ValueType;
    static_assert(K != Init::Fresh, "a slot has no fresh state");
    if constexpr (K == Init::Cleared) p.makeCleared();
    if constexpr (K == Init::None) p.makeNone();
    if constexpr (K == Init::Constant) {
      static_assert(std::is_constructible_v<V, X>, "the constant does not fit the slot");
      p.makeConstant(V(s.value));
    }
  } else {
    static_assert(K != Init::None, "a plain parameter has no none state");
    if constexpr (K == Init::Cleared) p = M{};
    if constexpr (K == Init::Fresh) p = M::fresh();
    if constexpr (K == Init::Constant) {
      static_assert(std::is_constructible_v<M, X>, "the constant does not fit the parameter");
      p = M(s.value);
    }
  }
}

/// The current value of a parameter: a slot's or holder's value, or the plain field itself.
template <class M>
decltype(auto) read(const M& p) {
  if constexpr (requires { p.value(); })
    return p.value();
  else
    return (p);
}

template <class T>
struct MemberOf;
template <class C, class M>
struct MemberOf<M C::*> {
  using Class = C;
  using Type = M;
};

template <class R>
struct RowArgs;
template <auto P, auto F, class C, class S>
struct RowArgs<Row<P, F, C, S>> {
  static constexpr auto param = P;
  static constexpr auto field = F;
};
}  // namespace detail

// ---- the member template --------------------------------------------------------------------------

/// The target and the deformer found on it.
template <class D>
struct DeformerTarget {
  OwnerDefault targetObject;  ///< object that carries the deformer
  Ref<D> mod;                 ///< deformer found on the last entry with a live target
};

template <class Params, class D>
class DeformerAction final : public ComponentCache<D>,
                             public DeformerTarget<D>,
                             public CommonFields<Params::kInfo.family>,
                             public Params {
public:
  using Deformer = D;
  static constexpr const char* kTypeName = Params::kInfo.typeName;
  static constexpr Family kFamily = Params::kInfo.family;
  static constexpr bool kPlacement = kFamily == Family::Modifier;
  static constexpr bool kWarp = kFamily == Family::Warp;
  static_assert(kWarp ? std::is_base_of_v<PlicoWarp, D> : std::is_base_of_v<PlicoModifier, D>,
                "warp members drive warps, the others modifiers");

  using DeformerTarget<D>::targetObject;
  using DeformerTarget<D>::mod;

  DeformerAction() {
    initRows(CommonRows::rows(), true);
    initRows(Params::rows(), true);
  }

  void reset() override {
    targetObject.clear();
    initRows(CommonRows::rows(), false);
    initRows(Params::rows(), false);
  }

  void init() override { this->setHandleFixedStep(true); }

  void enter() override {
    SceneObject* go = this->resolve(targetObject);
    if (!go) return;
    this->unconfirm();  // `mod` is looked up again
    mod = Ref<D>(go->template component<D>());
    if (!mod) {
      this->logError(Params::kInfo.error);
      return;
    }
    applyStep();
    if (!this->everyFrame) this->finish();
  }

  void update() override { applyStep(); }

  /// The apply step, under the member's own name.
  void DoUpdate() requires(Params::kInfo.step == ApplyStep::DoUpdate) { applyStep(); }
  void DoBend() requires(Params::kInfo.step == ApplyStep::DoBend) { applyStep(); }
  void DoTwist() requires(Params::kInfo.step == ApplyStep::DoTwist) { applyStep(); }
  void DoBendWarp() requires(Params::kInfo.step == ApplyStep::DoBendWarp) { applyStep(); }
  void DoTwistWarp() requires(Params::kInfo.step == ApplyStep::DoTwistWarp) { applyStep(); }

  static void describe(Describe<DeformerAction>& d) {
    d.category(kWarp ? "Plicoware Warps" : "Plicoware Modifiers").description(Params::kInfo.description);
    d.param("targetObject", &DeformerTarget<D>::targetObject)
        .required()
        .mustCarry(D::kTypeName)
        .tooltip(std::string("The object that carries the ") + D::kTypeName);
    describeRows(d, Params::rows());
    describeRows(d, CommonRows::rows());
    d.param("mod", &DeformerTarget<D>::mod).hidden();
  }

  /// The writes of the apply step alone (no guard, no gate): the family's common fields, then
  /// one write per row in table order.
  void writeFields(D& m) const {
    writeRows<CommonRowTuple>(m, std::make_index_sequence<std::tuple_size_v<CommonRowTuple>>{});
    writeRows<RowTuple>(m, std::make_index_sequence<std::tuple_size_v<RowTuple>>{});
  }

private:
  using CommonRows = CommonFields<kFamily>;
  using CommonRowTuple = decltype(CommonRows::rows());
  using RowTuple = decltype(Params::rows());

  [[gnu::always_inline]] void applyStep() {
    // The steady case: the confirmed deformer is `mod` and still live.
    if (D* m = this->confirmed()) [[likely]] {
      writeFields(*m);
      return;
    }
    checkedStep();
  }

  /// Guard, gate and writes, confirming `mod` when the answer cannot change before the next entry.
  [[gnu::noinline]] void checkedStep() {
    D* m = mod.get();
    if (!m) return;  // guard
    // Gate. In the every-frame case the target is the object the cache holds and the cached
    // deformer is `mod`, which was just found live: then its object is live as well (a component
    // never outlives its object) and the cache is up to date, with nothing looked up again.
    bool cachesMod = this->cachedComponent().sameTarget(mod) && targetIsCached();
    if (!cachesMod) {
      if (!this->UpdateCache(this->resolve(targetObject))) return;
      cachesMod = this->cachedComponent().sameTarget(mod) && targetIsCached();
    }
    if (cachesMod && targetIsFixed()) this->confirm();
    writeFields(*m);
  }

  /// Whether the target can name another object before the next entry: only through a variable.
  bool targetIsFixed() const {
    return targetObject.mode == OwnerDefault::Mode::UseOwner ||
           (targetObject.mode == OwnerDefault::Mode::SpecifyObject &&
            targetObject.slot.state() != SlotState::Bound);
  }

  /// Whether the target parameter names the cached object (no table look-up).
  [[gnu::always_inline]] bool targetIsCached() const {
    switch (targetObject.mode) {
      case OwnerDefault::Mode::UseOwner:
        return this->cachedObject().is(this->owner());
      case OwnerDefault::Mode::SpecifyObject:
        return targetObject.slot.value().sameTarget(this->cachedObject());
      case OwnerDefault::Mode::Cleared:
        return false;
    }
    return false;
  }

  template <class Tuple, size_t... I>
  void writeRows(D& m, std::index_sequence<I...>) const {
    (writeRow<std::tuple_element_t<I, Tuple>>(m), ...);
  }

  template <class R>
  void writeRow(D& m) const {
    constexpr auto P = detail::RowArgs<R>::param;
    constexpr auto F = detail::RowArgs<R>::field;
    using FieldPtr = std::remove_cv_t<decltype(F)>;
    const auto& param = this->*P;
    if constexpr (std::is_same_v<FieldPtr, std::nullptr_t>) {
      // stored and reset, not applied
    } else if constexpr (std::is_member_object_pointer_v<FieldPtr>) {
      using Field = detail::MemberOf<FieldPtr>;
      static_assert(std::is_base_of_v<typename Field::Class, D>, "a field of another deformer");
      static_assert(std::is_same_v<typename Field::Type, std::remove_cvref_t<decltype(detail::read(param))>>,
                    "the parameter's value and the deformer field differ in type");
      m.*F = detail::read(param);
    } else {
      F(m, detail::read(param));
    }
  }

  /// Gives every parameter of a row table its constructor or its reset state.
  template <class Tuple>
  void initRows(const Tuple& rows, bool ctor) {
    std::apply([&](const auto&... r) { (initRow(r, ctor), ...); }, rows);
  }

  template <auto P, auto F, class C, class S>
  void initRow(const Row<P, F, C, S>& r, bool ctor) {
    auto& p = this->*P;
    if (ctor)
      detail::apply(p, r.ctor);
    else
      detail::apply(p, r.reset);
  }

  template <class Tuple>
  static void describeRows(Describe<DeformerAction>& d, const Tuple& rows) {
    std::apply(
        [&d](const auto&... r) {
          (d.param(r.name, detail::RowArgs<std::remove_cvref_t<decltype(r)>>::param).tooltip(r.tooltip), ...);
        },
        rows);
  }
};

}  // namespace swkit
