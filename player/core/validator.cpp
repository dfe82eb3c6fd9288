/*
 * Checks a scene in two passes. The first scans the raw JSON, so that many errors can be reported
 * although the loader stops at its first one. The second runs only when the scene loads: it walks
 * the JSON beside the live objects, paired by index, to check fields and to gather the events and
 * texts the scene can send. State machines are checked last, against everything gathered. The
 * functions at the end wrap this for single documents, files and the command line.
 */
#include "player/core/validator.hpp"

#include <algorithm>
#include <iostream>
#include <map>
#include <optional>
#include <set>

#include "platform/engine/text_file.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/fsm_traits.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "player/core/type_defaults.hpp"

namespace swkit {

namespace {

// ---- kinds of declared fields -----------------------------------------------------------------

template <class... T>
std::optional<VarKind> slotKindNamed(std::string_view kind) {
  // The fold over || stops at the first name that matches, because the comma expression then
  // yields true. When none matches, k stays empty, which callers read as a kind that no variable
  // can fill.
  std::optional<VarKind> k;
  (void)((kind == slotKindName<T>() ? (k = KindOf<T>::value, true) : false) || ...);
  return k;
}

/// The element kind of a list kind ("FloatVar[]" gives "FloatVar").
std::string_view baseKind(std::string_view kind) {
  while (kind.ends_with("[]")) kind.remove_suffix(2);
  return kind;
}

/// The variable kind a field of this declared kind reads when bound.
std::optional<VarKind> boundKind(std::string_view kind) {
  kind = baseKind(kind);
  // A target is not among the slot kinds listed below, so it is mapped by hand: when bound, it
  // reads a scene object variable.
  if (kind == FieldTraits<OwnerDefault>::kind()) return VarKind::SceneObject;
  return slotKindNamed<float, int, bool, std::string, Vector2, Vector3, Vector4, Color, Rect, Quaternion,
                       Ref<Object>, Ref<SceneObject>, Ref<Material>, Ref<Texture2D>>(kind);
}

/// A member of a JSON object, or null (which iterates as empty) when it is missing.
const Json& child(const Json& j, const char* key) {
  // Static, so that the reference returned for a missing member stays valid after the call.
  // Otherwise the result points into `j`, which must outlive it.
  static const Json missing;
  return j.is_object() && j.contains(key) ? j[key] : missing;
}

// Only the exact form { "var": null } counts; with a second member beside "var" it is not a none
// binding.
bool isNoneBinding(const Json& j) {
  return j.is_object() && j.size() == 1 && j.contains("var") && j["var"].is_null();
}

/// "a float", "an int".
std::string kindWithArticle(VarKind k) {
  std::string n(varKindName(k));
  return (std::string_view("aeiou").find(n[0]) != std::string_view::npos ? "an " : "a ") + n;
}

// Dumping as JSON also escapes, so a name that holds a quote or a newline stays readable on one
// line.
std::string inQuotes(std::string_view s) { return Json(std::string(s)).dump(); }

std::string inQuotesList(const std::vector<std::string>& names) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + inQuotes(names[i]);
  return s;
}

// Timeline keys the loader itself understands; other keys belong to modules.
bool builtinTimelineKey(std::string_view k) {
  for (std::string_view b :
       {"frame", "comment", "expect", "mouse", "press", "release", "touches", "screen", "event"})
    if (k == b) return true;
  return false;
}

using KindTable = std::map<std::string, VarKind, std::less<>>;

// Takes declarations with a single member whose key is a kind name: { "speed": { "float": 2 } }
// gives speed the float kind. Declarations of another shape are left out, so the table holds no
// entry for them.
KindTable readKinds(const Json& vars) {
  KindTable t;
  if (!vars.is_object()) return t;
  for (auto& [name, decl] : vars.items())
    if (decl.is_object() && decl.size() == 1)
      if (auto k = varKindFromName(decl.begin().key())) t.emplace(name, *k);
  return t;
}

struct SentEvent {
  std::string name;
  size_t state = 0;  ///< index of the sending action's state
  std::string path;
};

// One loaded machine beside its JSON. walkMachine fills it, timelineEvent adds to it and
// checkMachine reads it. The pointers own nothing: they lead into the checker's engine and into
// the document, so both must stay alive until the checks end.
struct MachineInfo {
  StateMachine* machine = nullptr;
  const Json* json = nullptr;
  std::string path;
  std::vector<SentEvent> sent;                                ///< by the machine's own actions
  std::vector<std::pair<std::string, std::string>> timeline;  ///< (event, path) from the input timeline
};

// Holds the state of one check and serves for a single run(), which moves the findings out. The
// catalog and the document are kept by reference and must outlive it.
class Checker {
public:
  Checker(const Catalog& c, const Json& doc, std::string file, std::filesystem::path sceneDir)
      : catalog_(c), doc_(doc), file_(std::move(file)), engine_(&c), defaults_(c) {
    // Must be set before run() loads the scene, since relative names resolve from this folder.
    engine_.paths.sceneDir = std::move(sceneDir);
  }

  std::vector<CheckIssue> run() {
    if (doc_.is_object()) {
      // Globals come first because the object scan looks up each bound name among them when the
      // machine has no variable of that name.
      globals_ = readKinds(child(doc_, "globals"));
      prescanObjects(child(doc_, "objects"), "/objects");
    }
    try {
      loadScene(engine_, catalog_, doc_, file_);
    } catch (const LoadError& e) {
      // The loader stops at its first error; the scan above has reported those it could see.
      if (!errorPaths_.count(e.jsonPath)) add(CheckIssue::Level::Error, e.jsonPath, e.message);
      // After a failed load there is no complete scene to compare with the file, so the second
      // pass is skipped and only the findings so far are returned.
      return std::move(issues_);
    }
    // Has to be filled before walkObjects, whose target checks go through findPath. Roots that
    // share a name keep the engine's order, which decides which one is found first.
    for (SceneObject* r : engine_.roots()) rootsByName_[std::string(r->name())].push_back(r);
    walkObjects(child(doc_, "objects"), engine_.roots(), "/objects");
    collectVariableTexts();
    scanTimeline(child(doc_, "input"));
    // Last, because a transition counts as unsent only when no text in the whole scene names its
    // event; walkObjects, collectVariableTexts and scanTimeline must all have added theirs by now.
    for (MachineInfo& m : machines_) checkMachine(m);
    return std::move(issues_);
  }

private:
  /// The object at `path` as Engine::findPath finds it (the first root of that name whose subtree
  /// holds the rest), with the roots indexed by name: a scene of many roots is checked in time
  /// linear in its size, not in the square of it.
  SceneObject* findPath(std::string_view path) const {
    if (path.empty()) return nullptr;
    const size_t slash = path.find('/');
    // For "a/b/c" this looks up the roots named "a", and the rest, "b/c", is searched below each.
    // Without a slash, substr with npos takes the whole path as the root's name.
    const auto named = rootsByName_.find(path.substr(0, slash));
    if (named == rootsByName_.end()) return nullptr;
    for (SceneObject* r : named->second) {
      // A root on its way out is passed over, so a later root of the same name can still match.
      if (r->destroying()) continue;
      if (slash == std::string_view::npos) return r;
      if (SceneObject* f = r->find(path.substr(slash + 1))) return f;
    }
    return nullptr;
  }

  void add(CheckIssue::Level l, std::string path, std::string message) {
    // The path is copied here before it is moved into the issue below. Only errors are remembered,
    // so a warning at the same path does not hide a load error there.
    if (l == CheckIssue::Level::Error) errorPaths_.insert(path);
    issues_.push_back({l, file_, std::move(path), std::move(message)});
  }
  void error(std::string path, std::string m) {
    add(CheckIssue::Level::Error, std::move(path), std::move(m));
  }
  void warning(std::string path, std::string m) {
    add(CheckIssue::Level::Warning, std::move(path), std::move(m));
  }

  // ---- before loading: what the loader would stop at, all of it ------------------------------

  void prescanObjects(const Json& objs, const std::string& path) {
    if (!objs.is_array()) return;
    for (size_t i = 0; i < objs.size(); ++i) {
      const Json& o = objs[i];
      if (!o.is_object()) continue;
      std::string p = path + "/" + std::to_string(i);
      const Json& comps = child(o, "components");
      if (comps.is_array())
        for (size_t k = 0; k < comps.size(); ++k) {
          const Json& c = comps[k];
          // The default is a Json, not a string, so a "type" that is a number or a list simply
          // compares unequal instead of throwing.
          if (c.is_object() && c.value("type", Json()) == StateMachine::kTypeName)
            prescanMachine(c, p + "/components/" + std::to_string(k));
        }
      prescanObjects(child(o, "children"), p + "/children");
    }
  }

  // Reports the unknown states, unusable constants and wrong bindings of one machine from its JSON
  // alone. Malformed parts are stepped over rather than reported, so the scan goes on to the parts
  // after them.
  void prescanMachine(const Json& m, const std::string& mp) {
    KindTable local = readKinds(child(m, "variables"));
    std::set<std::string, std::less<>> names;
    const Json& states = child(m, "states");
    if (!states.is_array()) return;  // a load error; the loader reports it
    // All names are gathered before any transition is looked at, since a transition may lead to a
    // state that stands later in the list.
    for (const Json& s : states)
      if (s.is_object() && s.contains("name") && s["name"].is_string())
        names.insert(s["name"].get<std::string>());
    auto transitions = [&](const Json& t, const std::string& tp) {
      if (!t.is_object()) return;
      for (auto& [event, target] : t.items())
        if (target.is_string() && !names.count(target.get<std::string>()))
          error(tp + "/" + event, "unknown state " + inQuotes(target.get<std::string>()));
    };
    if (m.contains("start") && m["start"].is_string() && !names.count(m["start"].get<std::string>()))
      error(mp + "/start", "unknown state " + inQuotes(m["start"].get<std::string>()));
    for (size_t i = 0; i < states.size(); ++i) {
      const Json& s = states[i];
      if (!s.is_object()) continue;
      std::string sp = mp + "/states/" + std::to_string(i);
      transitions(child(s, "transitions"), sp + "/transitions");
      const Json& acts = child(s, "actions");
      if (!acts.is_array()) continue;
      for (size_t j = 0; j < acts.size(); ++j) {
        const Json& a = acts[j];
        if (!a.is_object() || !a.contains("type") || !a["type"].is_string()) continue;
        const TypeInfo* t = catalog_.find(a["type"].get<std::string>());
        // The catalog also knows components, and a component's type name is no action, so the
        // fields of such an entry are not scanned.
        if (!t || t->role != TypeRole::Action) continue;
        std::string ap = sp + "/actions/" + std::to_string(j);
        for (auto& [key, v] : a.items())
          if (const FieldDesc* f = t->field(key); f && !f->hidden) {
            // Value and bindings are checked apart: the first ignores which variable is named, the
            // second looks at nothing but that. One parameter can therefore produce findings from
            // both.
            prescanValue(*t, *f, v, ap + "/" + key);
            prescanBindings(v, *f, ap + "/" + key, local);
          }
      }
    }
    transitions(child(m, "globalTransitions"), mp + "/globalTransitions");
  }

  /// A constant the parameter cannot hold (the loader's message with the kind it needs), and a
  /// constant given to an output, which keeps what the action stores where nothing reads it.
  void prescanValue(const TypeInfo& t, const FieldDesc& f, const Json& v, const std::string& path) {
    if (f.output) {
      outputConstants(f, v, path);
      return;
    }
    // Bindings are the next step's; bound to nothing here, the value is read as the loader reads it.
    if (std::optional<LoadError> e = defaults_.tryLoad(t, f, unbound(v), file_, path))
      error(e->jsonPath, e->message + " (" + inQuotes(f.name) + " is a " + f.kind + ")");
  }

  // Lists are taken apart so that the finding points at the element: for a list output "store"
  // given [{ "var": "x" }, 3], only ".../store/1" is reported.
  void outputConstants(const FieldDesc& f, const Json& v, const std::string& path) {
    if (v.is_array() && f.kind.ends_with("[]")) {
      for (size_t i = 0; i < v.size(); ++i) outputConstants(f, v[i], path + "/" + std::to_string(i));
      return;
    }
    // Null and any binding, even one to nothing, are no constants and pass here.
    if (v.is_null() || (v.is_object() && v.contains("var"))) return;
    auto want = boundKind(f.kind);
    std::string kind = want ? kindWithArticle(*want) : "a " + f.kind;
    error(path, inQuotes(f.name) + " is an output: the action stores " + kind +
                    " there, and a constant keeps it where nothing reads it; bind " + kind +
                    " variable ({ \"var\": NAME })");
  }

  /// `v` with every variable binding made a binding to nothing.
  static Json unbound(const Json& v) {
    // { "var": "speed" } becomes { "var": null }, with any other members such as "type" kept.
    // Lists and objects are rebuilt member by member on a copy, so the document itself stays as it
    // was read.
    if (v.is_object() && v.contains("var") && v["var"].is_string()) {
      Json copy = v;
      copy["var"] = nullptr;
      return copy;
    }
    if (!v.is_object() && !v.is_array()) return v;
    Json copy = v;
    for (auto& x : copy) x = unbound(x);
    return copy;
  }

  // Descends through lists and plain objects until it meets an object with a "var" member,
  // extending the path on the way, so bindings nested inside a structured value are found too.
  void prescanBindings(const Json& v, const FieldDesc& f, const std::string& path, const KindTable& local) {
    if (v.is_array()) {
      for (size_t i = 0; i < v.size(); ++i) prescanBindings(v[i], f, path + "/" + std::to_string(i), local);
      return;
    }
    if (!v.is_object()) return;
    if (!v.contains("var")) {
      for (auto& [k, x] : v.items()) prescanBindings(x, f, path + "/" + k, local);
      return;
    }
    if (!v["var"].is_string()) return;
    std::string name = v["var"].get<std::string>();
    // The machine's own variables hide globals of the same name, so the global table is asked only
    // when the local one has no entry.
    auto it = local.find(name);
    std::optional<VarKind> have;
    if (it != local.end())
      have = it->second;
    else if (auto g = globals_.find(name); g != globals_.end())
      have = g->second;
    if (!have) {
      error(path + "/var", "unknown variable " + inQuotes(name));
      return;
    }
    if (v.size() == 1) {
      // A binding with no other member takes its expected kind from the field's declaration. For a
      // list field that is the element's kind: "FloatVar[]" expects a float for each element.
      auto want = boundKind(f.kind);
      // A declared kind that no variable kind stands for gives nothing to compare with, so the
      // known name is enough.
      if (!want) return;
      // An output is written back: only a variable of its own kind keeps all of what it stores.
      if (f.output && *have != *want)
        error(path + "/var", "variable " + inQuotes(name) + " is " + kindWithArticle(*have) + ", but " +
                                 inQuotes(f.name) + " is an output that stores " + kindWithArticle(*want) +
                                 ": bind " + kindWithArticle(*want) + " variable");
      else if (!convertible(*have, *want))
        error(path + "/var", "variable " + inQuotes(name) + " is " + kindWithArticle(*have) +
                                 ", expected a variable that gives " + kindWithArticle(*want));
    } else if (v.contains("type") && v["type"].is_string()) {
      // An any-kind parameter names the kind it carries beside the variable.
      auto carried = varKindFromName(v["type"].get<std::string>());
      // Only a warning, and only when "type" names a known kind; an unknown kind name is passed
      // over here.
      if (carried && *carried != *have)
        warning(path + "/var", "variable " + inQuotes(name) + " is " + kindWithArticle(*have) +
                                   "; this parameter carries " + kindWithArticle(*carried));
    }
  }

  // ---- after loading: the file beside what it became -----------------------------------------

  void walkObjects(const Json& objs, const std::vector<SceneObject*>& live, const std::string& path) {
    if (!objs.is_array()) return;
    // File and live scene are paired by position. Stopping at the shorter list keeps both indexes
    // valid if loading left a different number of objects than the file lists.
    for (size_t i = 0; i < objs.size() && i < live.size(); ++i) {
      const Json& oj = objs[i];
      SceneObject* o = live[i];
      std::string p = path + "/" + std::to_string(i);
      const Json& comps = child(oj, "components");
      for (size_t k = 0; k < comps.size() && k < o->components().size(); ++k) {
        Component* c = o->components()[k];
        const Json& cj = comps[k];
        if (c->typeName() != cj.value("type", std::string())) continue;  // changed by its own callbacks
        std::string cp = p + "/components/" + std::to_string(k);
        if (auto* m = dynamic_cast<StateMachine*>(c)) {
          walkMachine(*m, cj, cp);
        } else if (const TypeInfo* t = catalog_.find(c->typeName())) {
          // Outside a machine there is no state an event could be sent from and no machine to look
          // variables up in, so both of those arguments are null.
          checkFields(*t, cj, c, cp, nullptr, o, nullptr);
        }
      }
      walkObjects(child(oj, "children"), o->children(), p + "/children");
    }
  }

  void walkMachine(StateMachine& m, const Json& mj, const std::string& mp) {
    // The reference holds only until the next machine is added, as the vector may then move its
    // entries. Nothing below adds one.
    MachineInfo& info = machines_.emplace_back();
    info.machine = &m;
    info.json = &mj;
    info.path = mp;
    const Json& states = child(mj, "states");
    for (size_t i = 0; i < states.size() && i < m.states().size(); ++i) {
      const Json& acts = child(states[i], "actions");
      const State& s = *m.states()[i];
      for (size_t j = 0; j < acts.size() && j < s.actions.size(); ++j) {
        const TypeInfo* t = catalog_.find(s.actions[j]->typeName());
        if (!t) continue;
        std::string ap = mp + "/states/" + std::to_string(i) + "/actions/" + std::to_string(j);
        // checkFields does not know which state the action belongs to, so the events come back in
        // a list of their own and get the state's index afterwards.
        std::vector<std::pair<std::string, std::string>> events;
        checkFields(*t, acts[j], s.actions[j], ap, &m, m.owner(), &events);
        for (auto& [name, path] : events) info.sent.push_back({name, i, path});
      }
    }
  }

  /// Required fields, component checks and the type's own check of one action or component.
  void checkFields(const TypeInfo& t, const Json& j, const void* obj, const std::string& path,
                   const StateMachine* m, SceneObject* owner,
                   std::vector<std::pair<std::string, std::string>>* events) {
    // Chooses the word for the message only; actions and components go through the same checks.
    const char* what = t.role == TypeRole::Action ? "parameter" : "field";
    for (const FieldDesc& f : t.fields) {
      if (f.hidden || !f.dump) continue;
      Json value = f.dump(obj);
      // `value` is what the field holds after loading, `given` what the file wrote. When the file
      // left the field out, a finding points at the action or component itself, since the field
      // has no path there.
      const Json* given = j.contains(f.name) ? &j[f.name] : nullptr;
      std::string fp = path + "/" + f.name;
      std::string_view kind = baseKind(f.kind);
      if (kind == "string" || kind == slotKindName<std::string>()) collectTexts(value);
      if (events && kind == FieldTraits<StateEvent>::kind()) collectEvents(value, fp, *events);
      if (f.required) {
        // Left out, the field keeps its default (the reset hook's, for actions): that may be a value.
        const Json& stored = given ? *given : defaults_.of(t)[static_cast<size_t>(&f - t.fields.data())];
        // A cleared target means the owner; otherwise cleared (null) or none is unset.
        bool unset = stored.is_null() ? kind != FieldTraits<OwnerDefault>::kind() : isNoneBinding(stored);
        if (unset)
          error(given ? fp : path, "required " + std::string(what) + " " + inQuotes(f.name) + " is not set");
      }
      if (!f.mustCarry.empty()) checkCarries(f, value, given ? fp : path, m, owner);
    }
    // Events the type declares it sends by itself count as sent, so transitions on them draw no
    // warning.
    texts_.insert(t.sends.begin(), t.sends.end());
    if (t.check)
      if (std::string text = t.check(obj); !text.empty()) error(path, text);
  }

  void checkCarries(const FieldDesc& f, const Json& value, const std::string& path, const StateMachine* m,
                    SceneObject* owner) {
    if (value.is_array()) {
      for (size_t i = 0; i < value.size(); ++i)
        checkCarries(f, value[i], path + "/" + std::to_string(i), m, owner);
      return;
    }
    // A target that cannot be settled from the loaded scene comes back null and passes without a
    // finding, since only a run could tell what it names.
    SceneObject* o = resolveTarget(value, m, owner);
    if (o && !o->componentOfType(f.mustCarry))
      error(path, inQuotes(f.name) + " names " + inQuotes(o->path()) + ", which carries no " + f.mustCarry);
  }

  /// The object a dumped target or object field names, when the file fixes it (else nullptr).
  SceneObject* resolveTarget(const Json& v, const StateMachine* m, SceneObject* owner) {
    // The word "owner" stands for the object that carries the machine or component; any other text
    // is taken as a path from the roots.
    if (v.is_string()) return v.get<std::string>() == "owner" ? owner : findPath(v.get<std::string>());
    if (!v.is_object() || !v.contains("var") || !v["var"].is_string()) return nullptr;
    // Bound to a variable: the variable's value from the file, when it has one.
    Variable* var = Runtime::of(engine_).lookup(m, v["var"].get<std::string>());
    if (!var) return nullptr;
    if (var->kind() == VarKind::SceneObject) return var->raw().sceneObject.get();
    // An object variable may hold something other than a scene object. The cast then gives null
    // and the component check is left out.
    if (var->kind() == VarKind::Object) return dynamic_cast<SceneObject*>(var->raw().object.get());
    return nullptr;
  }

  /// Texts of a field's value (deep: of every member of a JSON value).
  void collectTexts(const Json& v, bool deep = false) {
    // Objects are entered only when `deep` is set. For a dumped field they are left alone, so the
    // variable name in { "var": "HIT" } is not mistaken for a text that names the event HIT.
    if (v.is_string()) texts_.insert(v.get<std::string>());
    if (v.is_array() || (deep && v.is_object()))
      for (const Json& x : v) collectTexts(x, deep);
  }

  static void collectEvents(const Json& v, const std::string& path,
                            std::vector<std::pair<std::string, std::string>>& out) {
    // An empty name means no event was chosen. A bound event dumps as an object and adds nothing
    // here, because its name is not fixed by the field.
    if (v.is_string() && !v.get<std::string>().empty()) out.emplace_back(v.get<std::string>(), path);
    if (v.is_array())
      for (size_t i = 0; i < v.size(); ++i) collectEvents(v[i], path + "/" + std::to_string(i), out);
  }

  void collectVariableTexts() {
    // A string variable may hold the name of an event, so its value after loading counts as a
    // possible sender.
    auto fromSet = [this](const VariableSet& set) {
      for (const auto& v : set.all())
        if (v->kind() == VarKind::String) texts_.insert(v->raw().s);
    };
    fromSet(Runtime::of(engine_).globals);
    for (const MachineInfo& m : machines_) fromSet(m.machine->variables);
  }

  void scanTimeline(const Json& input) {
    for (size_t i = 0; i < input.size(); ++i) {
      const Json& e = input[i];
      std::string ep = "/input/" + std::to_string(i);
      for (auto& [key, v] : e.items()) {
        if (key == "event") {
          // An entry without "frame" reads as 0, which keeps it clear of the frame 1 warning in
          // timelineEvent.
          int frame = e.value("frame", 0);
          if (v.is_array())
            for (size_t k = 0; k < v.size(); ++k)
              timelineEvent(v[k], ep + "/event/" + std::to_string(k), frame);
          else
            timelineEvent(v, ep + "/event", frame);
        } else if (!builtinTimelineKey(key)) {
          collectTexts(v, true);  // a module's key may carry event names (widget notifications)
        }
      }
    }
  }

  void timelineEvent(const Json& ev, const std::string& path, int frame) {
    std::string to = ev.value("to", std::string());
    std::string machine = ev.value("machine", std::string());
    std::string name = ev.value("name", std::string());
    // findPath may give null for `to`; a missing object and a missing machine both end in the
    // error below.
    StateMachine* m = Runtime::findMachine(findPath(to), machine);
    if (!m) {
      error(path, "no state machine " + (machine.empty() ? std::string() : inQuotes(machine) + " ") + "on " +
                      inQuotes(to));
      return;
    }
    if (frame == 1) {
      // The input of a frame comes before machines start, so no state is active yet to take it.
      warning(
          path,
          "machines start after the input of frame 1, so this event reaches no state; send it at frame 2");
      // Returns before the event is recorded, so an event sent at frame 1 does not count as sent
      // in checkMachine either.
      return;
    }
    // Recorded only with the machine it is addressed to, so it does not count as sent for other
    // machines that have a transition of the same name.
    for (MachineInfo& info : machines_)
      if (info.machine == m) info.timeline.emplace_back(name, path);
  }

  void checkMachine(const MachineInfo& info) {
    const Json& mj = *info.json;
    const Json& states = child(mj, "states");
    std::string label = inQuotes(info.machine->sourceName());
    // Which states handle which event.
    std::map<std::string, std::vector<size_t>, std::less<>> handled;
    std::set<std::string, std::less<>> global;
    auto stateName = [&](size_t i) { return states[i]["name"].get<std::string>(); };
    // Maps each event to the states that handle it, in state order: if states 0 and 2 have a
    // transition on HIT, handled["HIT"] is {0, 2}.
    for (size_t i = 0; i < states.size(); ++i)
      for (auto& [event, target] : child(states[i], "transitions").items()) handled[event].push_back(i);
    for (auto& [event, target] : child(mj, "globalTransitions").items()) global.insert(event);

    // Events sent from a state act only through that state's or the global transitions.
    std::set<std::string, std::less<>> senders = texts_;
    for (const SentEvent& s : info.sent) {
      // Noted before any of the exits below, so an event counts as sent even when its own use is
      // reported.
      senders.insert(s.name);
      // A global transition applies whichever state is active, so the sender's own transitions
      // need no look.
      if (global.count(s.name)) continue;
      auto it = handled.find(s.name);
      if (it == handled.end()) {
        error(s.path, "event " + inQuotes(s.name) + " has no transition in any state of " + label);
        continue;
      }
      // With HIT handled in states 0 and 2, sending it from state 2 is fine, while sending it from
      // state 1 gives the warning that names states 0 and 2. An event that no state handles at all
      // was reported as an error above.
      if (std::find(it->second.begin(), it->second.end(), s.state) != it->second.end()) continue;
      std::vector<std::string> where;
      for (size_t i : it->second) where.push_back(stateName(i));
      warning(s.path, "event " + inQuotes(s.name) + " has no transition in state " +
                          inQuotes(stateName(s.state)) + " (only in " + inQuotesList(where) + ")");
    }
    // Which state is active when a timeline event arrives is not known without running, so it is
    // enough that some state or global transition handles it.
    for (const auto& [name, path] : info.timeline) {
      senders.insert(name);
      if (!handled.count(name) && !global.count(name))
        warning(path, "event " + inQuotes(name) + " has no transition in any state of " + label);
    }

    // Transitions on events that nothing in the scene names (texts include the events types
    // declare they send on their own).
    auto unsent = [&](const Json& t, const std::string& tp) {
      // FINISHED is left out because the machine raises it itself once a state's actions are done;
      // no sender would be found for it.
      for (auto& [event, target] : t.items())
        if (event != "FINISHED" && !senders.count(event))
          warning(tp + "/" + event,
                  "no action, timeline entry or text in the scene sends " + inQuotes(event));
    };
    for (size_t i = 0; i < states.size(); ++i)
      unsent(child(states[i], "transitions"), info.path + "/states/" + std::to_string(i) + "/transitions");
    unsent(child(mj, "globalTransitions"), info.path + "/globalTransitions");

    // FINISHED never comes to a state whose every action repeats every frame.
    for (size_t i = 0; i < states.size() && i < info.machine->states().size(); ++i) {
      if (!child(states[i], "transitions").contains("FINISHED")) continue;
      const State& s = *info.machine->states()[i];
      // Without this, a state with no actions would keep `repeating` true and be warned about
      // although nothing in it repeats.
      if (s.actions.empty()) continue;
      bool repeating = true;
      for (const StateAction* a : s.actions) repeating = repeating && runsEveryFrame(*a);
      if (repeating)
        warning(
            info.path + "/states/" + std::to_string(i) + "/transitions/FINISHED",
            "every action of state " + inQuotes(s.name) +
                " repeats every frame (everyFrame is set); FINISHED comes only if each finishes by itself");
    }

    // States that no chain of transitions from the start state reaches.
    const State* start = info.machine->startState();
    // Without a start state there is nothing to measure from, and the message below needs its
    // name.
    if (!start) return;
    for (size_t i : unreachableStates(*info.machine))
      warning(info.path + "/states/" + std::to_string(i), "state " + inQuotes(stateName(i)) +
                                                              " cannot be reached from the start state " +
                                                              inQuotes(start->name));
  }

  /// An action whose everyFrame flag is set to a constant true repeats and never finishes.
  bool runsEveryFrame(const StateAction& a) const {
    const TypeInfo* t = catalog_.find(a.typeName());
    const FieldDesc* f = t ? t->field("everyFrame") : nullptr;
    // A flag bound to a variable dumps as an object, not as true, so such an action does not count
    // as repeating: its value may change during a run.
    return f && f->dump && f->dump(&a) == Json(true);
  }

  const Catalog& catalog_;
  const Json& doc_;
  std::string file_;
  Engine engine_;
  TypeDefaults defaults_;
  KindTable globals_;
  std::vector<MachineInfo> machines_;
  // Strings that may name an event, from fields, variables, timeline keys of modules and the
  // events types declare. Any match silences the unsent warning, so it errs towards saying
  // nothing.
  std::set<std::string, std::less<>> texts_;
  // Paths already reported as errors, so that run() does not repeat the loader's error for the
  // same place.
  std::set<std::string, std::less<>> errorPaths_;
  std::vector<CheckIssue> issues_;
  std::map<std::string, std::vector<SceneObject*>, std::less<>> rootsByName_;
};

}  // namespace

std::vector<size_t> unreachableStates(const StateMachine& m) {
  std::vector<size_t> out;
  const State* start = m.startState();
  if (!start) return out;
  std::set<const State*> reached{start};
  std::vector<const State*> todo{start};
  // Targets of global transitions count as reached from the outset, since these apply in any
  // state. insert().second is true only the first time, so each state is queued once and cycles
  // come to an end.
  for (const Transition& t : m.globalTransitions())
    if (t.target && reached.insert(t.target).second) todo.push_back(t.target);
  while (!todo.empty()) {
    const State* s = todo.back();
    todo.pop_back();
    for (const Transition& t : s->transitions)
      if (t.target && reached.insert(t.target).second) todo.push_back(t.target);
  }
  // If A starts and leads to B, and C leads to A but nothing leads to C, the result is {2}.
  for (size_t i = 0; i < m.states().size(); ++i)
    if (!reached.count(m.states()[i].get())) out.push_back(i);
  return out;
}

std::string formatIssue(const CheckIssue& i) {
  return std::string(i.isError() ? "error: " : "warning: ") + i.file + ": " +
         (i.path.empty() ? "/" : i.path) + ": " + i.message;
}

std::vector<CheckIssue> checkScene(const Catalog& catalog, const Json& doc, const std::string& fileName) {
  // Without a scene folder, relative names resolve from the working folder.
  return Checker(catalog, doc, fileName, ".").run();
}

std::vector<CheckIssue> checkScene(const Catalog& catalog, const Json& doc, const std::string& fileName,
                                   const std::filesystem::path& sceneDir) {
  // The findings own their texts, so they stay valid after the checker, its engine and the
  // document are gone.
  return Checker(catalog, doc, fileName, sceneDir).run();
}

std::string boundKindName(std::string_view declaredKind) {
  const std::optional<VarKind> k = boundKind(declaredKind);
  return k ? std::string(varKindName(*k)) : std::string();
}

std::vector<CheckIssue> checkSceneFile(const Catalog& catalog, const std::filesystem::path& path) {
  Json doc;
  try {
    doc = parseJson(readSceneText(path, sceneMaxBytes()), path.string());
  } catch (const LoadError& e) {
    // A file that cannot be read or parsed leaves nothing to check, so the failure itself becomes
    // the only finding, in the same form as the others.
    return {{CheckIssue::Level::Error, e.file, e.jsonPath, e.message}};
  }
  // A bare name such as "a.json" has an empty parent path; "." stands in for it.
  return Checker(catalog, doc, path.string(), path.parent_path().empty() ? "." : path.parent_path()).run();
}

int printIssues(const std::vector<CheckIssue>& issues, std::ostream& out) {
  int errors = 0, warnings = 0;
  for (const CheckIssue& i : issues) {
    out << formatIssue(i) << '\n';
    (i.isError() ? errors : warnings) += 1;
  }
  out << errors << (errors == 1 ? " error, " : " errors, ") << warnings
      << (warnings == 1 ? " warning" : " warnings") << '\n';
  return errors;
}

void addCheckCommand(CLI::App& app, const Catalog& catalog, int& exitCode) {
  auto* cmd =
      app.add_subcommand("check", "Load scene files without running them and report misconfiguration");
  // Shared, because the option writes into the vector and the callback reads it during parsing,
  // long after this function has returned. The catalog and exitCode are captured by reference and
  // must live that long too.
  auto scenes = std::make_shared<std::vector<std::string>>();
  cmd->add_option("scenes", *scenes, "Scene files (JSON)")->required()->type_name("SCENE");
  cmd->callback([scenes, &catalog, &exitCode] {
    std::vector<CheckIssue> all;
    for (const std::string& s : *scenes) {
      auto issues = checkSceneFile(catalog, s);
      all.insert(all.end(), issues.begin(), issues.end());
    }
    // Findings of all the files are printed together with one total. Warnings alone leave the exit
    // code at 0.
    exitCode = printIssues(all, std::cout) > 0 ? 1 : 0;
  });
}

void addStrictOption(CLI::App& run, const Catalog& catalog) {
  auto strict = std::make_shared<bool>(false);
  run.add_flag("--strict", *strict,
               "Check the scene first (as swplay check does); do not run it when there is an error");
  // Runs once the subcommand's options are read, before its own callback runs the scene.
  run.parse_complete_callback([&run, &catalog, strict] {
    if (!*strict) return;
    // Looks the option up by name, so the run subcommand must have one called "scene" by the time
    // it is parsed.
    auto issues = checkSceneFile(catalog, run.get_option("scene")->as<std::string>());
    if (issues.empty()) return;
    // Throwing leaves the parse before the subcommand's own callback, so the scene does not run
    // and the error carries exit code 1. With warnings only, they are printed and the run goes on.
    if (printIssues(issues, std::cerr) > 0) throw CLI::RuntimeError(1);
  });
}

}  // namespace swkit
