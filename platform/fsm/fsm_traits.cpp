/*
 * Translates slots' loosely typed relatives (targets, events and any-kind values) between JSON and
 * memory. Loading checks shapes and names and reports problems through the context's fail, which
 * has to end the load, since the code after it relies on the check. Event names become ids only
 * later, in bind, when the machine is at hand. Any-kind values go through one switch per
 * direction, chosen by the variable kind.
 */
#include "platform/fsm/fsm_traits.hpp"

#include "platform/fsm/state_machine.hpp"

namespace swkit {
namespace detail {

// The cast tells whether loading takes place inside a state machine, the only place where names
// can be looked up. The kind test runs from the variable's kind to the wanted kind, so a variable
// of a different kind passes if it converts.
void checkVariable(LoadContext& c, const std::string& name, VarKind k) {
  auto* fc = dynamic_cast<FsmLoadContext*>(&c);
  if (!fc) c.fail("variable bindings are only allowed inside a state machine");
  Variable* v = fc->lookupVariable(name);
  if (!v) c.fail("unknown variable \"" + name + "\"");
  if (!convertible(v->kind(), k))
    c.fail("variable \"" + name + "\" is a " + std::string(varKindName(v->kind())) +
           ", expected a variable that gives a " + std::string(varKindName(k)));
}

// Only the member that belongs to k is filled; the others keep their defaults. Enum values share
// the integer member.
VarValue loadAnyValue(VarKind k, const Json& j, LoadContext& c) {
  VarValue v;
  switch (k) {
    case VarKind::Float:
      FieldTraits<float>::load(v.f, j, c);
      break;
    case VarKind::Int:
    case VarKind::Enum:
      FieldTraits<int>::load(v.i, j, c);
      break;
    case VarKind::Bool:
      FieldTraits<bool>::load(v.b, j, c);
      break;
    case VarKind::String:
      FieldTraits<std::string>::load(v.s, j, c);
      break;
    case VarKind::Vector2:
      FieldTraits<Vector2>::load(v.v2, j, c);
      break;
    case VarKind::Vector3:
      FieldTraits<Vector3>::load(v.v3, j, c);
      break;
    case VarKind::Vector4:
      FieldTraits<Vector4>::load(v.v4, j, c);
      break;
    case VarKind::Color:
      FieldTraits<Color>::load(v.color, j, c);
      break;
    case VarKind::Rect:
      FieldTraits<Rect>::load(v.rect, j, c);
      break;
    case VarKind::Quaternion:
      FieldTraits<Quaternion>::load(v.q, j, c);
      break;
    case VarKind::SceneObject:
    case VarKind::Object:
    case VarKind::Material:
    case VarKind::Texture:
      // Null is accepted and leaves the reference at its default, because a live object cannot be
      // written down as a constant here.
      if (!j.is_null()) c.fail("object values are set at run time; use null");
      break;
    case VarKind::Array:
    case VarKind::Unknown:
      c.fail("a value of a supported kind");
      break;
  }
  return v;
}

Json dumpAnyValue(VarKind k, const VarValue& v) {
  switch (k) {
    case VarKind::Float:
      return FieldTraits<float>::dump(v.f);
    case VarKind::Int:
    case VarKind::Enum:
      return v.i;
    case VarKind::Bool:
      return v.b;
    case VarKind::String:
      return v.s;
    case VarKind::Vector2:
      return FieldTraits<Vector2>::dump(v.v2);
    case VarKind::Vector3:
      return FieldTraits<Vector3>::dump(v.v3);
    case VarKind::Vector4:
      return FieldTraits<Vector4>::dump(v.v4);
    case VarKind::Color:
      return FieldTraits<Color>::dump(v.color);
    case VarKind::Rect:
      return FieldTraits<Rect>::dump(v.rect);
    case VarKind::Quaternion:
      return FieldTraits<Quaternion>::dump(v.q);
    case VarKind::SceneObject:
      return detail::dumpRef(v.sceneObject.get());
    case VarKind::Object:
      return detail::dumpRef(v.object.get());
    case VarKind::Material:
      return detail::dumpRef(v.material.get());
    case VarKind::Texture:
      return detail::dumpRef(v.texture.get());
    case VarKind::Array: {
      Json a = Json::array();
      // Elements carry no kind of their own; the array's elementKind decides how each is written.
      for (const VarValue& e : v.items) a.push_back(dumpAnyValue(v.elementKind, e));
      return a;
    }
    case VarKind::Unknown:
      return nullptr;
  }
  return nullptr;
}

}  // namespace detail

void FieldTraits<OwnerDefault>::load(OwnerDefault& o, const Json& j, LoadContext& c) {
  if (j.is_null()) {
    o.clear();
    return;
  }
  // The exact word "owner" is taken here, so it never reaches the slot loader as an object path.
  if (j.is_string() && j.get_ref<const std::string&>() == "owner") {
    o.mode = OwnerDefault::Mode::UseOwner;
    o.slot.makeCleared();
    return;
  }
  o.mode = OwnerDefault::Mode::SpecifyObject;
  // The slot loader sorts out the rest: a path becomes a constant, while an object with "var"
  // becomes a binding or, with null, an empty slot.
  FieldTraits<SceneObjectVar>::load(o.slot, j, c);
}

Json FieldTraits<OwnerDefault>::dump(const OwnerDefault& o) {
  switch (o.mode) {
    case OwnerDefault::Mode::Cleared:
      return nullptr;
    case OwnerDefault::Mode::UseOwner:
      return "owner";
    case OwnerDefault::Mode::SpecifyObject:
      return FieldTraits<SceneObjectVar>::dump(o.slot);
  }
  return nullptr;
}

void FieldTraits<StateEvent>::load(StateEvent& e, const Json& j, LoadContext& c) {
  if (j.is_null()) {
    e = StateEvent{};
    return;
  }
  if (!j.is_string()) c.fail("expected an event name, got " + std::string(jsonTypeName(j)));
  e.name = j.get<std::string>();
  // A freshly loaded name has no id yet; -1 stands until bind asks the machine for one. An event
  // with an empty name keeps -1.
  e.id = -1;
}

void FieldTraits<StateEvent>::bind(StateEvent& e, BindContext& b) {
  e.id = e.name.empty() ? -1 : b.machine.eventId(e.name);
}

void FieldTraits<AnyVar>::load(AnyVar& a, const Json& j, LoadContext& c) {
  if (!j.is_object() || !j.contains("type") || !j["type"].is_string())
    c.fail("expected { \"type\": kind, \"value\": v } or { \"type\": kind, \"var\": name }");
  // The kind is read before the loop because "value" can only be parsed once it is known, whatever
  // the order of the keys.
  auto k = varKindFromName(j["type"].get<std::string>());
  if (!k) {
    LoadContext::Scope s(c, "type");
    c.fail("unknown variable kind \"" + j["type"].get<std::string>() + "\"");
  }
  a.type = *k;
  a.useVariable = false;
  a.variableName.clear();
  a.value = VarValue{};
  for (auto& [key, v] : j.items()) {
    LoadContext::Scope s(c, key);
    if (key == "type") continue;
    if (key == "var") {
      // A null name still marks the parameter as using a variable, with the name left empty; dump
      // turns that back into null.
      if (v.is_null()) {
        a.useVariable = true;
        continue;
      }
      if (!v.is_string()) c.fail("expected a variable name or null");
      a.useVariable = true;
      a.variableName = v.get<std::string>();
      // The name is checked only inside a state machine; in other contexts it is kept as written.
      // The variable's kind is not compared with a.type here.
      if (auto* fc = dynamic_cast<FsmLoadContext*>(&c); fc && !fc->lookupVariable(a.variableName))
        c.fail("unknown variable \"" + a.variableName + "\"");
    } else if (key == "value") {
      a.value = detail::loadAnyValue(a.type, v, c);
    } else {
      c.fail("unknown key \"" + key + "\" (expected type, value or var)");
    }
  }
}

// Writes either "var" or "value", never both: a parameter loaded with both keys is written with
// its variable name alone.
Json FieldTraits<AnyVar>::dump(const AnyVar& a) {
  Json j{{"type", varKindName(a.type)}};
  if (a.useVariable)
    j["var"] = a.variableName.empty() ? Json(nullptr) : Json(a.variableName);
  else
    j["value"] = detail::dumpAnyValue(a.type, a.value);
  return j;
}

}  // namespace swkit
