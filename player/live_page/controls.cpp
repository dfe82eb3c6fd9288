/*
 * Carries out a page's requests on a running scene and answers with the new state. control()
 * passes the request to apply(), which checks it and either sets the run's fields for the loop to
 * read or goes on to the breakpoints, sendEvent() or setVariable(). Requests that succeed leave a
 * record in the trace: control() writes it for the run's own state, and the two machine operations
 * write theirs themselves. Describing a machine reads its live states beside its stored definition
 * and works without a running scene.
 */
#include "player/live_page/controls.hpp"

#include <fmt/format.h>

#include "platform/fsm/fsm_traits.hpp"
#include "platform/fsm/scene_dump.hpp"
#include "platform/fsm/scene_loader.hpp"

namespace swkit::live_page {

namespace {

/// Reads a value the way scene files give a variable's value.
class ValueContext final : public LoadContext {
public:
  using LoadContext::LoadContext;
  // Runs deferred work at once, because setVariable() takes the parsed value as soon as the load
  // call returns.
  void defer(std::function<void()> f) override { f(); }
  SceneObject* findObject(std::string_view path) override { return engine.findPath(path); }
};

}  // namespace

// Hands the record to the runtime's tracer; when none is set, the record is dropped.
void Controls::tracePage(Json record) {
  if (const auto& tracer = Runtime::of(engine_).tracer) tracer(record);
}

Reply Controls::control(const Json& body) {
  // The request is applied first and traced by its status, so a refused one leaves no record.
  Reply r = apply(body);
  // What the page did to the run goes into the trace (when one is written), at the frame it acts
  // on: {"frame","type":"page","op",...} with the op's own fields. An event sent and a variable
  // set are traced where they happen (sendEvent, setVariable), before what they cause.
  if (r.status == 200 && body.is_object() && body.contains("op") && body["op"].is_string()) {
    const std::string op = body["op"].get<std::string>();
    if (op == "pause" || op == "resume" || op == "step" || op == "speed") {
      Json rec{{"frame", engine_.frame()}, {"type", "page"}, {"op", op}};
      // The default of 1 must stay the same as in apply(), or the trace would tell of another
      // number of frames than the run was given.
      if (op == "step") rec["frames"] = body.contains("frames") ? body["frames"] : Json(1);
      // Reading the key without a test relies on apply(): a request without "speed" gets 400 there
      // and does not come this far.
      if (op == "speed") rec["speed"] = body["speed"];
      tracePage(std::move(rec));
    }
  }
  return r;
}

Reply Controls::apply(const Json& body) {
  // Describing a machine changes nothing: a recorded trace's scene answers it too.
  if (body.is_object() && body.contains("op") && body["op"] == "describe") {
    const Json id = body.contains("machine") ? body["machine"] : Json();
    const StateMachine* m = id.is_number_integer() ? recorder_.machine(id.get<long long>()) : nullptr;
    if (!m)
      return badRequest("unknown machine " + (id.is_null() ? std::string("(none given)") : jsonText(id)));
    return okReply(describe(*m));
  }
  if (!live_) return badRequest("this is a recorded trace: there is nothing to control");
  ++count;
  // contains() is false for a body that is not an object, so such a body ends here too and the
  // code below can index it.
  if (!body.contains("op") || !body["op"].is_string()) return badRequest("missing \"op\" (a text)");
  const std::string op = body["op"].get<std::string>();
  if (op != "pause" && op != "break") breakHit = -1;
  if (op == "pause") {
    paused = true;
    // Steps asked for but not yet run are dropped with the pause.
    stepBudget = 0;
  } else if (op == "break") {
    if (body.contains("add")) {
      if (!body["add"].is_string()) return badRequest("\"add\" must be a text");
      std::string why;
      if (!breakpoints.add(body["add"].get<std::string>(), why)) return badRequest(why);
    } else if (body.contains("remove")) {
      if (!body["remove"].is_number_integer() || !breakpoints.remove(body["remove"].get<int>()))
        return badRequest("no breakpoint " + jsonText(body["remove"]));
    }
    return okReply(Json{{"ok", true}, {"breaks", breakpoints.list()}, {"status", statusJson(status())}});
  } else if (op == "resume") {
    paused = false;
    stepBudget = 0;
    // ended has to be read before the next line clears it: pastEnd is what still tells that the
    // run had reached its end.
    if (ended) pastEnd = true;
    ended = false;
    restartPacing = true;
  } else if (op == "step") {
    const Json n = body.contains("frames") ? body["frames"] : Json(1);
    // The range is tested in 64 bits before the value is narrowed to int: 4294967297 is refused
    // here, where an int would hold 1.
    if (!n.is_number_integer() || n.get<long long>() < 1 || n.get<long long>() > kMaxStep)
      return badRequest(fmt::format("\"frames\" must be a whole number from 1 to {}", kMaxStep));
    paused = true;
    if (ended) pastEnd = true;
    ended = false;
    // Steps add up: two requests for 10 frames, before either has run, leave 20.
    stepBudget += n.get<int>();
  } else if (op == "speed") {
    // A missing speed becomes null, which is neither "max" nor a number and is refused below.
    const Json s = body.contains("speed") ? body["speed"] : Json();
    if (s == "max") {
      // Zero stands for no pacing and is reached by the word "max" alone; the number 0 lies below
      // kMinSpeed and is refused.
      speed = 0;
    } else if (s.is_number() && s.get<double>() >= kMinSpeed && s.get<double>() <= kMaxSpeed) {
      speed = s.get<double>();
    } else {
      return badRequest("\"speed\" must be a number from 0.25 to 8, or \"max\"");
    }
    restartPacing = true;
  } else if (op == "event" || op == "set") {
    const Json id = body.contains("machine") ? body["machine"] : Json();
    StateMachine* m = id.is_number_integer() ? recorder_.machine(id.get<long long>()) : nullptr;
    if (!m)
      return badRequest("unknown machine " +
                        (body.contains("machine") ? jsonText(body["machine"]) : "(none given)"));
    if (op == "event") return sendEvent(*m, body);
    return setVariable(*m, body);
  } else {
    return badRequest("unknown op \"" + op + "\" (pause, resume, step, speed, event, set, break, describe)");
  }
  // The common reply of pause, resume, step and speed; the other operations have returned by now.
  return okReply(Json{{"ok", true}, {"status", statusJson(status())}});
}

// Pairs live states and actions with the stored definition by position, so the third live action
// takes its parameters from the third stored one. Names and types come from the live side.
Json Controls::describe(const StateMachine& m) {
  // Each state's actions as the scene file gives them, every parameter in full, except the
  // constant texts of secret parameters, which show masked as dumps show them.
  const Json d = m.definition();
  Json states = Json::array();
  const auto& live = m.states();
  for (size_t j = 0; j < live.size(); ++j) {
    // Null when the definition has no entry at this position; the state is then still listed, with
    // empty parameters for its actions.
    const Json* stored =
        d.is_object() && d.contains("states") && d["states"].is_array() && j < d["states"].size()
            ? &d["states"][j]
            : nullptr;
    Json actions = Json::array();
    for (size_t a = 0; a < live[j]->actions.size(); ++a) {
      const StateAction* act = live[j]->actions[a];
      Json params = Json::object();
      if (stored && stored->contains("actions") && (*stored)["actions"].is_array() &&
          a < (*stored)["actions"].size() && (*stored)["actions"][a].is_object())
        params = (*stored)["actions"][a];
      // The type is reported beside the parameters, so it is taken out of them.
      params.erase("type");
      if (const TypeInfo* t = act->type())
        for (const FieldDesc& f : t->fields)
          if (f.secret && params.contains(f.name) && params[f.name].is_string()) params[f.name] = "********";
      actions.push_back({{"type", std::string(act->typeName())}, {"params", std::move(params)}});
    }
    states.push_back({{"name", live[j]->name}, {"actions", std::move(actions)}});
  }
  return Json{{"ok", true}, {"states", std::move(states)}};
}

// Sends an event by name, provided some transition of the machine waits for it. The reply gives
// the state that is active once sendEvent() has returned, or null when there is none.
Reply Controls::sendEvent(StateMachine& m, const Json& body) {
  if (!body.contains("event") || !body["event"].is_string()) return badRequest("missing \"event\" (a text)");
  const std::string name = body["event"].get<std::string>();
  bool handled = false;
  int id = m.findEvent(name);
  // Looks through the transitions of all states, not just the active one, and then the global
  // ones. An event can thus be accepted although the present state has no transition on it.
  for (const auto& s : m.states())
    for (const Transition& t : s->transitions) handled = handled || t.event == id;
  for (const Transition& t : m.globalTransitions()) handled = handled || t.event == id;
  if (id < 0 || !handled)
    return badRequest("machine " + m.sourceName() + " has no transition on \"" + name + "\"");
  tracePage(Json{{"frame", engine_.frame()},
                 {"type", "page"},
                 {"op", "event"},
                 {"machine", m.sourceName()},
                 {"event", name}});
  m.sendEvent(id, EventSender::page());
  return okReply(Json{{"ok", true}, {"state", m.activeState() ? Json(m.activeStateName()) : Json(nullptr)}});
}

// Writes a variable in four steps: find it, turn the JSON into a value of its kind, store that,
// then announce the change. The refusals all come before the store, so a bad value leaves the
// variable as it was.
Reply Controls::setVariable(StateMachine& m, const Json& body) {
  if (!body.contains("variable") || !body["variable"].is_string())
    return badRequest("missing \"variable\" (a text)");
  if (!body.contains("value")) return badRequest("missing \"value\"");
  const std::string name = body["variable"].get<std::string>();
  Variable* v = Runtime::of(engine_).lookup(&m, name);
  if (!v) return badRequest("machine " + m.sourceName() + " has no variable \"" + name + "\"");
  const Json& value = body["value"];
  VarValue& raw = v->raw();
  switch (v->kind()) {
    case VarKind::SceneObject:
    case VarKind::Object: {
      // Stays null for a JSON null, which clears the reference. A path that finds nothing is an
      // error instead, so a mistyped path does not clear it.
      SceneObject* o = nullptr;
      if (value.is_string()) {
        o = engine_.findPath(value.get<std::string>());
        if (!o) return badRequest("no object at \"" + value.get<std::string>() + "\"");
      } else if (!value.is_null()) {
        return badRequest("expected an object path or null for " + std::string(varKindName(v->kind())) +
                          " \"" + name + "\"");
      }
      if (v->kind() == VarKind::SceneObject)
        raw.sceneObject = Ref<SceneObject>(o);
      else
        raw.object = Ref<Object>(o);
      break;
    }
    case VarKind::Array:
    case VarKind::Material:
    case VarKind::Texture:
    case VarKind::Unknown:
      return badRequest(std::string(varKindName(v->kind())) + " variables cannot be set from the inspector");
    default:
      try {
        ValueContext c(engine_, "inspector");
        // Parsed into a temporary: when the loader throws, the variable has not been touched.
        VarValue parsed = swkit::detail::loadAnyValue(v->kind(), value, c);
        // Copies the one member that belongs to the kind; Int and Enum share the integer.
        switch (v->kind()) {
          case VarKind::Float:
            raw.f = parsed.f;
            break;
          case VarKind::Int:
          case VarKind::Enum:
            raw.i = parsed.i;
            break;
          case VarKind::Bool:
            raw.b = parsed.b;
            break;
          case VarKind::String:
            raw.s = std::move(parsed.s);
            break;
          case VarKind::Vector2:
            raw.v2 = parsed.v2;
            break;
          case VarKind::Vector3:
            raw.v3 = parsed.v3;
            break;
          case VarKind::Vector4:
            raw.v4 = parsed.v4;
            break;
          case VarKind::Color:
            raw.color = parsed.color;
            break;
          case VarKind::Rect:
            raw.rect = parsed.rect;
            break;
          case VarKind::Quaternion:
            raw.q = parsed.q;
            break;
          default:
            break;
        }
      } catch (const LoadError& e) {
        return badRequest(std::string(varKindName(v->kind())) + " \"" + name + "\": " + e.message);
      }
  }
  // The code above wrote to the raw value directly, so the change is announced by hand, after the
  // new value is in place.
  v->changed();
  // The value as the dump shows it (masked when a secret parameter reads it).
  Json vars = dumpComponent(m)["variables"];
  tracePage(Json{{"frame", engine_.frame()},
                 {"type", "page"},
                 {"op", "set"},
                 {"machine", m.sourceName()},
                 {"name", name},
                 {"value", vars.contains(name) ? vars[name] : Json(nullptr)}});
  return okReply(vars.contains(name) ? Json{{"ok", true}, {"value", vars[name]}} : Json{{"ok", true}});
}

}  // namespace swkit::live_page
