#include "player/live_page/wire.hpp"

#include <charconv>

#include <fmt/format.h>

#include "platform/engine/mesh.hpp"
#include "platform/fsm/scene_dump.hpp"

namespace swkit::live_page {

std::string jsonText(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json statusJson(const RunStatus& s) {
  return Json{{"frame", s.frame}, {"paused", s.paused},
              {"ended", s.ended}, {"speed", s.speed > 0 ? Json(s.speed) : Json("max")},
              {"late", s.late},   {"break", s.breakHit >= 0 ? Json(s.breakHit) : Json(nullptr)}};
}

Json errorJson(std::string_view message) { return Json{{"error", message}}; }

Json machineJson(int id, const StateMachine& m) {
  Json states = Json::array();
  for (const auto& s : m.states()) {
    Json actions = Json::array(), transitions = Json::array();
    for (const StateAction* a : s->actions) actions.push_back(std::string(a->typeName()));
    for (const Transition& t : s->transitions)
      transitions.push_back({{"event", m.eventName(t.event)}, {"to", stateIndex(m, t.target)}});
    states.push_back(
        {{"name", s->name}, {"actions", std::move(actions)}, {"transitions", std::move(transitions)}});
  }
  Json global = Json::array();
  for (const Transition& t : m.globalTransitions())
    global.push_back({{"event", m.eventName(t.event)}, {"to", stateIndex(m, t.target)}});
  Json events = Json::array();
  std::vector<std::string> seen;
  auto addEvent = [&](int ev) {
    const std::string& n = m.eventName(ev);
    if (std::find(seen.begin(), seen.end(), n) == seen.end()) seen.push_back(n);
  };
  for (const auto& s : m.states())
    for (const Transition& t : s->transitions) addEvent(t.event);
  for (const Transition& t : m.globalTransitions()) addEvent(t.event);
  for (const std::string& n : seen) events.push_back(n);
  Json vars = Json::array();
  for (const auto& v : m.variables.all())
    vars.push_back({{"name", v->name()}, {"kind", varKindName(v->kind())}});
  return Json{{"id", id},
              {"path", m.sourceName()},
              {"object", m.owner() ? m.owner()->path() : std::string()},
              {"name", m.machineName},
              {"start", stateIndex(m, m.startState())},
              {"active", stateIndex(m, m.activeState())},
              {"states", std::move(states)},
              {"global", std::move(global)},
              {"events", std::move(events)},
              {"variables", std::move(vars)},
              {"values", dumpComponent(m)["variables"]}};
}

namespace {

void objectsJson(Recorder& recorder, const SceneObject& o, int depth, Json& out) {
  Json comps = Json::array(), machines = Json::array();
  for (const Component* c : o.components()) {
    if (c->destroying()) continue;
    comps.push_back(std::string(c->typeName()));
    if (auto* m = dynamic_cast<const StateMachine*>(c)) machines.push_back(recorder.idOf(*m));
  }
  out.push_back({{"path", o.path()},
                 {"name", o.name()},
                 {"depth", depth},
                 {"components", std::move(comps)},
                 {"machines", std::move(machines)}});
  for (const SceneObject* ch : o.children())
    if (!ch->destroying()) objectsJson(recorder, *ch, depth + 1, out);
}

/// The selected object as the page shows it: as the dump writes it, without its children, and a
/// mesh as its name and sizes. Its vertices would make the dump, read every fourth batch, many
/// times dearer than the rest of the batch, and the 3D view shows them.
Json pageObjectJson(const SceneObject& o) {
  Json comps = Json::array();
  for (const Component* c : o.components()) {
    if (c->destroying()) continue;
    const auto* filter = dynamic_cast<const MeshFilter*>(c);
    if (!filter) {
      comps.push_back(dumpComponent(*c));
      continue;
    }
    const Mesh* m = filter->sharedMesh.get();
    comps.push_back(
        {{"type", c->typeName()},
         {"enabled", c->enabled()},
         {"fields",
          {{"mesh",
            m ? Json{{"name", m->name()}, {"vertices", m->vertexCount()}, {"triangles", m->triangleCount()}}
              : Json(nullptr)}}}});
  }
  return Json{{"name", o.name()},
              {"path", o.path()},
              {"tag", o.tag()},
              {"active", o.ownActive()},
              {"transform",
               {{"position", FieldTraits<Vector3>::dump(o.transform.localPosition)},
                {"rotation", FieldTraits<Vector3>::dump(o.transform.localEulerDegrees())},
                {"scale", FieldTraits<Vector3>::dump(o.transform.localScale)}}},
              {"components", std::move(comps)}};
}

/// The page's object: found by its path once (a walk over the scene), then kept while it lives.
SceneObject* watchedObject(Engine& engine, PageCursor& c) {
  if (SceneObject* o = c.watched.get(); o && !o->destroying()) return o;
  SceneObject* o = engine.findPath(c.watchObject);
  c.watched = Ref<SceneObject>(o);
  return o;
}

}  // namespace

Json sceneJson(Recorder& recorder, Engine& engine, bool live, const RunStatus& status, double dt) {
  Json objects = Json::array();
  for (const SceneObject* o : engine.roots())
    if (!o->destroying()) objectsJson(recorder, *o, 0, objects);
  Json machines = Json::array();
  for (size_t k = 0; k < recorder.machineCount(); ++k)
    if (const StateMachine* m = recorder.machine(static_cast<long long>(k)))
      machines.push_back(machineJson(static_cast<int>(k), *m));
  return Json{{"mode", live ? "live" : "trace"},
              {"status", statusJson(status)},
              {"dt", dt},
              {"objects", std::move(objects)},
              {"machines", std::move(machines)}};
}

namespace {
void mix(uint64_t& h, uint64_t v) { h = (h ^ v) * 0x100000001b3ull; }

void objectKey(const SceneObject& o, uint64_t depth, uint64_t& h) {
  mix(h, reinterpret_cast<uintptr_t>(&o));
  mix(h, depth);
  mix(h, std::hash<std::string_view>{}(o.name()));
  for (const Component* c : o.components())
    if (!c->destroying()) mix(h, reinterpret_cast<uintptr_t>(c));
  mix(h, 0x9e3779b97f4a7c15ull);  // the end of the object's components
  for (const SceneObject* ch : o.children())
    if (!ch->destroying()) objectKey(*ch, depth + 1, h);
}
}  // namespace

size_t SceneDescription::shapeOf(const StateMachine& m) {
  // Its lists' sizes, and the names its path is made of (the kept part holds its path and its
  // object's).
  size_t n = m.states().size() * 131 + m.events().size() * 31 + m.variables.all().size() * 7 +
             m.globalTransitions().size();
  for (const auto& s : m.states()) n = n * 3 + s->actions.size() * 17 + s->transitions.size();
  n = n * 31 + std::hash<std::string_view>{}(m.machineName);
  for (const SceneObject* o = m.owner(); o; o = o->parent())
    n = n * 31 + std::hash<std::string_view>{}(o->name());
  return n;
}

uint64_t SceneDescription::objectsKey(const Engine& engine) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const SceneObject* o : engine.roots())
    if (!o->destroying()) objectKey(*o, 0, h);
  return h;
}

std::string SceneDescription::text(Recorder& recorder, Engine& engine, bool live, const RunStatus& status,
                                   double dt) {
  // The objects are walked for their key (no text made, nothing allocated), and listed anew only
  // when it changed; listing them registers machines the recorder has not seen.
  const uint64_t key = objectsKey(engine);
  objectsWritten_ = key != objectsKey_ || objects_.empty();
  if (objectsWritten_) {
    Json objects = Json::array();
    for (const SceneObject* o : engine.roots())
      if (!o->destroying()) objectsJson(recorder, *o, 0, objects);
    objects_ = jsonText(objects);
    objectsKey_ = key;
  }
  std::string out =
      jsonText(Json{{"mode", live ? "live" : "trace"}, {"status", statusJson(status)}, {"dt", dt}});
  out.pop_back();  // the closing brace: objects and machines follow
  out += ",\"objects\":";
  out += objects_;
  out += ",\"machines\":[";
  written_ = 0;
  kept_.resize(recorder.machineCount());
  bool first = true;
  for (size_t k = 0; k < recorder.machineCount(); ++k) {
    const StateMachine* m = recorder.machine(static_cast<long long>(k));
    Kept& kept = kept_[k];
    if (!m) {
      if (kept.machine) kept = Kept{};  // gone: its text goes too
      continue;
    }
    const size_t shape = shapeOf(*m);
    if (kept.machine != m || kept.shape != shape || kept.text.empty()) {
      Json j = machineJson(static_cast<int>(k), *m);
      j.erase("active");
      j.erase("values");
      kept.text = jsonText(j);
      kept.text.pop_back();
      kept.machine = m;
      kept.shape = shape;
      kept.secret = secretVariablesOf(*m);
      ++written_;
    }
    if (!first) out += ',';
    first = false;
    out += kept.text;
    out += ",\"active\":";
    out += std::to_string(stateIndex(*m, m->activeState()));
    out += ",\"values\":";
    out += jsonText(dumpVariables(m->variables, kept.secret));
    out += '}';
  }
  out += "]}";
  return out;
}

Json watchJson(const Recorder& recorder, Engine& engine, PageCursor& c) {
  Json w = Json::object();
  if (StateMachine* m = recorder.machine(c.watchMachine)) {
    Json actions = Json::array();
    if (const State* s = m->activeState())
      for (const StateAction* a : s->actions)
        actions.push_back({{"type", std::string(a->typeName())}, {"finished", a->finished()}});
    w["machine"] = {{"id", c.watchMachine}, {"actions", std::move(actions)}};
  }
  if (!c.watchObject.empty())
    if (SceneObject* o = watchedObject(engine, c)) w["object"] = pageObjectJson(*o);
  return w;
}

// ---- batch text -------------------------------------------------------------------------------

void BatchText::num(long long v) {
  char* p = room(24);
  size_ = static_cast<size_t>(std::to_chars(p, p + 24, v).ptr - buf_.data());
}

void BatchText::real(double v) {
  char* p = room(40);
  size_ += fmt::format_to_n(p, 40, "{}", v).size;
}

void BatchText::quoted(std::string_view s) {
  bool plain = true;
  for (char ch : s) {
    const auto u = static_cast<unsigned char>(ch);
    plain = plain && u >= 0x20 && u < 0x7f && ch != '"' && ch != '\\';
  }
  if (plain) {
    put('"');
    put(s);
    put('"');
    return;
  }
  put(jsonText(Json(s)));
}

void BatchText::grow(size_t n) { buf_.resize(std::max(buf_.size() * 2, size_ + n + 4096)); }

// ---- batches ----------------------------------------------------------------------------------

void BatchWriter::key(std::string_view k) {
  if (out_.size() > 1) out_.put(',');
  out_.put('"');
  out_.put(k);
  out_.lit("\":");
}

std::string_view BatchWriter::name(const Recorder& r, long long i) {
  if (i < 0) return "null";
  while (names_.size() < r.nameCount())
    names_.push_back(jsonText(Json(r.name(static_cast<uint32_t>(names_.size())))));
  return names_[static_cast<size_t>(i)];
}

std::optional<std::string> BatchWriter::batch(PageCursor& c, const Recorder& r, Engine& engine,
                                              const RunStatus& st, uint64_t controls) {
  BatchText& out = out_;
  out.clear();
  out.put('{');
  const bool full = c.fresh;
  c.fresh = false;
  if (full) {
    key("full");
    out.lit("true");
    c.sentSeq = r.oldestKept() - 1;
    c.sentStatus.reset();
    c.sentWatch.clear();
  }
  if (st != c.sentStatus) {
    key("status");
    appendStatus(st);
    c.sentStatus = st;
  }
  appendActive(c, r, full);
  if (r.newest() > c.sentSeq) appendTimeline(c, r, full);
  // The selected machine and object: every fourth batch (7.5 a second at most) is live enough
  // for values, and dumping an object is the dearest part of a batch; the first batch after a
  // control request dumps them at once, so what the request did shows without waiting.
  if (++c.batches % kWatchEvery == 0 || full || c.controlsSeen != controls) {
    c.controlsSeen = controls;
    watchText_ = jsonText(watchJson(r, engine, c));
    if (watchText_ != c.sentWatch) {
      key("watch");
      out.put(watchText_);
      c.sentWatch.swap(watchText_);
    }
  }
  if (out.size() == 1) return std::nullopt;
  out.put('}');
  return out.str();
}

void BatchWriter::appendStatus(const RunStatus& s) {
  BatchText& out = out_;
  out.lit("{\"frame\":");
  out.num(s.frame);
  out.put(s.paused ? std::string_view(",\"paused\":true") : std::string_view(",\"paused\":false"));
  out.put(s.ended ? std::string_view(",\"ended\":true") : std::string_view(",\"ended\":false"));
  out.lit(",\"speed\":");
  if (s.speed > 0)
    out.real(s.speed);
  else
    out.lit("\"max\"");
  out.lit(",\"late\":");
  out.num(s.late);
  out.lit(",\"break\":");
  if (s.breakHit >= 0)
    out.num(s.breakHit);
  else
    out.lit("null");
  out.put('}');
}

/// The machines whose state changed since the page's last batch: for the page's machine its
/// state, the state it came from and the event, {"state":1,"from":0,"event":"TICK"}; for the
/// others only the state's index (all the page shows of them).
void BatchWriter::appendActive(const PageCursor& c, const Recorder& r, bool full) {
  BatchText& out = out_;
  const size_t before = out.size();
  key("active");
  out.put('{');
  const size_t open = out.size();
  // The others, a few hundred in a busy frame, are written in one go from the changed list (or
  // every machine, for a full batch); the page's machine follows them.
  constexpr size_t kMaxOther = 32;  // ,"id":state with two ints of up to 11 characters
  char* p = out.room(kMaxOther * (full ? r.machineCount() : r.changed().size()));
  char* const start = p;
  bool watchedChanged = false;
  auto other = [&](int k, int state) {
    if (k == c.watchMachine) {
      watchedChanged = true;
      return;
    }
    if (p != start) *p++ = ',';
    *p++ = '"';
    p = std::to_chars(p, p + 11, k).ptr;
    *p++ = '"';
    *p++ = ':';
    p = std::to_chars(p, p + 11, state).ptr;
  };
  // Machines destroyed since keep the state they last had, as a page that knew them shows it.
  if (full) {
    for (size_t k = 0; k < r.machineCount(); ++k)
      if (r.machineKept(k)) other(static_cast<int>(k), r.live(k).state);
  } else {
    for (const Recorder::Changed& d : r.changed()) other(d.machine, d.state);
  }
  out.advance(static_cast<size_t>(p - start));
  if (watchedChanged) {
    const Recorder::Live& l = r.live(static_cast<size_t>(c.watchMachine));
    if (out.size() > open) out.put(',');
    out.put('"');
    out.num(c.watchMachine);
    out.lit("\":{\"state\":");
    out.num(l.state);
    out.lit(",\"from\":");
    out.num(l.from);
    out.lit(",\"event\":");
    appendEvent(r, c.watchMachine, l.event);
    out.put('}');
  }
  if (out.size() == open) return out.truncate(before);
  out.put('}');
}

/// The timeline entries recorded since the page's last batch (Recorder::since), and how many
/// were left out as "dropped".
void BatchWriter::appendTimeline(PageCursor& c, const Recorder& r, bool full) {
  BatchText& out = out_;
  key("timeline");
  out.put('[');
  const size_t open = out.size();
  const uint64_t dropped = r.since(c.sentSeq, c.watchMachine, full, [&](uint64_t q) {
    if (out.size() > open) out.put(',');
    if (!appendEntry(r, q) && out.back() == ',') out.pop_back();
  });
  out.put(']');
  if (dropped > 0) {
    key("dropped");
    out.num(static_cast<long long>(dropped));
  }
  c.sentSeq = r.newest();
}

/// Event `ev` of machine `k` as JSON text ("null" for none).
void BatchWriter::appendEvent(const Recorder& r, int k, int ev) {
  const Recorder::Live& l = r.live(static_cast<size_t>(k));
  if (ev < 0) {
    out_.lit("null");
  } else if (const long long n = r.eventName(l, ev); n >= 0) {
    out_.put(name(r, n));
  } else if (const StateMachine* m = r.machineObject(static_cast<size_t>(k));
             m && static_cast<size_t>(ev) < m->events().size()) {
    out_.quoted(m->eventName(ev));  // an event added after the machine was registered
  } else {
    out_.lit("null");
  }
}

/// Name `i` as it stands between its quotes.
std::string_view BatchWriter::bare(const Recorder& r, long long i) {
  const std::string_view q = name(r, i);
  return q.size() >= 2 && q.front() == '"' ? q.substr(1, q.size() - 2) : std::string_view();
}

/// An event's sender as the trace writes it (EventSender::text), and for an action the id of
/// its machine, which the page selects when the sender is clicked.
void BatchWriter::appendSender(const Recorder& r, const Recorder::Sender& s) {
  BatchText& out = out_;
  out.lit(",\"sender\":\"");
  out.put(EventSender::kindText(s.kind, s.route));
  if (s.kind == EventSender::Kind::Action) {
    if (s.machine < 0) {
      out.put('"');
      return;
    }
    const Recorder::Live& l = r.live(static_cast<size_t>(s.machine));
    out.put(bare(r, l.path));
    // The action's place and type, read while its machine lives (a machine gone took its
    // actions with it: its path alone is left).
    if (s.action && r.machineKept(static_cast<size_t>(s.machine))) {
      const ActionPlace at = placeOf(*s.action);
      out.put(':');
      if (at.state >= 0) out.put(bare(r, r.stateName(l, at.state)));
      out.put('[');
      out.num(at.index);
      out.lit("] ");
      // Type names are identifiers (a plugin's too); anything else is replaced, so the text
      // stays JSON.
      for (char ch : s.action->typeName())
        out.put(ch == '"' || ch == '\\' || static_cast<unsigned char>(ch) < 0x20 ? '?' : ch);
    }
    out.put('"');
    out.lit(",\"senderMachine\":");
    out.num(s.machine);
    return;
  }
  if (s.kind == EventSender::Kind::Input && s.route == EventSender::Route::Widget)
    out.put(bare(r, s.machine));
  out.put('"');
}

/// Entry `seq` as JSON, as the trace writes it; false when its machine is gone.
bool BatchWriter::appendEntry(const Recorder& r, uint64_t seq) {
  BatchText& out = out_;
  const Recorder::Entry& e = r.entry(seq);
  if (e.kind != Recorder::Entry::Log && !r.machineKept(static_cast<size_t>(e.machine))) return false;
  out.lit("{\"frame\":");
  out.num(e.frame);
  if (e.kind == Recorder::Entry::Log) {
    const Recorder::Text& t = r.text(seq);
    out.lit(",\"type\":\"log\",\"level\":\"");
    out.put(levelName(t.level));
    out.lit("\",\"source\":");
    out.quoted(t.source);
    out.lit(",\"text\":");
    out.quoted(t.text);
    out.put('}');
    return true;
  }
  const Recorder::Live& l = r.live(static_cast<size_t>(e.machine));
  out.lit(",\"machine\":");
  out.put(name(r, l.path));
  if (e.kind == Recorder::Entry::Event) {
    out.lit(",\"type\":\"event\",\"state\":");
    out.put(name(r, r.stateName(l, e.state)));
    out.lit(",\"event\":");
    if (e.event < 0)
      out.quoted(r.text(seq).text);
    else
      appendEvent(r, e.machine, e.event);
    appendSender(r, e.sender);
  } else {
    out.lit(",\"type\":\"state\",\"from\":");
    out.put(name(r, r.stateName(l, e.from)));
    out.lit(",\"to\":");
    out.put(name(r, r.stateName(l, e.state)));
    out.lit(",\"event\":");
    appendEvent(r, e.machine, e.event);
  }
  out.put('}');
  return true;
}

}  // namespace swkit::live_page
