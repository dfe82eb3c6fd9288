/*
 * Builds objects, components and state machines from scene JSON, and replays timed input. One
 * loader walks a document and creates things as it meets them, while references by path are queued
 * and resolved once the objects exist. A stack of scopes follows the walk, so an error can name
 * its place in the document. The entry functions differ in what they feed the loader: a document,
 * a file, one object tree or a machine's stored definition. A scene that fails has its objects
 * destroyed before the error is passed on. The input timeline sorts its entries lazily and applies
 * them as their frames come.
 */
#include "platform/fsm/scene_loader.hpp"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/engine/bounded_json.hpp"
#include "platform/engine/scene_registry.hpp"
#include "platform/engine/text_file.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/fsm_traits.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

namespace {

// Holds the state of one load. `machine` and `object` are the current context, which the loading
// methods set and put back, so that field loaders and variable look-ups see the right owner. Each
// step into a key or an array element opens a Scope, which keeps the position for error messages.
class SceneLoader final : public FsmLoadContext {
public:
  SceneLoader(Engine& e, const Catalog& cat, std::string file)
      : FsmLoadContext(e, std::move(file)), catalog(cat) {}

  const Catalog& catalog;
  // Each piece of work is kept with the document position it was queued at, so a late failure is
  // still reported where the reference was written.
  std::vector<std::pair<std::vector<std::string>, std::function<void()>>> deferred;
  bool indexed_ = false;
  /// Hashes paths given as a string or a view alike, so a look-up makes no string.
  struct PathHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  std::unordered_map<std::string, Ref<SceneObject>, PathHash, std::equal_to<>> pathIndex_;

  void defer(std::function<void()> f) override { deferred.emplace_back(segments(), std::move(f)); }
  /// Object paths are resolved once every object exists, through an index built on first use
  /// (a scan per reference would make loading quadratic in the number of objects).
  SceneObject* findObject(std::string_view path) override {
    if (!indexed_) {
      indexed_ = true;
      const std::vector<SceneObject*> all = engine.allObjects();
      pathIndex_.reserve(all.size());
      // When two objects share a path, try_emplace keeps the first one in the order of allObjects.
      for (SceneObject* o : all) pathIndex_.try_emplace(o->path(), Ref<SceneObject>(o));
    }
    auto it = pathIndex_.find(path);
    SceneObject* o = it != pathIndex_.end() ? it->second.get() : nullptr;
    // The engine's own search covers what the index lacks, such as an object created after the
    // index was built.
    return o ? o : engine.findPath(path);
  }
  void runDeferred() {
    // Deferred work may defer more (nested references); run until none is left.
    for (size_t i = 0; i < deferred.size(); ++i) {
      setSegments(deferred[i].first);
      // The function is moved out before it is called, because it may append to `deferred`, and a
      // growing vector would relocate the entry while it is running.
      auto f = std::move(deferred[i].second);
      f();
    }
    deferred.clear();
    setSegments({});
  }

  // ---- helpers ---------------------------------------------------------------------------
  static const Json& emptyArray() {
    static const Json empty = Json::array();
    return empty;
  }
  void requireObject(const Json& j, std::string_view what) {
    if (!j.is_object())
      fail("expected " + std::string(what) + " (a JSON object), got " + std::string(jsonTypeName(j)));
  }
  /// Calls `one` for the value, or for each element (at its index) when the value is an array.
  template <class F>
  void eachOf(const Json& v, F&& one) {
    // A single value gets no index scope, so its errors point at the key itself and not at an
    // element.
    if (!v.is_array()) return one(v);
    for (size_t i = 0; i < v.size(); ++i) {
      Scope s(*this, i);
      one(v[i]);
    }
  }
  const Json& required(const Json& j, const char* key, std::string_view what) {
    auto it = j.find(key);
    if (it == j.end()) fail(std::string("missing \"") + key + "\" (" + std::string(what) + ")");
    return *it;
  }
  // Opens the scope of the key itself, because callers check keys before stepping into them.
  [[noreturn]] void unknownKey(const std::string& key, std::string_view allowed) {
    Scope s(*this, key);
    fail("unknown key \"" + key + "\" (expected one of: " + std::string(allowed) + ")");
  }

  // ---- variables -------------------------------------------------------------------------
  void loadVariables(const Json& j, VariableSet& set) {
    requireObject(j, "variables by name");
    for (auto& [name, spec] : j.items()) {
      Scope s(*this, name);
      // For globals this also meets variables left by an earlier scene; the function installed by
      // installSceneLoader takes those out of the document first.
      if (set.find(name)) fail("variable \"" + name + "\" declared twice");
      if (!spec.is_object() || spec.size() != 1)
        fail("expected { kind: value }, such as { \"float\": 1.5 }, got " + spec.dump());
      auto [kindName, value] = *spec.items().begin();
      auto kind = varKindFromName(kindName);
      if (!kind) {
        Scope k(*this, kindName);
        fail("unknown variable kind \"" + kindName +
             "\" (float, int, bool, string, vector2, vector3, vector4, "
             "color, rect, quaternion, sceneObject, object, material, texture, array, enum)");
      }
      Variable& v = set.add(name, *kind);
      Scope k(*this, kindName);
      loadVariableValue(v, value);
    }
  }

  void loadVariableValue(Variable& v, const Json& value) {
    // The deferred assignments below keep a reference into this variable, so it must stay in its
    // set, at its address, until runDeferred is done.
    VarValue& raw = v.raw();
    switch (v.kind()) {
      case VarKind::SceneObject:
        detail::deferObject(value, *this, [&raw](SceneObject* o) { raw.sceneObject = Ref<SceneObject>(o); });
        return;
      case VarKind::Object:
        detail::deferObject(value, *this, [&raw](SceneObject* o) { raw.object = Ref<Object>(o); });
        return;
      // For example, { "type": "int", "values": [1, 2] } sets the element kind to int and appends
      // two items. Without "values" the array stays empty, and an array of arrays is refused.
      case VarKind::Array: {
        requireObject(value, "{ \"type\": kind, \"values\": [...] }");
        const Json& type = required(value, "type", "element kind");
        auto ek = varKindFromName(detail::readString(type, *this));
        if (!ek || *ek == VarKind::Array) fail("unknown array element kind");
        raw.elementKind = *ek;
        // A reference, not a copy of the list: the conditional binds no temporary.
        const Json& vals = value.contains("values") ? value["values"] : emptyArray();
        if (!vals.is_array()) fail("expected \"values\" to be an array");
        for (size_t i = 0; i < vals.size(); ++i) {
          Scope s(*this, i);
          raw.items.push_back(detail::loadAnyValue(*ek, vals[i], *this));
        }
        return;
      }
      case VarKind::Enum:
        // An enum is given as a plain integer or as an object. { "value": 2 } stores 2 and leaves
        // enumType alone; an object without "value" stores 0.
        if (value.is_object()) {
          if (value.contains("type")) raw.enumType = detail::readString(value["type"], *this);
          raw.i = value.contains("value") ? detail::readInt(value["value"], *this) : 0;
        } else {
          raw.i = detail::readInt(value, *this);
        }
        return;
      default:
        raw = detail::loadAnyValue(v.kind(), value, *this);
        return;
    }
  }

  // ---- objects ---------------------------------------------------------------------------
  SceneObject* loadObject(const Json& j, SceneObject* parent) {
    requireObject(j, "an object");
    std::string name;
    {
      // The name is read ahead of the other keys, because the object has to exist under its parent
      // before components and children can be added to it.
      const Json& n = required(j, "name", "the object's name");
      Scope s(*this, "name");
      name = detail::readString(n, *this);
    }
    SceneObject* o = engine.createObject(name, parent);
    for (auto& [key, v] : j.items()) {
      Scope s(*this, key);
      if (key == "name" || key == "comment") continue;
      if (key == "tag") {
        o->setTag(detail::readString(v, *this));
      } else if (key == "active") {
        o->setActive(detail::readBool(v, *this));
      } else if (key == "transform") {
        loadTransform(v, o->transform);
      } else if (key == "components") {
        if (!v.is_array()) fail("expected an array of components");
        for (size_t i = 0; i < v.size(); ++i) {
          Scope c(*this, i);
          loadComponent(v[i], o);
        }
      } else if (key == "children") {
        if (!v.is_array()) fail("expected an array of objects");
        for (size_t i = 0; i < v.size(); ++i) {
          Scope c(*this, i);
          loadObject(v[i], o);
        }
      } else {
        fail("unknown key \"" + key + "\" (expected name, tag, active, transform, components, children)");
      }
    }
    return o;
  }

  void loadTransform(const Json& j, Transform& t) {
    requireObject(j, "a transform");
    // Parts that are not given keep the value the transform already has.
    for (auto& [key, v] : j.items()) {
      Scope s(*this, key);
      if (key == "position")
        FieldTraits<Vector3>::load(t.localPosition, v, *this);
      else if (key == "rotation")
        FieldTraits<Quaternion>::load(t.localRotation, v, *this);
      else if (key == "scale")
        FieldTraits<Vector3>::load(t.localScale, v, *this);
      else
        fail("unknown key \"" + key + "\" (expected position, rotation, scale)");
    }
  }

  void loadComponent(const Json& j, SceneObject* o) {
    requireObject(j, "a component");
    std::string type;
    {
      Scope s(*this, "type");
      type = detail::readString(required(j, "type", "the component's class name"), *this);
    }
    if (type == StateMachine::kTypeName) {
      // The machine is put on its object before it is read, since loadMachine takes the object
      // from m.owner(). Other components go the opposite way and are attached after their fields
      // are read.
      auto* m = o->addComponent<StateMachine>();
      loadMachine(j, *m);
      return;
    }
    const TypeInfo* t = catalog.find(type);
    if (!t || t->role != TypeRole::Component) {
      Scope s(*this, "type");
      fail("unknown component type \"" + type + "\"" + (t ? " (it is an action)" : ""));
    }
    // The component is not attached yet while its fields are read, so `object` is what tells the
    // field loaders which object it will belong to.
    SceneObject* prev = object;
    object = o;
    std::unique_ptr<Component> c = t->createComponent();
    Component* raw = c.get();
    // Kept aside until the component is attached; without the key the component is enabled.
    bool enabled = true;
    for (auto& [key, v] : j.items()) {
      Scope s(*this, key);
      if (key == "type" || key == "comment") continue;
      if (key == "enabled") {
        enabled = detail::readBool(v, *this);
        continue;
      }
      const FieldDesc* f = t->field(key);
      // A hidden field is refused just like a misspelt one, so a document cannot set it.
      if (!f || f->hidden) fail("unknown field \"" + key + "\" of " + type);
      f->load(raw, v, *this);
    }
    // Runs after the stored values are in, for each field that has a `fill`, whether or not the
    // document named that field.
    for (const FieldDesc& f : t->fields)
      if (f.fill) f.fill(raw);
    // Ownership passes to the object only now; if a field fails to load, the unique_ptr frees the
    // component. `raw` still points to the same component after the move.
    o->attach(std::move(c));
    raw->setEnabled(enabled);
    object = prev;
  }

  // ---- machines --------------------------------------------------------------------------
  void loadMachine(const Json& j, StateMachine& m) {
    StateMachine* prevMachine = machine;
    SceneObject* prevObject = object;
    // Variable names are resolved through `machine`, so it has to be set before any state is read.
    machine = &m;
    object = m.owner();
    // The catalog and the definition stay with the machine, because copyMachine loads other
    // machines from them later.
    m.catalog = &catalog;
    m.setDefinition(j);
    static constexpr const char* kKeys =
        "type, name, start, variables, states, globalTransitions, lateUpdate, handleFixedStep, host, log, "
        "enabled";
    // The keys are checked up front: the rest of the method asks for the keys it knows one at a
    // time and would silently pass over a misspelt one.
    for (auto& [key, v] : j.items()) {
      static constexpr std::string_view known[] = {"type",       "name",
                                                   "start",      "variables",
                                                   "states",     "globalTransitions",
                                                   "lateUpdate", "handleFixedStep",
                                                   "host",       "log",
                                                   "enabled",    "comment"};
      if (std::find(std::begin(known), std::end(known), key) == std::end(known)) unknownKey(key, kKeys);
    }
    if (j.contains("name")) {
      Scope s(*this, "name");
      m.machineName = detail::readString(j["name"], *this);
    } else {
      m.machineName = "FSM";
    }
    // Variables come before the states, because the fields of actions may look them up while they
    // load.
    if (j.contains("variables")) {
      Scope s(*this, "variables");
      loadVariables(j["variables"], m.variables);
    }
    if (j.contains("lateUpdate")) {
      Scope s(*this, "lateUpdate");
      m.lateUpdateWanted = detail::readBool(j["lateUpdate"], *this);
    }
    if (j.contains("handleFixedStep")) {
      Scope s(*this, "handleFixedStep");
      m.handleFixedStep = detail::readBool(j["handleFixedStep"], *this);
    }
    if (j.contains("log")) {
      Scope s(*this, "log");
      m.logEnabled = detail::readBool(j["log"], *this);
    }
    if (j.contains("enabled")) {
      Scope s(*this, "enabled");
      m.setEnabled(detail::readBool(j["enabled"], *this));
    }
    const Json& states = j.contains("states") ? j["states"] : emptyArray();
    {
      Scope s(*this, "states");
      if (!states.is_array()) fail("expected an array of states");
      // First pass: names, so transitions may point forward; and the arena size.
      size_t bytes = 0;
      for (size_t i = 0; i < states.size(); ++i) {
        Scope si(*this, i);
        requireObject(states[i], "a state");
        Scope sn(*this, "name");
        std::string name = detail::readString(required(states[i], "name", "the state's name"), *this);
        // Transitions and "start" find states by name, so a name must be unique within the
        // machine.
        if (m.findState(name)) fail("state \"" + name + "\" declared twice");
        m.addState(name);
        // Entries that are malformed or of an unknown type are left out of the sum without an
        // error here; loadAction refuses them in the second pass, where the position of the action
        // is known.
        if (states[i].contains("actions") && states[i]["actions"].is_array())
          for (const Json& a : states[i]["actions"])
            if (a.is_object() && a.contains("type") && a["type"].is_string())
              if (const TypeInfo* t = catalog.find(a["type"].get_ref<const std::string&>());
                  t && t->role == TypeRole::Action)
                bytes += StateMachine::arenaBytesFor(*t);
      }
      // Reserved once, before the first action is created. Every action that loadAction accepts
      // has been counted, as both passes apply the same conditions on the type.
      m.reserveActions(bytes);
      for (size_t i = 0; i < states.size(); ++i) {
        Scope si(*this, i);
        // Index i fits both lists because the first pass added one state per element, in order.
        // This relies on the machine having no states beforehand.
        loadState(states[i], *m.states()[i], m);
      }
    }
    if (j.contains("globalTransitions")) {
      Scope s(*this, "globalTransitions");
      loadTransitions(j["globalTransitions"], m, nullptr);
    }
    if (j.contains("start")) {
      Scope s(*this, "start");
      std::string start = detail::readString(j["start"], *this);
      State* st = m.findState(start);
      if (!st) fail("unknown state \"" + start + "\"");
      m.setStartState(st);
    }
    if (j.contains("host")) {
      Scope s(*this, "host");
      const Json& h = j["host"];
      if (!h.is_object() || !h.contains("object") || !h["object"].is_string())
        fail("expected { \"object\": path, \"machine\": name }");
      // Path and name are copied into the deferred work, since the Json they come from may be gone
      // when it runs.
      std::string path = h["object"].get<std::string>();
      std::string name =
          h.contains("machine") && h["machine"].is_string() ? h["machine"].get<std::string>() : "";
      auto segs = segments();
      // The host may sit on an object that comes later in the document, so it is looked up only
      // after all objects are built.
      defer([this, &m, path, name, segs] {
        StateMachine* host = Runtime::findMachine(findObject(path), name);
        if (!host) {
          setSegments(segs);
          fail("no state machine \"" + name + "\" on \"" + path + "\"");
        }
        // Follows the hosts upwards before the link is made. If B already has A as its host and A
        // now asks for B, the walk goes B, then A, and fails; a machine naming itself fails at the
        // first step. As each link is checked before it is set, the links made here form no loop
        // the walk could get stuck in.
        for (StateMachine* x = host; x; x = x->host)
          if (x == &m) fail("host chain loops back to this machine");
        m.host = host;
      });
    }
    machine = prevMachine;
    object = prevObject;
  }

  void loadState(const Json& j, State& st, StateMachine& m) {
    // "name" was used by the first pass of loadMachine and is only let through here.
    for (auto& [key, v] : j.items()) {
      if (key != "name" && key != "actions" && key != "transitions" && key != "comment")
        unknownKey(key, "name, actions, transitions");
    }
    if (j.contains("actions")) {
      Scope s(*this, "actions");
      const Json& acts = j["actions"];
      if (!acts.is_array()) fail("expected an array of actions");
      for (size_t i = 0; i < acts.size(); ++i) {
        Scope si(*this, i);
        loadAction(acts[i], st, m);
      }
    }
    if (j.contains("transitions")) {
      Scope s(*this, "transitions");
      loadTransitions(j["transitions"], m, &st);
    }
  }

  // Serves both kinds of transition: with a null `from` they are added to the machine as a whole.
  // Targets are looked up at once, so all states must have been added before.
  void loadTransitions(const Json& j, StateMachine& m, State* from) {
    requireObject(j, "transitions { event: state }");
    for (auto& [event, target] : j.items()) {
      Scope s(*this, event);
      std::string name = detail::readString(target, *this);
      State* to = m.findState(name);
      if (!to) fail("unknown state \"" + name + "\"");
      if (from)
        m.addTransition(*from, event, to);
      else
        m.addGlobalTransition(event, to);
    }
  }

  void loadAction(const Json& j, State& st, StateMachine& m) {
    requireObject(j, "an action");
    std::string type;
    {
      Scope s(*this, "type");
      type = detail::readString(required(j, "type", "the action's class name"), *this);
    }
    const TypeInfo* t = catalog.find(type);
    if (!t || t->role != TypeRole::Action) {
      Scope s(*this, "type");
      fail("unknown action type \"" + type + "\"" + (t ? " (it is a component)" : ""));
    }
    StateAction* a = m.createAction(st, *t);
    // What an editor stores: construction, the reset defaults, then the stored values.
    a->reset();
    for (auto& [key, v] : j.items()) {
      Scope s(*this, key);
      if (key == "type" || key == "comment") continue;
      const FieldDesc* f = t->field(key);
      if (!f || f->hidden) fail("unknown parameter \"" + key + "\" of " + type);
      f->load(a, v, *this);
    }
    // As with components, this comes after reset() and the stored values, so it sees the action's
    // final fields.
    for (const FieldDesc& f : t->fields)
      if (f.fill) f.fill(a);
  }

  // ---- timeline --------------------------------------------------------------------------
  void loadTimeline(const Json& j) {
    if (!j.is_array()) fail("expected an array of timeline entries");
    auto& timeline = engine.service<InputTimeline>();
    std::vector<std::pair<int, std::function<void(Engine&)>>> work;
    for (size_t i = 0; i < j.size(); ++i) {
      Scope si(*this, i);
      const Json& e = j[i];
      requireObject(e, "a timeline entry");
      int frame;
      {
        Scope s(*this, "frame");
        // The frame is read before the loop over the keys, since each key is queued under it,
        // wherever it stands in the entry.
        frame = detail::readInt(required(e, "frame", "the frame number"), *this);
        // Frame 0 has to stay unused also because nextInputFrame returns 0 when no input is left.
        if (frame < 1) fail("frames count from 1");
      }
      for (auto& [key, v] : e.items()) {
        // Expectations are checked by `swplay test` after the frame; a run leaves them alone.
        if (key == "frame" || key == "comment" || key == "expect") continue;
        Scope s(*this, key);
        // Each key becomes an entry of its own. Entries of the same frame run in the order they
        // were added, because the timeline sorts stably.
        timeline.add(frame, timelineWork(key, v));
      }
    }
  }

  // Turns one key of an entry into work for its frame. For the keys handled here the value is
  // checked and parsed now, so bad input fails the load and not the run, and the returned function
  // holds its own copies, with no reference to the loader or the Json.
  std::function<void(Engine&)> timelineWork(const std::string& key, const Json& v) {
    if (key == "mouse") {
      Vector2 p;
      FieldTraits<Vector2>::load(p, v, *this);
      return [p](Engine& e) { e.input.pointer = Vector3(p, 0); };
    }
    if (key == "press" || key == "release") {
      std::vector<Key> keys;
      auto one = [&](const Json& k) {
        auto code = keyFromName(detail::readString(k, *this));
        if (!code)
          fail("unknown key \"" + k.get<std::string>() + "\" (key names such as Space, A, MouseLeft)");
        keys.push_back(*code);
      };
      // Accepts a single key name such as "Space" or an array of names, which are pressed or
      // released in the order given.
      eachOf(v, one);
      bool press = key == "press";
      return [keys, press](Engine& e) {
        for (Key k : keys) press ? e.input.press(k) : e.input.release(k);
      };
    }
    if (key == "touches") {
      // Each entry gives the full set of touches, matched to the current ones by index. With
      // touches at (0, 0) and (5, 5), a list holding only (3, 0) gives touch 0 a delta of (3, 0)
      // and the phase Move, while touch 1 gets End. Repeating a point gives a delta of zero and
      // Hold.
      std::vector<Vector2> pts;
      FieldTraits<std::vector<Vector2>>::load(pts, v, *this);
      return [pts](Engine& e) {
        auto& t = e.input.touches;
        for (size_t i = 0; i < pts.size(); ++i) {
          if (i < t.size()) {
            t[i].delta = pts[i] - t[i].position;
            t[i].position = pts[i];
            t[i].phase = t[i].delta == Vector2(0) ? TouchPhase::Hold : TouchPhase::Move;
          } else {
            t.push_back(Touch{static_cast<int>(i), pts[i], Vector2(0), TouchPhase::Start});
          }
        }
        for (size_t i = pts.size(); i < t.size(); ++i) t[i].phase = TouchPhase::End;
      };
    }
    // Both sizes are needed here, while the scene's own "screen" block may give just one of them.
    if (key == "screen") {
      requireObject(v, "{ \"width\": px, \"height\": px }");
      int w = detail::readInt(required(v, "width", "pixels"), *this);
      int h = detail::readInt(required(v, "height", "pixels"), *this);
      if (w <= 0 || h <= 0) fail("screen sizes are positive");
      return [w, h](Engine& e) {
        e.screen.width = w;
        e.screen.height = h;
      };
    }
    if (key == "event") {
      std::vector<std::function<void(Engine&)>> sends;
      auto one = [&](const Json& ev) {
        requireObject(ev, "{ \"to\": object path, \"machine\": name, \"name\": event }");
        std::string to = detail::readString(required(ev, "to", "object path"), *this);
        std::string machineName = ev.contains("machine") ? detail::readString(ev["machine"], *this) : "";
        std::string name = detail::readString(required(ev, "name", "event name"), *this);
        sends.push_back([to, machineName, name](Engine& e) {
          // Object and machine are looked up when the frame comes, so the target may be created
          // during the run. A missing one is logged, and the other events of the entry are still
          // sent.
          StateMachine* m = Runtime::findMachine(e.findPath(to), machineName);
          if (!m) {
            e.logError("Input timeline: no state machine \"" + machineName + "\" on \"" + to + "\"");
            return;
          }
          m->sendEvent(std::string_view(name), EventSender::timeline());
        });
      };
      eachOf(v, one);
      return [sends](Engine& e) {
        for (auto& s : sends) s(e);
      };
    }
    // The built-in keys are tested first, so a catalog key with the name of one of them is never
    // reached.
    if (const TimelineKey* k = catalog.findTimelineKey(key)) return k->parse(v, *this);
    std::string keys = "mouse, press, release, touches, screen, event";
    for (const TimelineKey& k : catalog.timelineKeys) keys += ", " + k.name;
    fail("unknown timeline key \"" + key + "\" (expected frame, " + keys + ")");
  }

  void loadMachineForCopy(const Json& def, StateMachine& m) {
    // A copy has no surrounding document load that would run the deferred work, so it is run here.
    loadMachine(def, m);
    runDeferred();
  }

  // ---- document --------------------------------------------------------------------------
  /// `objects`, when given, holds the elements of the document's "objects" (which then stands as
  /// an empty array): each is built as Json, loaded and freed in turn.
  SceneRunSettings loadDocument(const Json& doc, const JsonReader* objects = nullptr) {
    requireObject(doc, "a scene");
    SceneRunSettings run;
    for (auto& [key, v] : doc.items()) {
      static constexpr std::string_view known[] = {"screen",   "globals", "objects",   "input", "run",
                                                   "settings", "comment", "scenarios", "expect"};
      // "scenarios", "expect" and "comment" are accepted but not read by this method.
      if (std::find(std::begin(known), std::end(known), key) == std::end(known))
        unknownKey(key, "screen, globals, objects, input, run, settings");
    }
    if (doc.contains("screen")) {
      Scope s(*this, "screen");
      const Json& sc = doc["screen"];
      requireObject(sc, "{ \"width\": px, \"height\": px }");
      for (auto& [key, v] : sc.items()) {
        Scope k(*this, key);
        if (key == "width")
          engine.screen.width = detail::readInt(v, *this);
        else if (key == "height")
          engine.screen.height = detail::readInt(v, *this);
        else if (key == "dpi")
          engine.screen.dpi = detail::readFloat(v, *this);
        else
          fail("unknown key \"" + key + "\" (expected width, height, dpi)");
      }
      // Checked after the loop, so it covers the pair as it now stands, including a size the block
      // left unchanged.
      if (engine.screen.width <= 0 || engine.screen.height <= 0) fail("screen sizes are positive");
    }
    if (doc.contains("run")) {
      Scope s(*this, "run");
      const Json& r = doc["run"];
      requireObject(r, "{ \"frames\": n, \"dt\": seconds }");
      for (auto& [key, v] : r.items()) {
        Scope k(*this, key);
        if (key == "frames") {
          run.frames = detail::readInt(v, *this);
          if (run.frames < 1) fail("expected a positive number of frames, got " + v.dump());
        } else if (key == "dt") {
          run.dt = detail::readFloat(v, *this);
          // Written as a negation so that NaN is refused too: NaN > 0 is false. Infinity passes
          // that test and is caught by isfinite.
          if (!(run.dt > 0) || !std::isfinite(run.dt))
            fail("expected a positive, finite number of seconds, got " + v.dump());
        } else
          fail("unknown key \"" + key + "\" (expected frames, dt)");
      }
    }
    if (doc.contains("settings")) {
      Scope s(*this, "settings");
      requireObject(doc["settings"], "settings { key: text }");
      for (auto& [key, v] : doc["settings"].items()) {
        Scope k(*this, key);
        // Settings given outside the scene (player options, environment) win.
        if (!engine.settings.contains(key)) engine.settings[key] = detail::readString(v, *this);
      }
    }
    // Globals have to be in place before the objects, whose machines look variables up while their
    // states are read.
    if (doc.contains("globals")) {
      Scope s(*this, "globals");
      loadVariables(doc["globals"], Runtime::of(engine).globals);
    }
    if (doc.contains("objects")) {
      Scope s(*this, "objects");
      const Json& objs = doc["objects"];
      if (!objs.is_array()) fail("expected an array of objects");
      // When the reader holds the elements back, `objs` is empty and this loop does the work;
      // otherwise the loop below does. The index in the error path is the element's place in the
      // document in both cases.
      if (objects && objects->held()) {
        for (size_t i = 0; i < objects->heldBack(); ++i) {
          Scope si(*this, i);
          loadObject(objects->element(i), nullptr);
        }
      }
      for (size_t i = 0; i < objs.size(); ++i) {
        Scope si(*this, i);
        loadObject(objs[i], nullptr);
      }
    }
    if (doc.contains("input")) {
      Scope s(*this, "input");
      loadTimeline(doc["input"]);
    }
    // Comes last, when every object a path in the document can name has been built.
    runDeferred();
    return run;
  }
};

}  // namespace

std::string readSceneText(const std::filesystem::path& path, std::uint64_t maxBytes) {
  std::string error;
  std::optional<std::string> text = readTextFile(path, maxBytes, error, kJsonReadPadding);
  // The padding asks for spare room behind the text; loadSceneFile passes text.capacity() to the
  // reader so that it knows how much there is. An error that does not start with "cannot" is taken
  // to be about the size limit, so the setting to change is added to it.
  if (!text)
    throw LoadError(path.string(), "",
                    error.starts_with("cannot") ? error : error + " (the setting SWKIT_SCENE_MAX_BYTES)");
  return std::move(*text);
}

Json parseJson(const std::string& text, const std::string& fileName) {
  try {
    return parseBoundedJson(text);
  } catch (const JsonNestingError& e) {
    throw LoadError(fileName, e.path,
                    "nests deeper than " + std::to_string(e.limit) + " levels of arrays and objects");
  } catch (const Json::exception& e) {
    // The byte position is the useful part of the parser's message.
    std::string msg = e.what();
    auto at = msg.find("parse error");
    throw LoadError(fileName, "", "malformed JSON: " + (at == std::string::npos ? msg : msg.substr(at)));
  }
}

namespace {
// Scenes loaded by name later (SceneRegistry) go through the catalog of the first scene. Global
// variables belong to the runtime and outlive scenes, so a scene loaded by name adds only new ones.
void installSceneLoader(Engine& engine, const Catalog& catalog) {
  SceneRegistry& scenes = SceneRegistry::of(engine);
  // The first catalog stays in use. The function below captures it by reference, so the catalog
  // must live as long as scenes can be loaded by name.
  if (scenes.loader) return;
  scenes.loader = [&catalog](Engine& e, Json& doc, const std::string& fileName) {
    // The entries are erased from the caller's document itself. As erase returns the iterator
    // after the removed entry, the loop steps forward by std::next only when it keeps one.
    if (auto g = doc.find("globals"); g != doc.end() && g->is_object())
      for (auto it = g->begin(); it != g->end();)
        it = Runtime::of(e).globals.find(it.key()) ? g->erase(it) : std::next(it);
    loadScene(e, catalog, doc, fileName);
  };
}
}  // namespace

namespace {
SceneRunSettings loadSceneFrom(Engine& engine, const Catalog& catalog, const Json& doc,
                               const std::string& fileName, const JsonReader* objects) {
  installSceneLoader(engine, catalog);
  SceneLoader loader(engine, catalog, fileName);
  // Must be matched by endLoad on both ways out: after a good load, and after the clean-up of a
  // failed one.
  engine.beginLoad();
  try {
    SceneRunSettings r;
    try {
      r = loader.loadDocument(doc, objects);
    } catch (const Json::exception& e) {
      // A value the checks above did not foresee: still a load error, never a crash.
      throw LoadError(fileName, loader.path(), std::string("unexpected value: ") + e.what());
    }
    engine.endLoad();
    return r;
  } catch (...) {
    // Nothing of a failed scene runs: drop what was created (the last first, which the engine
    // takes off the end of its list of roots).
    std::vector<SceneObject*> roots = engine.roots();
    // Works on a copy of the list, since destroying a root changes the engine's own.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) engine.destroyImmediate(*it);
    engine.endLoad();
    throw;
  }
}

/// Hands the pages the heap freed during a load back to the system: building a scene frees as
/// much as it keeps (texts, parsed pieces, scratch), which would otherwise stay resident.
void returnFreedMemory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}
}  // namespace

SceneRunSettings loadScene(Engine& engine, const Catalog& catalog, const Json& doc,
                           const std::string& fileName) {
  return loadSceneFrom(engine, catalog, doc, fileName, nullptr);
}

SceneRunSettings loadSceneFile(Engine& engine, const Catalog& catalog, const std::filesystem::path& path) {
  const std::string file = path.string();
  SceneRunSettings r;
  {
    // One read of the file and one parse. The fast reader takes every well-formed scene; the
    // objects are built as Json one at a time from its tree. What it refuses goes to parseJson,
    // which gives the document or the error (with its position) exactly as before.
    const std::string text = readSceneText(path, sceneMaxBytes(&engine));
    JsonReader reader;
    const bool fast = reader.read(text, text.capacity());
    // The held-back objects are built from `reader` while the scene loads, so it has to outlive
    // the call to loadSceneFrom.
    Json doc = fast ? reader.documentHoldingBack("objects") : parseJson(text, file);
    // Set before loading, so that it is already valid while objects are built. "levels/a.json"
    // gives "levels"; a bare "a.json" has no parent path and gives ".".
    engine.paths.sceneDir = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
    try {
      r = loadSceneFrom(engine, catalog, doc, file, fast ? &reader : nullptr);
    } catch (...) {
      returnFreedMemory();
      throw;
    }
  }
  // The text, the reader and the document ended with the block above, so their memory is among
  // what can be returned.
  returnFreedMemory();
  return r;
}

// Adds one object and its children to an engine that may already hold others. Paths in the tree
// can name those too, because the loader's index is built from all objects of the engine.
SceneObject* loadObjectTree(Engine& engine, const Catalog& catalog, const Json& object, SceneObject* parent,
                            const std::string& fileName) {
  SceneLoader loader(engine, catalog, fileName);
  engine.beginLoad();
  SceneObject* o = nullptr;
  try {
    try {
      o = loader.loadObject(object, parent);
      // Run after the whole tree is built, so its objects can refer to each other in any order.
      loader.runDeferred();
    } catch (const Json::exception& e) {
      throw LoadError(fileName, loader.path(), std::string("unexpected value: ") + e.what());
    }
  } catch (...) {
    if (o) engine.destroyImmediate(o);
    engine.endLoad();
    throw;
  }
  engine.endLoad();
  return o;
}

// Builds `dst` by loading the stored definition of `src` again. Live state, such as current
// variable values or the active state, is therefore not carried over. A source without a catalog
// has nothing to load with, and `dst` is left as it is.
void copyMachine(const StateMachine& src, StateMachine& dst) {
  if (!src.catalog) return;
  SceneLoader loader(dst.engine(), *src.catalog, "instance of " + src.sourceName());
  // loadMachine sets `object` and then puts the earlier value back; setting it here keeps the
  // owner as context for the deferred work that follows.
  loader.object = dst.owner();
  StateMachine* m = &dst;
  loader.loadMachineForCopy(src.definition(), *m);
}

void InputTimeline::add(int frame, std::function<void(Engine&)> work) {
  // Only notes that the order is broken and leaves the sorting to the next reader. Adding frames
  // 3, 5 and then 4 clears the flag at 4, and a later 6 does not set it again.
  if (!entries_.empty() && frame < entries_.back().frame) sorted_ = false;
  entries_.push_back({frame, std::move(work)});
  lastFrame_ = std::max(lastFrame_, frame);
}

void InputTimeline::sortPending() const {
  if (sorted_) return;
  // Entries before next_ are done with and must keep their places, or next_ would point at the
  // wrong one. The sort is stable, so work for the same frame keeps the order it was added in.
  std::stable_sort(entries_.begin() + static_cast<std::ptrdiff_t>(next_), entries_.end(),
                   [](const Entry& a, const Entry& b) { return a.frame < b.frame; });
  sorted_ = true;
}

int InputTimeline::nextInputFrame(int frame) const {
  sortPending();
  // Finds the first pending entry strictly after `frame`. With pending frames 3, 5, 5 and 9,
  // asking for 5 gives 9, and asking for 9 gives 0.
  auto it = std::upper_bound(entries_.begin() + static_cast<std::ptrdiff_t>(next_), entries_.end(), frame,
                             [](int f, const Entry& x) { return f < x.frame; });
  return it == entries_.end() ? 0 : it->frame;
}

void InputTimeline::applyInput() {
  sortPending();
  int f = engine_.frame();
  // Runs the entries of the current frame and drops older ones without running them. With entries
  // at 3, 5, 5 and 9 and the engine at frame 5, the 3 is passed over, both 5s run and next_ stops
  // at the 9. A frame in which this is not called therefore loses its input.
  while (next_ < entries_.size() && entries_[next_].frame <= f) {
    if (entries_[next_].frame == f) entries_[next_].work(engine_);
    ++next_;
  }
}

}  // namespace swkit
