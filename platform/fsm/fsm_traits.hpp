#pragma once
// How slots, targets, events and any-kind parameters are read from scene files:
//   constant:   45, [1, 2, 3], "text"
//   variable:   { "var": "angle" }
//   none:       { "var": null }
//   target:     "owner", "Path/To/Object", { "var": "target" }, null (cleared)

#include "platform/engine/reflect.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/slots.hpp"

namespace swkit {

namespace detail {
/// Checks at load that a named variable exists and can feed kind `k`; fails the load otherwise.
void checkVariable(LoadContext& c, const std::string& name, VarKind k);
/// Binds a slot at preparation, reporting a missing or unusable variable in the machine log.
template <class T>
void bindSlot(Slot<T>& s, BindContext& b) {
  if (s.state() != SlotState::Bound) return;
  Variable* v = b.find(s.variableName());
  if (!v) {
    b.error("Unknown variable: " + s.variableName());
    return;
  }
  if (!s.bindTo(v)) b.error("Variable " + s.variableName() + " cannot be read as " + slotKindName<T>());
}
VarValue loadAnyValue(VarKind k, const Json& j, LoadContext& c);
Json dumpAnyValue(VarKind k, const VarValue& v);
}  // namespace detail

template <class T>
struct FieldTraits<Slot<T>> {
  static std::string_view kind() { return slotKindName<T>(); }
  static void load(Slot<T>& s, const Json& j, LoadContext& c) {
    if (j.is_object() && j.contains("var")) {
      LoadContext::Scope sc(c, "var");
      const Json& v = j["var"];
      if (j.size() != 1) c.fail("a variable binding has only the key \"var\"");
      if (v.is_null()) {
        s.makeNone();
        return;
      }
      if (!v.is_string()) c.fail("expected a variable name or null, got " + std::string(jsonTypeName(v)));
      detail::checkVariable(c, v.get<std::string>(), KindOf<T>::value);
      s.bindName(v.get<std::string>());
      return;
    }
    s.makeConstant(slotDefault<T>());
    // Constants are read in place, so deferred object paths land in the slot's own storage.
    FieldTraits<T>::load(const_cast<T&>(s.stored()), j, c);
  }
  static Json dump(const Slot<T>& s) {
    switch (s.state()) {
      case SlotState::Cleared:
        return nullptr;
      case SlotState::None:
        return Json{{"var", nullptr}};
      case SlotState::Bound:
        return Json{{"var", s.variableName()}, {"value", FieldTraits<T>::dump(s.value())}};
      case SlotState::Constant:
        return FieldTraits<T>::dump(s.stored());
    }
    return nullptr;
  }
  static void bind(Slot<T>& s, BindContext& b) { detail::bindSlot(s, b); }
  static void fill(Slot<T>& s) { s.fillIfCleared(); }
  static bool cleared(const Slot<T>& s) { return s.isCleared(); }
};

template <>
struct FieldTraits<OwnerDefault> {
  static std::string_view kind() { return "OwnerDefault"; }
  static void load(OwnerDefault& o, const Json& j, LoadContext& c);
  static Json dump(const OwnerDefault& o);
  static void bind(OwnerDefault& o, BindContext& b) { detail::bindSlot(o.slot, b); }
  /// A target without stored data means the owner.
  static void fill(OwnerDefault& o) {
    if (o.mode == OwnerDefault::Mode::Cleared) o.mode = OwnerDefault::Mode::UseOwner;
    o.slot.fillIfCleared();
  }
  static bool cleared(const OwnerDefault& o) { return o.mode == OwnerDefault::Mode::Cleared; }
};

template <>
struct FieldTraits<StateEvent> {
  static std::string_view kind() { return "StateEvent"; }
  static void load(StateEvent& e, const Json& j, LoadContext& c);
  static Json dump(const StateEvent& e) { return e.name.empty() ? Json(nullptr) : Json(e.name); }
  static void bind(StateEvent& e, BindContext& b);
};

template <>
struct FieldTraits<AnyVar> {
  static std::string_view kind() { return "AnyVar"; }
  /// { "type": "float", "value": 1.5 } or { "type": "float", "var": "speed" }
  static void load(AnyVar& a, const Json& j, LoadContext& c);
  static Json dump(const AnyVar& a);
};

}  // namespace swkit
