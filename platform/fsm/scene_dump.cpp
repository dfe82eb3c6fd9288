/*
 * Turns live engine state into JSON by walking the object tree: objects, then their components,
 * then either a machine's variables or a component's declared fields. Before variables are
 * written, the fields of the actions are asked which variables their secrets are bound to, and
 * texts held there are masked. Globals need a pass over the whole scene for this, since a machine
 * on any object may bind one. Numbers pass through a filter that keeps non-finite floats readable.
 */
#include "platform/fsm/scene_dump.hpp"

#include <algorithm>
#include <cmath>

#include "platform/fsm/fsm_traits.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

namespace {

/// Non-finite floats as the scene format writes them ("NaN", "Infinity", "-Infinity"), so a dump
/// reads back as it was: JSON has no number for them, and the JSON library would write null.
Json withNonFiniteAsText(Json j) {
  switch (j.type()) {
    case Json::value_t::number_float: {
      const double d = j.get<double>();
      if (!std::isfinite(d)) j = std::isnan(d) ? "NaN" : (d > 0 ? "Infinity" : "-Infinity");
      break;
    }
    case Json::value_t::array:
    case Json::value_t::object:
      // Each element is moved out, converted and put back, so nested containers are rewritten in
      // place at any depth.
      for (Json& e : j) e = withNonFiniteAsText(std::move(e));
      break;
    default:
      break;
  }
  return j;
}

}  // namespace

Json dumpVariableValue(const Variable& v) {
  // An enum is written as its plain integer, a form the scene loader accepts; its type name is
  // left out.
  if (v.kind() == VarKind::Enum) return v.raw().i;
  return withNonFiniteAsText(detail::dumpAnyValue(v.kind(), v.raw()));
}

namespace {
constexpr const char* kMasked = "********";
}  // namespace

// Lets each secret field dump itself: a field bound to a variable shows as an object with a "var"
// text, and that name is resolved in the machine first, then in the globals. Dumps of another
// shape are skipped. A variable bound twice is listed twice, which does not matter to the search
// in dumpVariables.
std::vector<const Variable*> secretVariablesOf(const StateMachine& m) {
  std::vector<const Variable*> out;
  for (const auto& state : m.states())
    for (const StateAction* a : state->actions) {
      const TypeInfo* t = a->type();  // set for every action a machine made
      if (!t) continue;
      for (const FieldDesc& f : t->fields) {
        if (!f.secret || !f.dump) continue;
        const Json j = f.dump(a);
        if (!j.is_object() || !j.contains("var") || !j["var"].is_string()) continue;
        if (const Variable* v = Runtime::of(m.engine()).lookup(&m, j["var"].get<std::string>()))
          out.push_back(v);
      }
    }
  return out;
}

Json dumpVariables(const VariableSet& set, const std::vector<const Variable*>& secrets) {
  Json j = Json::object();
  for (const auto& v : set.all()) {
    // Compared by address, so a variable that merely shares its name with a secret one is written
    // as it is.
    const bool secret = std::find(secrets.begin(), secrets.end(), v.get()) != secrets.end();
    Json value = dumpVariableValue(*v);
    if (secret && value.is_string() && !value.get_ref<const std::string&>().empty()) value = kMasked;
    j[v->name()] = std::move(value);
  }
  return j;
}

namespace {

// Unlike the dump, this walk does not skip objects being destroyed: their bindings still mark a
// global as secret.
void collectSecrets(const SceneObject& o, std::vector<const Variable*>& out) {
  for (const Component* c : o.components())
    if (auto* m = dynamic_cast<const StateMachine*>(c)) {
      auto s = secretVariablesOf(*m);
      out.insert(out.end(), s.begin(), s.end());
    }
  for (const SceneObject* ch : o.children()) collectSecrets(*ch, out);
}

}  // namespace

Json dumpComponent(const Component& c) {
  Json j{{"type", c.typeName()}, {"enabled", c.enabled()}};
  // A machine is written from its own members and returns early, so the type table below serves
  // the other components only.
  if (auto* m = dynamic_cast<const StateMachine*>(&c)) {
    j["name"] = m->machineName;
    j["activeState"] = m->activeState() ? Json(m->activeStateName()) : Json(nullptr);
    j["variables"] = dumpVariables(m->variables, secretVariablesOf(*m));
    if (m->handleFixedStep) j["handleFixedStep"] = true;
    return j;
  }
  // Without a type table, or for a type it does not hold, the component is written with just its
  // type and enabled flag.
  const TypeInfo* t = c.engine().types() ? c.engine().types()->find(c.typeName()) : nullptr;
  if (t) {
    Json fields = Json::object();
    for (const FieldDesc& f : t->fields)
      if (f.dump) fields[f.name] = withNonFiniteAsText(f.dump(&c));
    j["fields"] = std::move(fields);
  }
  return j;
}

Json dumpObject(const SceneObject& o, bool withChildren) {
  Json comps = Json::array();
  for (const Component* c : o.components())
    if (!c->destroying()) comps.push_back(dumpComponent(*c));
  Json children = Json::array();
  if (withChildren)
    for (const SceneObject* ch : o.children())
      if (!ch->destroying()) children.push_back(dumpObject(*ch));
  Json j{{"name", o.name()},
         {"path", o.path()},
         {"tag", o.tag()},
         {"active", o.ownActive()},
         {"transform",
          {{"position", withNonFiniteAsText(FieldTraits<Vector3>::dump(o.transform.localPosition))},
           {"rotation", withNonFiniteAsText(FieldTraits<Vector3>::dump(o.transform.localEulerDegrees()))},
           {"scale", withNonFiniteAsText(FieldTraits<Vector3>::dump(o.transform.localScale))}}},
         {"components", std::move(comps)}};
  if (!children.empty()) j["children"] = std::move(children);
  return j;
}

Json dumpScene(Engine& engine) {
  std::vector<const Variable*> secrets;
  // Runs before the globals are written, because their masking depends on the bindings of the
  // whole scene.
  for (const SceneObject* o : engine.roots()) collectSecrets(*o, secrets);
  Json objs = Json::array();
  for (const SceneObject* o : engine.roots())
    if (!o->destroying()) objs.push_back(dumpObject(*o));
  return Json{{"frame", engine.frame()},
              {"time", engine.time.elapsed},
              {"screen", {{"width", engine.screen.width}, {"height", engine.screen.height}}},
              {"globals", dumpVariables(Runtime::of(engine).globals, secrets)},
              {"objects", std::move(objs)}};
}

}  // namespace swkit
