/*
 * Edits a scene file on request and answers each request with the scene as a page shows it. An
 * edit is made as splices in a copy of the text, the copy is loaded into a throwaway engine, and
 * only a text that loads replaces the current one and adds an undo step. The small functions at
 * the top check what a request gives and throw a refusal that apply turns into a 400. Saving
 * compares the file with the bytes last read or written before it writes. EditWorker passes the
 * requests to the editor one at a time on its own thread, so the editor itself takes no lock.
 */
#include "player/live_page/scene_editor.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include <fmt/format.h>

#include "platform/engine/engine.hpp"
#include "platform/engine/root_file.hpp"
#include "platform/engine/text_file.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "platform/fsm/variable.hpp"
#include "player/core/graph.hpp"
#include "player/core/player.hpp"
#include "player/core/validator.hpp"

namespace swkit::live_page {

namespace {

/// A request's refusal: a 400 with its message, nothing changed.
struct Refused {
  std::string why;
};

// Refused is not a std::exception, so neither the handler in machineAt nor the one in
// EditWorker::run would catch it. Whatever can refuse must therefore run beneath
// SceneEditor::apply, which does.
[[noreturn]] void refuse(std::string why) { throw Refused{std::move(why)}; }

// Dumping as JSON escapes quotes and control characters, so the name a"b shows in a message as
// "a\"b".
std::string quote(std::string_view s) { return Json(std::string(s)).dump(); }

/// A string member of the request.
std::string field(const Json& request, const char* key) {
  // On a request that is not an object, find gives end(), so an array or a null is refused here
  // like a missing member.
  const auto it = request.find(key);
  if (it == request.end() || !it->is_string()) refuse(fmt::format("expected \"{}\": a string", key));
  return it->get<std::string>();
}

/// A name for a new state, event or variable: not empty, not too long, no control characters.
std::string name(const Json& request, const char* key, const char* what) {
  std::string n = field(request, key);
  // Only spaces count as blank here; a name of tabs is refused further down as control characters.
  if (n.empty() || std::all_of(n.begin(), n.end(), [](char c) { return c == ' '; }))
    refuse(fmt::format("the {} needs a name", what));
  // The length is in bytes, so a character outside ASCII counts two or more in UTF-8.
  if (n.size() > SceneEditor::kMaxName)
    refuse(fmt::format("a {} name is at most {} bytes", what, SceneEditor::kMaxName));
  // Without the cast, a signed char would make the bytes of UTF-8 characters negative, thus below
  // 0x20, and refuse names with accents.
  if (std::any_of(n.begin(), n.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    refuse(fmt::format("a {} name has no control characters", what));
  return n;
}

// Reads an index that must be below count; with a count of 0 every value is refused. For a list of
// three actions, moving passes 3 and accepts 0 to 2, while adding passes 4 so that 3, the place
// after the last, is accepted too. A number written 1.0 is not an integer and is refused.
size_t index(const Json& request, const char* key, size_t count, const char* what) {
  const auto it = request.find(key);
  if (it == request.end() || !it->is_number_integer() || it->get<long long>() < 0 ||
      it->get<long long>() >= static_cast<long long>(count))
    refuse(fmt::format("expected \"{}\": the index of {} (0 to {})", key, what, count == 0 ? 0 : count - 1));
  return static_cast<size_t>(it->get<long long>());
}

// Gives a shared null when j is not an object or lacks the key. A null has size 0, iterates as
// empty, contains nothing and equals no string, so callers loop and compare without checking
// first. The result refers into j, which must outlive it.
const Json& member(const Json& j, const char* key) {
  static const Json missing;
  return j.is_object() && j.contains(key) ? j[key] : missing;
}

/// The machine a request names by its JSON pointer: a StateMachine component of an object.
const Json& machineAt(const Json& doc, const std::string& pointer) {
  // A cheap test of the shape, for a helpful message. It does not prove the path is well placed;
  // the check of the type at the end decides what is accepted.
  if (!pointer.starts_with("/objects/") || pointer.find("/components/") == std::string::npos)
    refuse("expected \"machine\": the JSON pointer of a StateMachine component (/objects/0/components/2)");
  Json::json_pointer p;
  try {
    // Parsing throws on a bad escape, such as a '~' followed by neither 0 nor 1.
    p = Json::json_pointer(pointer);
  } catch (const std::exception&) {
    refuse("expected \"machine\": the JSON pointer of a StateMachine component");
  }
  // This must come before the lookup: the const operator[] may not be asked for a path that is not
  // there.
  if (!doc.contains(p)) refuse("the scene has no machine at " + pointer);
  const Json& m = doc[p];
  if (!m.is_object() || member(m, "type") != "StateMachine") refuse(pointer + " is not a StateMachine");
  return m;
}

/// An array index as a JSON pointer step gives it: digits, short enough to be one.
bool digits(const std::string& s) {
  // At most nine digits, so the largest is 999999999 and std::stoul cannot overflow on a step that
  // passed.
  return !s.empty() && s.size() < 10 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// The steps of a JSON pointer ("/objects/0/children/1": objects, 0, children, 1).
std::vector<std::string> pointerSteps(const std::string& pointer) {
  // Starts after the leading slash. The last step finds no further slash, so end is clipped to the
  // size and at ends one past it, which stops the loop. An empty pointer gives no steps, and a
  // trailing slash gives an empty last one. Escapes stay as written, which is enough for callers
  // that look only for fixed names and numbers.
  std::vector<std::string> steps;
  for (size_t at = 1; at <= pointer.size();) {
    const size_t end = std::min(pointer.find('/', at), pointer.size());
    steps.push_back(pointer.substr(at, end - at));
    at = end + 1;
  }
  return steps;
}

/// The object a request names by its JSON pointer (/objects/0, /objects/0/children/1).
const Json& objectAt(const Json& doc, const std::string& pointer) {
  // Steps of objects and children only: a pointer into anything else is refused.
  const std::vector<std::string> steps = pointerSteps(pointer);
  // Even steps must be names and odd ones indices: /objects/0/children/1 has four steps and
  // passes, /objects/0/components has three and does not, and /objects/ fails because its second
  // step is empty.
  bool shape = pointer.starts_with("/objects/") && steps.size() % 2 == 0;
  for (size_t k = 0; shape && k < steps.size(); ++k)
    shape = k % 2 ? digits(steps[k]) : steps[k] == (k == 0 ? "objects" : "children");
  if (!shape) refuse("expected \"object\": the JSON pointer of an object of the scene (/objects/0)");
  // Needs no try, unlike machineAt: the steps that passed hold no '~', so parsing cannot fail.
  const Json::json_pointer p(pointer);
  if (!doc.contains(p) || !doc[p].is_object()) refuse("the scene has no object at " + pointer);
  return doc[p];
}

/// The index of the state named `name`, or npos.
size_t stateIndex(const Json& machine, const std::string& name) {
  // When two states share a name, the first one is taken.
  const Json& states = member(machine, "states");
  for (size_t i = 0; i < states.size(); ++i)
    if (member(states[i], "name") == name) return i;
  return std::string::npos;
}

// Refuses instead of returning npos, so callers may index the machine's states with the result
// straight away.
size_t existingState(const Json& machine, const std::string& name) {
  const size_t i = stateIndex(machine, name);
  if (i == std::string::npos) refuse(fmt::format("the machine has no state {}", quote(name)));
  return i;
}

/// Adds `key` to the object at `at` when it is missing, as `empty` (an empty array or object).
void ensureMember(SceneText& t, const std::string& at, const char* key, const Json& empty) {
  // Asks the text being edited and not the parsed document, so a member added earlier in the same
  // edit is seen and not added twice.
  if (t.spans().find(pointerTo(at, key)) == JsonSpans::npos) t.insert(at, SceneText::kEnd, key, empty);
}

/// The value a new variable of a kind starts with when the request gives none.
std::optional<Json> startingValue(std::string_view kind) {
  // A kind not listed gives nullopt, and addVariable then refuses unless the request brings a
  // value. Kinds that refer to something start as null.
  if (kind == "float" || kind == "int") return Json(0);
  if (kind == "bool") return Json(false);
  if (kind == "string") return Json("");
  if (kind == "vector2") return Json::array({0, 0});
  if (kind == "vector3") return Json::array({0, 0, 0});
  if (kind == "vector4" || kind == "quaternion" || kind == "rect") return Json::array({0, 0, 0, 0});
  if (kind == "color") return Json::array({1, 1, 1, 1});
  if (kind == "sceneObject" || kind == "object" || kind == "material" || kind == "texture")
    return Json(nullptr);
  return std::nullopt;
}

/// Every transition (of a state, or global) that leads to `target`: its pointer.
std::vector<std::string> transitionsTo(const Json& machine, const std::string& at,
                                       const std::string& target) {
  // The pointers name transitions by event, not by position, so replacing or removing one leaves
  // the others valid. Transitions from the target to itself are among them.
  std::vector<std::string> out;
  const Json& states = member(machine, "states");
  for (size_t i = 0; i < states.size(); ++i)
    for (auto& [event, to] : member(states[i], "transitions").items())
      if (to == target)
        out.push_back(pointerTo(pointerTo(pointerTo(pointerTo(at, "states"), i), "transitions"), event));
  for (auto& [event, to] : member(machine, "globalTransitions").items())
    if (to == target) out.push_back(pointerTo(pointerTo(at, "globalTransitions"), event));
  return out;
}

/// Where the machine's own states bind the variable `name` ({"var": name}, the one way a scene
/// binds a variable: a machine's actions see its variables and the global ones, no other
/// machine's): the pointer of each "var" member.
void bindingsOf(const Json& j, const std::string& at, const std::string& name,
                std::vector<std::string>& out) {
  // Searches to any depth, since a binding may sit inside nested parameters. A "var" member that
  // holds an object or array is not a match but is searched in turn.
  if (j.is_object()) {
    for (auto& [key, v] : j.items()) {
      if (key == "var" && v == name)
        out.push_back(pointerTo(at, key));
      else if (v.is_structured())
        bindingsOf(v, pointerTo(at, key), name, out);
    }
  } else if (j.is_array()) {
    for (size_t i = 0; i < j.size(); ++i) bindingsOf(j[i], pointerTo(at, i), name, out);
  }
}

/// The loaded machine at a JSON pointer of the document (/objects/I(/children/K)*/components/J).
StateMachine* loadedMachine(const Engine& engine, const std::string& pointer) {
  // Takes the steps in pairs of name and index: /objects/0/children/1/components/2 goes to root 0,
  // then its child 1, then that object's component 2, which must be the last pair. Document
  // positions are used as positions in the engine's lists, so the engine must have been loaded
  // from the same text. Gives null for a path that leads nowhere or to another type of component.
  // The machine belongs to the engine.
  const std::vector<std::string> steps = pointerSteps(pointer);
  const std::vector<SceneObject*>* list = &engine.roots();
  SceneObject* o = nullptr;
  for (size_t i = 0; i + 1 < steps.size(); i += 2) {
    const std::string& key = steps[i];
    size_t k = 0;
    try {
      k = std::stoul(steps[i + 1]);
    } catch (const std::exception&) {
      return nullptr;
    }
    if (key == "objects" || key == "children") {
      if (key == "children" && !o) return nullptr;
      if (key == "children") list = &o->children();
      if (k >= list->size()) return nullptr;
      o = (*list)[k];
    } else if (key == "components" && o && i + 2 == steps.size()) {
      if (k >= o->components().size()) return nullptr;
      return dynamic_cast<StateMachine*>(o->components()[k]);
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

/// The objects of the document with their paths and component types, and its machines.
void walk(const Json& objects, const std::string& at, const std::string& parentPath, Json& objectsOut,
          Json& machinesOut) {
  // Goes depth first, an object's own machines before its children's, which settles the machine
  // model shows by default: the first in the list. Paths join names with '/', so a child B of A is
  // A/B; pointers use positions and stay unique when names repeat.
  for (size_t i = 0; i < objects.size(); ++i) {
    const Json& o = objects[i];
    const std::string pointer = pointerTo(at, i);
    const std::string name = member(o, "name").is_string() ? member(o, "name").get<std::string>() : "";
    const std::string path = parentPath.empty() ? name : parentPath + "/" + name;
    Json types = Json::array();
    const Json& comps = member(o, "components");
    for (size_t k = 0; k < comps.size(); ++k) {
      const Json& c = comps[k];
      // A component with no type is left out of the listing, but k still counts it, so the
      // pointers of those after it match the document.
      if (!member(c, "type").is_string()) continue;
      types.push_back(c["type"]);
      if (c["type"] != "StateMachine") continue;
      Json m{{"pointer", pointerTo(pointerTo(pointer, "components"), k)},
             {"name", member(c, "name").is_string() ? c["name"] : Json("FSM")},
             {"object", path},
             {"start", member(c, "start")}};
      Json states = Json::array();
      const Json& ss = member(c, "states");
      for (size_t s = 0; s < ss.size(); ++s) {
        Json actions = Json::array();
        for (const Json& a : member(ss[s], "actions")) {
          Json params = Json::object();
          if (a.is_object())
            for (auto& [key, v] : a.items())
              if (key != "type") params[key] = v;
          actions.push_back({{"type", member(a, "type")}, {"params", std::move(params)}});
        }
        // An array rather than an object, because placed reports a transition by its position in
        // this list. The same holds for the global transitions below.
        Json transitions = Json::array();
        for (auto& [event, to] : member(ss[s], "transitions").items())
          transitions.push_back({{"event", event}, {"to", to}});
        states.push_back({{"name", member(ss[s], "name")},
                          {"actions", std::move(actions)},
                          {"transitions", std::move(transitions)}});
      }
      Json global = Json::array();
      for (auto& [event, to] : member(c, "globalTransitions").items())
        global.push_back({{"event", event}, {"to", to}});
      Json vars = Json::array();
      // A declaration is an object with one member, the kind as its key: "speed": {"float": 2} is
      // listed with name speed, kind float and value 2. Any other form is left out.
      for (auto& [vname, decl] : member(c, "variables").items())
        if (decl.is_object() && decl.size() == 1)
          vars.push_back({{"name", vname}, {"kind", decl.begin().key()}, {"value", decl.begin().value()}});
      m["states"] = std::move(states);
      m["global"] = std::move(global);
      m["variables"] = std::move(vars);
      machinesOut.push_back(std::move(m));
    }
    objectsOut.push_back({{"path", path}, {"pointer", pointer}, {"components", std::move(types)}});
    walk(member(o, "children"), pointerTo(pointer, "children"), path, objectsOut, machinesOut);
  }
}

/// Where a finding's JSON path falls in a machine: the state, and the transition or action.
Json placed(const Json& machines, const CheckIssue& issue) {
  // A finding that lies in no machine keeps only these three members.
  Json f{{"level", issue.isError() ? "error" : "warning"}, {"path", issue.path}, {"message", issue.message}};
  for (const Json& m : machines) {
    const std::string pointer = m["pointer"].get<std::string>();
    // The slash keeps a machine at .../components/1 from claiming a finding at .../components/12.
    if (!(issue.path == pointer || issue.path.starts_with(pointer + "/"))) continue;
    f["machine"] = pointer;
    std::string_view rest = std::string_view(issue.path).substr(pointer.size());
    // Takes the next step off rest and leaves rest at the following slash, or empty; at the end it
    // gives an empty string. From /states/1/actions it returns states and leaves /1/actions.
    auto step = [&rest]() {
      if (rest.empty() || rest[0] != '/') return std::string();
      rest.remove_prefix(1);
      const size_t end = std::min(rest.find('/'), rest.size());
      std::string s(rest.substr(0, end));
      rest.remove_prefix(end);
      return s;
    };
    const std::string first = step();
    if (first == "states") {
      const std::string s = step();
      if (!digits(s)) break;
      const size_t si = std::stoul(s);
      f["state"] = si;
      // The two calls run in the order written, which matters since each one shortens rest. For
      // /states/1/transitions/A/B they give transitions and A and leave /B, so the event put
      // together below is A/B.
      const std::string what = step(), which = step();
      if (what == "actions" && digits(which)) {
        f["action"] = std::stoul(which);
      } else if (what == "transitions" && si < m["states"].size()) {
        // An event's name may hold '/': the rest of the path is the event.
        const std::string event = which + std::string(rest);
        const Json& ts = m["states"][si]["transitions"];
        for (size_t i = 0; i < ts.size(); ++i)
          if (ts[i]["event"] == event) f["transition"] = i;
      }
    } else if (first == "globalTransitions") {
      const std::string event = step() + std::string(rest);
      for (size_t i = 0; i < m["global"].size(); ++i)
        if (m["global"][i]["event"] == event) f["global"] = i;
    }
    // Machine pointers do not nest, so no later machine can match once one has.
    break;
  }
  return f;
}

/// The catalogue's actions as the page's forms need them: each parameter's declaration, with the
/// variable kind it binds.
Json actionCatalogue(const Catalog& catalog) {
  Json out = Json::array();
  for (Json& t : catalogListing(catalog)) {
    if (t["role"] != "action") continue;
    for (Json& p : t["parameters"]) p["binds"] = boundKindName(p["kind"].get<std::string>());
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

// Each initialiser uses earlier members: maxBytes_ needs settings_, target_ needs file_, disk_
// needs target_ and maxBytes_, and text_ needs disk_. Members are initialised in the order the
// class declares them, whatever the order here, so the declarations must keep this one.
SceneEditor::SceneEditor(const Catalog& catalog, std::filesystem::path file, bool editing,
                         std::map<std::string, std::string, std::less<>> settings)
    : catalog_(catalog),
      settings_(std::move(settings)),
      maxBytes_([&] {
        // The bound as the run's loader reads it from its engine's settings.
        Engine e(&catalog);
        e.settings = settings_;
        return sceneMaxBytes(&e);
      }()),
      file_(std::move(file)),
      target_([&] {
        // canonical follows symbolic links, so reading and saving go to the file a link leads to,
        // while file_ stays the name used in messages. If it cannot be resolved, the path is used
        // as given.
        std::error_code ec;
        std::filesystem::path t = std::filesystem::canonical(file_, ec);
        return ec ? file_ : t;
      }()),
      disk_(readSceneText(target_, maxBytes_)),
      text_([&] {
        (void)parseJson(disk_, file_.string());  // the loader's message for text that is not JSON
        // A fault only the splice scanner finds becomes a LoadError, so both kinds of bad text
        // reach the constructor's caller as the same exception.
        try {
          return SceneText(disk_);
        } catch (const SceneTextError& e) {
          throw LoadError(file_.string(), "", e.what());
        }
      }()),
      editing_(editing) {}

// Proves a text by loading it into a new engine with the run's settings. On a LoadError it returns
// null and sets why to the JSON path and message, such as "/objects/0: ..."; other exceptions pass
// through. The caller owns the engine and draws from it.
std::unique_ptr<Engine> SceneEditor::load(const std::string& text, std::string& why) const {
  auto engine = std::make_unique<Engine>(&catalog_);
  engine->settings = settings_;
  engine->paths.sceneDir = file_.parent_path().empty() ? "." : file_.parent_path();
  try {
    loadScene(*engine, catalog_, parseJson(text, file_.filename().string()), file_.filename().string());
  } catch (const LoadError& e) {
    why = (e.jsonPath.empty() ? std::string() : e.jsonPath + ": ") + e.message;
    return nullptr;
  }
  return engine;
}

// The order is what keeps a failed edit harmless: the splices go into next, then come the size
// check and the load, and only after both are the undo list and text_ touched. A refusal on the
// way leaves the editor's text as it was. Revert differs, as it replaces text_ before this point.
Reply SceneEditor::apply(const Json& request, GraphRenderer& renderer) {
  try {
    const std::string op = field(request, "op");
    // What a page asks when it opens: whether there is a scene to edit (nothing is loaded for it).
    if (op == "status")
      return okReply(Json{{"editable", true}, {"editing", editing_}, {"file", file_.filename().string()}});
    if (op == "save") return save();
    if (op == "revert") {
      Reply r = revert();
      if (r.status != 200) return r;
    }
    // A missing machine becomes an empty string, which most edits refuse but open accepts. edit
    // may change it, and model then shows the machine it names at the end.
    std::string machine = request.contains("machine") && request["machine"].is_string()
                              ? request["machine"].get<std::string>()
                              : std::string();
    const bool undo = op == "undo";
    if (undo && undo_.empty())
      refuse("nothing to undo: every edit since the file was read or saved is undone");
    SceneText next = undo ? SceneText(undo_.back()) : text_;
    if (!undo && op != "open" && op != "revert" && op != "catalogue") {
      Reply r = edit(request, op, next, machine);
      if (r.status != 200) return r;
    }
    if (next.text().size() > maxBytes_)
      refuse(fmt::format("the scene would be {} bytes, more than the limit of {} (SWKIT_SCENE_MAX_BYTES)",
                         next.text().size(), maxBytes_));
    std::string why;
    std::unique_ptr<Engine> loaded = load(next.text(), why);
    if (!loaded) refuse("the scene would not load: " + why);
    // The step is dropped only now that its text has loaded. An undo pushes nothing itself, so it
    // cannot be undone in turn.
    if (undo) {
      undoBytes_ -= undo_.back().size();
      // An edit that leaves the text the same, such as renaming a state to its own name, adds no
      // step.
      undo_.pop_back();
    } else if (next.text() != text_.text() && op != "revert") {
      // The text before the edit, for Undo: the last kUndoSteps, within kUndoBytes (the oldest go
      // first; the last edit can always be undone).
      undoBytes_ += text_.text().size();
      undo_.push_back(text_.text());
      // Were kUndoBytes 10, texts of 6 and 7 bytes would make 13, so the 6 goes and 7 stays; a
      // single text of 12 bytes would be kept.
      while (undo_.size() > kUndoSteps || (undo_.size() > 1 && undoBytes_ > kUndoBytes)) {
        undoBytes_ -= undo_.front().size();
        undo_.pop_front();
      }
    }
    if (op == "revert") {
      undo_.clear();
      undoBytes_ = 0;
    }
    text_ = std::move(next);
    // Parsed afresh because the model's pointers and findings must describe the new text, the one
    // the engine was loaded from.
    const Json doc = parseJson(text_.text(), file_.string());
    Json out = model(doc, *loaded, machine, renderer);
    if (op == "catalogue" || op == "open") out["catalogue"] = actionCatalogue(catalog_);
    return okReply(out);
  } catch (const Refused& r) {
    return badRequest(r.why);
  } catch (const SceneTextError& e) {
    return badRequest(e.what());
  }
}

// doc is a snapshot taken before the edit, while t changes with each splice. References into doc
// stay valid throughout, but a position read from it may no longer fit t after an insertion or
// removal, so each branch orders its splices to use pointers that still hold.
Reply SceneEditor::edit(const Json& request, const std::string& op, SceneText& t, std::string& machine) {
  const Json doc = parseJson(t.text(), file_.string());
  if (op == "addMachine") {
    // A StateMachine component, with its name and no state yet, at the end of the object's
    // components (the array made when it has none).
    const std::string at = field(request, "object");
    const Json& o = objectAt(doc, at);
    const std::string n = name(request, "name", "machine");
    for (const Json& c : member(o, "components"))
      if (member(c, "type") == "StateMachine" && member(c, "name") == n)
        refuse(fmt::format("the object has a machine named {} already", quote(n)));
    ensureMember(t, at, "components", Json::array());
    // The count before the insertion is the new component's index: with two components there, the
    // machine is /components/2.
    const size_t k = member(o, "components").size();
    t.insert(pointerTo(at, "components"), SceneText::kEnd, {},
             Json{{"type", "StateMachine"}, {"name", n}, {"states", Json::array()}});
    machine = pointerTo(pointerTo(at, "components"), k);
    return okReply(Json::object());
  }
  if (machine.empty()) refuse("expected \"machine\": the JSON pointer of a StateMachine component");
  if (op == "deleteMachine") {
    // Called for its checks alone, so that only a StateMachine can be removed this way.
    machineAt(doc, machine);
    t.remove(machine);
    machine.clear();  // the model shows the scene's first machine left
    return okReply(Json::object());
  }
  const Json& m = machineAt(doc, machine);
  const std::string states = pointerTo(machine, "states");
  auto statePointer = [&](size_t i) { return pointerTo(states, i); };

  if (op == "addState") {
    const std::string n = name(request, "name", "state");
    if (stateIndex(m, n) != std::string::npos)
      refuse(fmt::format("a state named {} is there already", quote(n)));
    ensureMember(t, machine, "states", Json::array());
    const bool first = member(m, "states").empty();
    t.insert(states, SceneText::kEnd, {}, Json{{"name", n}, {"actions", Json::array()}},
             first ? SceneText::Layout::Pretty : SceneText::Layout::Auto);
  } else if (op == "renameState") {
    const std::string old = field(request, "state");
    const size_t i = existingState(m, old);
    const std::string n = name(request, "name", "state");
    // Must come before the search for a duplicate, which would find the state itself and refuse.
    if (n == old) return okReply(Json::object());
    if (stateIndex(m, n) != std::string::npos)
      refuse(fmt::format("a state named {} is there already", quote(n)));
    t.replace(pointerTo(statePointer(i), "name"), Json(n));
    for (const std::string& p : transitionsTo(m, machine, old)) t.replace(p, Json(n));
    if (member(m, "start") == old) t.replace(pointerTo(machine, "start"), Json(n));
  } else if (op == "deleteState") {
    const std::string n = field(request, "state");
    const size_t i = existingState(m, n);
    // Transitions into it go with it, and so does a start that names it (the first state starts).
    for (const std::string& p : transitionsTo(m, machine, n)) t.remove(p);
    if (member(m, "start") == n) t.remove(pointerTo(machine, "start"));
    t.remove(statePointer(i));
  } else if (op == "setStart") {
    const std::string n = field(request, "state");
    existingState(m, n);
    if (m.contains("start"))
      t.replace(pointerTo(machine, "start"), Json(n));
    else
      t.insert(machine, SceneText::kEnd, "start", Json(n));
  } else if (op == "addTransition" || op == "deleteTransition") {
    // "state": the state it leaves, or null for a global transition (from any state).
    const bool global = !request.contains("state") || request["state"].is_null();
    std::string at = pointerTo(machine, "globalTransitions");
    const Json* existing = &member(m, "globalTransitions");
    if (!global) {
      const size_t i = existingState(m, field(request, "state"));
      at = pointerTo(statePointer(i), "transitions");
      existing = &member(m["states"][i], "transitions");
    }
    const std::string event = name(request, "event", "event");
    const bool has = existing->is_object() && existing->contains(event);
    if (op == "deleteTransition") {
      if (!has) refuse(fmt::format("no transition on {} to delete", quote(event)));
      t.remove(pointerTo(at, event));
    } else {
      const std::string to = field(request, "to");
      existingState(m, to);
      if (has) refuse(fmt::format("the state has a transition on {} already", quote(event)));
      if (global)
        ensureMember(t, machine, "globalTransitions", Json::object());
      else
        ensureMember(t, at.substr(0, at.rfind('/')), "transitions", Json::object());
      t.insert(at, SceneText::kEnd, event, Json(to));
    }
  } else if (op == "addAction" || op == "setAction" || op == "moveAction" || op == "deleteAction") {
    const size_t si = existingState(m, field(request, "state"));
    const std::string actions = pointerTo(statePointer(si), "actions");
    // Null when the state has no actions, with size 0: then set, move and delete refuse any index,
    // and adding accepts only 0.
    const Json& list = member(m["states"][si], "actions");
    // The parameters a request gives, each one the type declares.
    auto declared = [&](const std::string& type) {
      const TypeInfo* info = catalog_.find(type);
      if (!info || info->role != TypeRole::Action || info->internal)
        refuse(fmt::format("{} is not an action of the catalogue", quote(type)));
      const Json params = request.contains("params") ? request["params"] : Json::object();
      if (!params.is_object()) refuse("expected \"params\": an object of parameters");
      for (auto& [key, value] : params.items()) {
        // The capture k = key is there because a structured binding cannot be captured by its own
        // name before C++20. A hidden field is answered as if it did not exist.
        const auto f = std::find_if(info->fields.begin(), info->fields.end(),
                                    [&, &k = key](const FieldDesc& d) { return d.name == k && !d.hidden; });
        if (f == info->fields.end()) refuse(fmt::format("{} has no parameter {}", type, quote(key)));
      }
      return params;
    };
    if (op == "setAction") {
      // The action's parameters become those given: a value that changed is replaced, a new one
      // added, one left out removed; the rest of the action stays as it is written.
      const size_t ai = index(request, "index", list.size(), "an action of the state");
      const Json& old = list[ai];
      const Json params = declared(member(old, "type").is_string() ? old["type"].get<std::string>() : "");
      const std::string at = pointerTo(actions, ai);
      // With old parameters a: 1 and b: 2 and given ones b: 3 and c: 4, a is removed, b replaced
      // and c added at the end. The loop runs over the snapshot, so removing from t does not
      // disturb it. The type and a comment are kept though the request does not name them.
      for (auto& [key, value] : old.items())
        if (key != "type" && key != "comment" && !params.contains(key)) t.remove(pointerTo(at, key));
      for (auto& [key, value] : params.items()) {
        if (!old.contains(key))
          t.insert(at, SceneText::kEnd, key, value);
        else if (old[key] != value)
          t.replace(pointerTo(at, key), value);
      }
    } else if (op == "addAction") {
      const std::string type = field(request, "type");
      Json action{{"type", type}};
      const Json params = declared(type);
      for (auto& [key, value] : params.items()) action[key] = value;
      size_t at = SceneText::kEnd;
      if (request.contains("index")) at = index(request, "index", list.size() + 1, "the place");
      ensureMember(t, statePointer(si), "actions", Json::array());
      t.insert(actions, at, {}, action);
    } else {
      const size_t ai = index(request, "index", list.size(), "an action of the state");
      if (op == "deleteAction") {
        t.remove(pointerTo(actions, ai));
      } else {
        const size_t to = index(request, "to", list.size(), "the place to move it to");
        // Moving to the same place is skipped, so the text stays the same and no undo step is
        // made.
        if (to != ai) t.move(pointerTo(actions, ai), to);
      }
    }
  } else if (op == "addVariable") {
    const std::string n = name(request, "name", "variable");
    const std::string kind = field(request, "kind");
    if (!varKindFromName(kind)) refuse(fmt::format("{} is not a kind of variable", quote(kind)));
    if (member(m, "variables").contains(n))
      refuse(fmt::format("a variable named {} is there already", quote(n)));
    // A value that is given is taken even when it is null. It is not compared with the kind here;
    // the load in apply has the last word.
    std::optional<Json> value =
        request.contains("value") ? std::optional<Json>(request["value"]) : startingValue(kind);
    if (!value) refuse(fmt::format("a variable of kind {} needs a \"value\"", kind));
    ensureMember(t, machine, "variables", Json::object());
    t.insert(pointerTo(machine, "variables"), SceneText::kEnd, n, Json{{kind, *value}});
  } else if (op == "renameVariable" || op == "deleteVariable") {
    const std::string old = field(request, "variable");
    if (!member(m, "variables").contains(old))
      refuse(fmt::format("the machine has no variable {}", quote(old)));
    std::vector<std::string> uses;
    bindingsOf(member(m, "states"), states, old, uses);
    const std::string at = pointerTo(pointerTo(machine, "variables"), old);
    if (op == "deleteVariable") {
      // A binding left behind would fail to load, or quietly bind a global of the same name.
      if (!uses.empty())
        refuse(fmt::format("the variable {} is bound at {}{}: unbind it there first", quote(old),
                           uses.front(),
                           uses.size() > 1 ? fmt::format(" and {} more places", uses.size() - 1) : ""));
      t.remove(at);
    } else {
      const std::string n = name(request, "name", "variable");
      if (n == old) return okReply(Json::object());
      if (member(m, "variables").contains(n))
        refuse(fmt::format("a variable named {} is there already", quote(n)));
      // The uses all lie under the machine's states and the renamed key under its variables, so
      // their pointers still hold afterwards.
      t.renameKey(at, n);
      for (const std::string& p : uses) t.replace(p, Json(n));
    }
  } else {
    refuse(fmt::format(
        "unknown edit {} (status, open, catalogue, addMachine, deleteMachine, addState, renameState, "
        "deleteState, setStart, "
        "addTransition, deleteTransition, addAction, setAction, moveAction, deleteAction, addVariable, "
        "renameVariable, deleteVariable, undo, save, revert)",
        quote(op)));
  }
  return okReply(Json::object());
}

// doc and loaded must come from the same text, since the pointer of the machine shown is looked up
// in both.
Json SceneEditor::model(const Json& doc, const Engine& loaded, const std::string& machine,
                        GraphRenderer& renderer) const {
  Json objects = Json::array(), machines = Json::array();
  walk(member(doc, "objects"), "/objects", "", objects, machines);
  // The machine asked for, or the first when it names none (or one an undo took away).
  const bool known =
      std::any_of(machines.begin(), machines.end(), [&](const Json& m) { return m["pointer"] == machine; });
  const std::string shown = known              ? machine
                            : machines.empty() ? ""
                                               : machines[0]["pointer"].get<std::string>();
  Json findings = Json::array();
  for (const CheckIssue& i : checkScene(catalog_, doc, file_.filename().string(),
                                        file_.parent_path().empty() ? "." : file_.parent_path()))
    findings.push_back(placed(machines, i));
  Json out{{"editable", true},
           {"file", file_.filename().string()},
           {"dirty", dirty()},
           {"undo", undo_.size()},
           {"editing", editing_},
           {"objects", std::move(objects)},
           {"machines", std::move(machines)},
           {"findings", std::move(findings)},
           {"machine", shown}};
  // There is no "svg" member when the scene has no machine or the pointer leads to none in the
  // engine.
  if (StateMachine* m = shown.empty() ? nullptr : loadedMachine(loaded, shown))
    out["svg"] = renderer.svg({m}, GraphStyle::Page);
  return out;
}

Reply SceneEditor::save() {
  std::string now;
  try {
    now = readSceneText(target_, maxBytes_);
  } catch (const LoadError& e) {
    return Reply{409, jsonText(errorJson("cannot save: " + std::string(e.what()) + "; nothing was written"))};
  }
  // disk_ holds the bytes last read or written here, so any difference means something else wrote
  // the file, and saving would overwrite that work.
  if (now != disk_)
    return Reply{409, jsonText(errorJson(fmt::format(
                          "{} changed on disk since it was loaded: nothing was written. Revert to edit "
                          "what it holds now (your edits here are then lost), or save them elsewhere first",
                          file_.string())))};
  try {
    AtomicFileWriter w{RootedPath(target_)};
    w.write(text_.text());
    w.commit();
  } catch (const FileError& e) {
    return Reply{409, jsonText(errorJson(std::string(e.what()) + "; the file is as it was"))};
  }
  // Without this, the next save would take the bytes just written for a change by someone else and
  // refuse.
  disk_ = text_.text();
  saved_ = true;
  undo_.clear();  // what is saved is not undone from the page
  undoBytes_ = 0;
  return okReply(Json{{"saved", file_.string()}, {"bytes", disk_.size()}});
}

Reply SceneEditor::revert() {
  try {
    std::string now = readSceneText(target_, maxBytes_);
    (void)parseJson(now, file_.string());
    // Copies now, so it must come before the move below. Both members are assigned only after
    // reading, parsing and scanning have passed, so a file that fails these leaves disk_ and text_
    // alone. The undo list is cleared by apply.
    SceneText t(now);
    disk_ = std::move(now);
    text_ = std::move(t);
  } catch (const LoadError& e) {
    return badRequest(std::string("cannot read the file again: ") + e.what());
  } catch (const SceneTextError& e) {
    return badRequest(std::string("cannot read the file again: ") + e.what());
  }
  return okReply(Json::object());
}

// The thread may enter run at once, so the lock, the condition and the queue must be declared
// before thread_ to exist by then. The renderer is held by reference and must outlive the worker.
EditWorker::EditWorker(std::shared_ptr<SceneEditor> editor, GraphRenderer& renderer)
    : editor_(std::move(editor)), renderer_(renderer), thread_([this] { run(); }) {}

EditWorker::~EditWorker() { stop(); }

// done is called once: on the worker's thread after the edit, or right here on the caller's when
// the worker is stopping. That call is made outside the lock, so a callback may post again without
// deadlock.
void EditWorker::post(Json request, std::function<void(Reply)> done) {
  {
    std::lock_guard<std::mutex> l(lock_);
    if (!stopping_) {
      jobs_.emplace_back(std::move(request), std::move(done));
      ready_.notify_one();
      return;
    }
  }
  done(unavailable("the run is restarting or stopping"));
}

// Taking the queue leaves run nothing to start, so join waits at most for the edit in hand; the
// jobs taken are then answered as unavailable. A second call returns at once. It must not be
// called from a done callback on the worker, since a thread cannot join itself.
void EditWorker::stop() {
  std::deque<std::pair<Json, std::function<void(Reply)>>> left;
  {
    std::lock_guard<std::mutex> l(lock_);
    if (stopping_) return;
    stopping_ = true;
    left.swap(jobs_);
  }
  ready_.notify_one();
  thread_.join();
  for (auto& [request, done] : left) done(unavailable("the run is restarting or stopping"));
}

// Linux keeps the nice value per thread and gettid names this one, so the 10 lowers this thread
// alone.
void EditWorker::run() {
  // Below the engine's threads: an edit may wait, a frame should not.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
  for (;;) {
    std::pair<Json, std::function<void(Reply)>> job;
    {
      std::unique_lock<std::mutex> l(lock_);
      // The condition is tested before sleeping, so a job posted before the thread got here is not
      // missed, and a wakeup without cause goes back to waiting.
      ready_.wait(l, [&] { return stopping_ || !jobs_.empty(); });
      // The wait ended with no job, so the worker is stopping.
      if (jobs_.empty()) return;
      // Moved out so that the lock is free during the edit and post does not wait for it.
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Reply r;
    try {
      // What apply does not answer itself becomes a 500 here; an exception leaving the thread's
      // function would end the whole process.
      r = editor_->apply(job.first, renderer_);
    } catch (const std::exception& e) {
      r = Reply{500, jsonText(errorJson(e.what()))};
    }
    job.second(std::move(r));
  }
}

}  // namespace swkit::live_page
