#include "platform/fsm/scene_dump.hpp"

#include "platform/fsm/fsm_traits.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

Json dumpVariableValue(const Variable& v) {
  if (v.kind() == VarKind::Enum) return v.raw().i;
  return fsmdetail::dumpAnyValue(v.kind(), v.raw());
}

namespace {
Json dumpVariables(const VariableSet& set) {
  Json j = Json::object();
  for (const auto& v : set.all()) j[v->name()] = dumpVariableValue(*v);
  return j;
}
}  // namespace

Json dumpComponent(const Component& c) {
  Json j{{"type", c.typeName()}, {"enabled", c.enabled()}};
  if (auto* m = dynamic_cast<const StateMachine*>(&c)) {
    j["name"] = m->machineName;
    j["activeState"] = m->activeState() ? Json(m->activeStateName()) : Json(nullptr);
    j["variables"] = dumpVariables(m->variables);
    if (m->handleFixedStep) j["handleFixedStep"] = true;
    return j;
  }
  const TypeInfo* t = c.engine().types() ? c.engine().types()->find(c.typeName()) : nullptr;
  if (t) {
    Json fields = Json::object();
    for (const FieldDesc& f : t->fields)
      if (f.dump) fields[f.name] = f.dump(&c);
    j["fields"] = std::move(fields);
  }
  return j;
}

Json dumpObject(const SceneObject& o) {
  Json comps = Json::array();
  for (const Component* c : o.components())
    if (!c->destroying()) comps.push_back(dumpComponent(*c));
  Json children = Json::array();
  for (const SceneObject* ch : o.children())
    if (!ch->destroying()) children.push_back(dumpObject(*ch));
  Json j{{"name", o.name()},
         {"path", o.path()},
         {"tag", o.tag},
         {"active", o.activeSelf()},
         {"transform",
          {{"position", FieldTraits<Vector3>::dump(o.transform.localPosition)},
           {"rotation", FieldTraits<Vector3>::dump(o.transform.localEulerAngles())},
           {"scale", FieldTraits<Vector3>::dump(o.transform.localScale)}}},
         {"components", std::move(comps)}};
  if (!children.empty()) j["children"] = std::move(children);
  return j;
}

Json dumpScene(Engine& engine) {
  Json objs = Json::array();
  for (const SceneObject* o : engine.roots())
    if (!o->destroying()) objs.push_back(dumpObject(*o));
  return Json{{"frame", engine.frame()},
              {"time", engine.time.time},
              {"screen", {{"width", engine.screen.width}, {"height", engine.screen.height}}},
              {"globals", dumpVariables(Runtime::of(engine).globals)},
              {"objects", std::move(objs)}};
}

}  // namespace swkit
