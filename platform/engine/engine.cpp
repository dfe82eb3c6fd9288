#include "platform/engine/engine.hpp"

#include <algorithm>
#include <chrono>
#include <exception>

#include "platform/engine/reflect.hpp"

namespace swkit {

Engine::Engine(const TypeRegistry* types) : types_(types) {}

Engine::~Engine() {
  for (auto& s : services_) s.service->shutdown();
  // Routines first: their frames may hold Refs and handles into services.
  for (auto& r : routines_)
    if (r->handle) r->handle.destroy();
  routines_.clear();
  // Objects before services, so components can still reach services in destroyed. The tag index
  // is dropped first: nothing looks up by tag while the scene is freed.
  tearingDown_ = true;
  tags_.clear();
  std::vector<SceneObject*> roots = roots_;
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) destroyNow(*it);
  services_.clear();
}

std::string Engine::setting(std::string_view key, std::string_view fallback) const {
  auto it = settings.find(key);
  return it != settings.end() ? it->second : std::string(fallback);
}

// ---- logging ----------------------------------------------------------------------------------

void Engine::write(LogLevel level, std::string text, const Object* context, std::string source) {
  LogEntry e;
  e.frame = time.frame;
  e.level = level;
  e.source = std::move(source);
  e.text = std::move(text);
  e.context = Ref<Object>(const_cast<Object*>(context));
  log.write(std::move(e));
}
void Engine::logInfo(std::string t, const Object* c, std::string s) {
  write(LogLevel::Info, std::move(t), c, std::move(s));
}
void Engine::logWarning(std::string t, const Object* c, std::string s) {
  write(LogLevel::Warning, std::move(t), c, std::move(s));
}
void Engine::logError(std::string t, const Object* c, std::string s) {
  write(LogLevel::Error, std::move(t), c, std::move(s));
}

// ---- scene ------------------------------------------------------------------------------------

SceneObject* Engine::createObject(std::string name, SceneObject* parent) {
  auto* o = static_cast<SceneObject*>(objects_.adopt(std::unique_ptr<Object>(new SceneObject()), this));
  o->setName(std::move(name));
  o->parent_ = parent;
  o->active_ = !parent || parent->active_;
  (parent ? parent->children_ : roots_).push_back(o);
  sceneNumbered_ = false;
  indexTag(*o);
  markSceneDirty();
  return o;
}

// ---- tag index --------------------------------------------------------------------------------

bool Engine::lastInSceneOrder(const SceneObject& o) {
  if (!o.children_.empty()) return false;
  for (const SceneObject* a = &o; a; a = a->parent_) {
    const auto& siblings = a->parent_ ? a->parent_->children_ : a->engine().roots_;
    if (siblings.empty() || siblings.back() != a) return false;
  }
  return true;
}

void Engine::indexTag(SceneObject& o) {
  if (tearingDown_) return;
  auto it = tags_.find(std::string_view(o.tag_));
  if (it == tags_.end()) it = tags_.emplace(o.tag_, TagGroup{}).first;
  TagGroup& g = it->second;
  // Appending keeps the group in scene order only for an object that comes last in the scene.
  if (g.sorted && g.members.size() > g.holes && !lastInSceneOrder(o)) g.sorted = false;
  o.tagSlot_ = static_cast<uint32_t>(g.members.size());
  g.members.push_back(&o);
}

void Engine::unindexTag(SceneObject& o) {
  if (tearingDown_) return;
  auto it = tags_.find(std::string_view(o.tag_));
  if (it == tags_.end()) return;
  TagGroup& g = it->second;
  if (o.tagSlot_ >= g.members.size() || g.members[o.tagSlot_] != &o) return;
  g.members[o.tagSlot_] = nullptr;
  ++g.holes;
  if (g.holes == g.members.size()) {
    g.members.clear();  // keeps its room
    g.holes = 0;
    g.sorted = true;
  } else if (g.holes * 2 > g.members.size()) {
    // Close the holes, keeping the order.
    uint32_t n = 0;
    for (SceneObject* m : g.members)
      if (m) {
        m->tagSlot_ = n;
        g.members[n++] = m;
      }
    g.members.resize(n);
    g.holes = 0;
  }
}

void Engine::retag(SceneObject& o, std::string_view tag) {
  if (o.tag_ == tag) return;
  unindexTag(o);
  o.tag_ = std::string(tag);
  indexTag(o);
}

void Engine::unsortTags(SceneObject& subtree) {
  auto it = tags_.find(std::string_view(subtree.tag_));
  if (it != tags_.end()) it->second.sorted = false;
  for (SceneObject* c : subtree.children_) unsortTags(*c);
}

void Engine::numberScene() const {
  uint32_t n = 0;
  struct Walk {
    uint32_t& n;
    void operator()(SceneObject& o) {
      o.sceneOrder_ = n++;
      for (SceneObject* c : o.children_) (*this)(*c);
    }
  } walk{n};
  for (SceneObject* r : roots_) walk(*r);
  sceneNumbered_ = true;
}

const Engine::TagGroup* Engine::orderedGroup(std::string_view tag) const {
  auto it = tags_.find(tag);
  if (it == tags_.end()) return nullptr;
  TagGroup& g = it->second;
  if (!g.sorted) {
    if (!sceneNumbered_) numberScene();
    // Holes go to the end and are dropped; std::sort works in place (no allocation).
    std::sort(g.members.begin(), g.members.end(), [](const SceneObject* a, const SceneObject* b) {
      if (!a || !b) return a != nullptr && b == nullptr;
      return a->sceneOrder_ < b->sceneOrder_;
    });
    g.members.resize(g.members.size() - g.holes);
    g.holes = 0;
    for (uint32_t i = 0; i < g.members.size(); ++i) g.members[i]->tagSlot_ = i;
    g.sorted = true;
  }
  return &g;
}

size_t Engine::taggedCount(std::string_view tag) const {
  auto it = tags_.find(tag);
  return it == tags_.end() ? 0 : it->second.members.size() - it->second.holes;
}

bool Engine::takesPart(const SceneObject& o) {
  if (!o.active()) return false;
  for (const SceneObject* a = &o; a; a = a->parent_)
    if (a->destroying()) return false;
  return true;
}

SceneObject* Engine::firstTagged(std::string_view tag) const {
  SceneObject* found = nullptr;
  forEachTagged(tag, [&](SceneObject& o) {
    found = &o;
    return true;
  });
  return found;
}

void SceneObject::setTag(std::string_view tag) { engine().retag(*this, tag); }

void Engine::componentAttached(Component& c) {
  markSceneDirty();
  if (loading_ > 0) {
    loadedPending_.push_back(Ref<Component>(&c));
    return;
  }
  createAndActivate(c);
}

void Engine::createAndActivate(Component& c) {
  if (c.destroying() || !c.owner_->active()) return;
  try {
    if (!c.created_) {
      c.created_ = true;
      c.created();
    }
    if (c.enabled_ && !c.activated_ && !c.destroying()) {
      c.activated_ = true;
      c.activated();
    }
  } catch (const std::exception& ex) {
    logError(std::string("Exception in ") + std::string(c.typeName()) + ": " + ex.what(), &c);
  }
}

void Engine::endLoad() {
  if (loading_ == 0 || --loading_ > 0) return;
  std::vector<Ref<Component>> refs;
  refs.swap(loadedPending_);
  // Scene order: the pending list follows creation order, which is the file's order.
  for (auto& r : refs)
    if (Component* c = r.get()) createAndActivate(*c);
}

void Engine::collect(SceneObject* o, std::vector<SceneObject*>& out) const {
  out.push_back(o);
  for (SceneObject* c : o->children_) collect(c, out);
}

std::vector<SceneObject*> Engine::allObjects() const {
  std::vector<SceneObject*> out;
  for (SceneObject* r : roots_) collect(r, out);
  return out;
}

SceneObject* Engine::find(std::string_view name) const {
  SceneObject* found = nullptr;
  forEachActiveObject([&](SceneObject& o) {
    if (o.name() != name) return false;
    found = &o;
    return true;
  });
  return found;
}

SceneObject* Engine::findPath(std::string_view path) const {
  if (path.empty()) return nullptr;
  size_t slash = path.find('/');
  std::string_view head = path.substr(0, slash);
  for (SceneObject* r : roots_) {
    if (r->destroying() || r->name() != head) continue;
    if (slash == std::string_view::npos) return r;
    if (SceneObject* f = r->find(path.substr(slash + 1))) return f;
  }
  return nullptr;
}

void Engine::cloneInto(const SceneObject& src, SceneObject& dst) {
  retag(dst, src.tag_);
  dst.ownActive_ = src.ownActive_;
  dst.refreshActive();
  dst.transform.localPosition = src.transform.localPosition;
  dst.transform.localRotation = src.transform.localRotation;
  dst.transform.localScale = src.transform.localScale;
  for (Component* c : src.components_) {
    if (c->destroying()) continue;
    const TypeInfo* t = types_ ? types_->find(c->typeName()) : nullptr;
    if (!t || !t->createComponent) {
      logWarning("Instantiate: component " + std::string(c->typeName()) + " cannot be copied", &src);
      continue;
    }
    std::unique_ptr<Component> copy = t->createComponent();
    for (const FieldDesc& f : t->fields)
      if (f.copy) f.copy(copy.get(), c);
    copy->enabled_ = c->enabled_;
    Component* added = dst.attach(std::move(copy));
    if (t->cloneExtra) t->cloneExtra(*c, *added);
  }
  for (SceneObject* ch : src.children_) {
    if (ch->destroying()) continue;
    SceneObject* n = createObject(ch->name(), &dst);
    cloneInto(*ch, *n);
  }
}

SceneObject* Engine::instantiate(const SceneObject& original, SceneObject* parent) {
  beginLoad();
  SceneObject* o = createObject(original.name() + "(Clone)", parent);
  cloneInto(original, *o);
  endLoad();
  return o;
}

void Engine::destroy(Object* obj) {
  if (!obj || obj->destroying_ || objects_.get(obj->id()) != obj) return;
  obj->destroying_ = true;
  if (auto* so = dynamic_cast<SceneObject*>(obj)) {
    std::vector<SceneObject*> tree;
    collect(so, tree);
    for (SceneObject* o : tree) {
      o->destroying_ = true;
      ++o->componentsVersion_;
      for (Component* c : o->components_) c->destroying_ = true;
    }
  } else if (auto* c = dynamic_cast<Component*>(obj)) {
    ++c->owner_->componentsVersion_;
  }
  pendingDestroy_.push_back(Ref<Object>(obj));
  if (inScene(obj)) markSceneDirty();
}

bool Engine::inScene(const Object* obj) {
  return dynamic_cast<const SceneObject*>(obj) != nullptr || dynamic_cast<const Component*>(obj) != nullptr;
}

void Engine::destroyImmediate(Object* obj) {
  if (!obj || objects_.get(obj->id()) != obj) return;
  destroyNow(obj);
}

void Engine::destroyNow(Object* obj) {
  if (inScene(obj)) markSceneDirty();
  auto callEnd = [this](Component* c) {
    stopRoutines(*c);
    try {
      if (c->activated_) {
        c->activated_ = false;
        c->deactivated();
      }
      if (c->created_) c->destroyed();
    } catch (const std::exception& ex) {
      logError(std::string("Exception in ") + std::string(c->typeName()) + ": " + ex.what(), c);
    }
  };
  if (auto* so = dynamic_cast<SceneObject*>(obj)) {
    Ref<SceneObject> ref(so);
    std::vector<SceneObject*> tree;
    collect(so, tree);
    for (SceneObject* o : tree) {
      o->destroying_ = true;
      ++o->componentsVersion_;
      for (Component* c : o->components_) c->destroying_ = true;
    }
    for (SceneObject* o : tree)
      for (Component* c : o->components_) callEnd(c);
    if (!ref) return;  // a callback destroyed it already
    auto& from = so->parent_ ? so->parent_->children_ : roots_;
    // Teardown frees the last first: taken off the end, so freeing n siblings is linear.
    if (!from.empty() && from.back() == so)
      from.pop_back();
    else
      from.erase(std::remove(from.begin(), from.end(), so), from.end());
    // Free children before parents, components before their object.
    for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
      SceneObject* o = *it;
      unindexTag(*o);
      std::vector<Component*> comps = o->components_;
      for (auto c = comps.rbegin(); c != comps.rend(); ++c) objects_.release(*c);
      o->components_.clear();
      objects_.release(o);
    }
    return;
  }
  if (auto* c = dynamic_cast<Component*>(obj)) {
    c->destroying_ = true;
    ++c->owner_->componentsVersion_;
    callEnd(c);
    if (objects_.get(c->id()) != c) return;
    auto& list = c->owner_->components_;
    list.erase(std::remove(list.begin(), list.end(), c), list.end());
    objects_.release(c);
    return;
  }
  objects_.release(obj);
}

void Engine::destroyPending() {
  while (!pendingDestroy_.empty()) {
    // The two lists trade places, so both keep their room from frame to frame.
    std::vector<Ref<Object>> batch = std::move(destroyBatch_);
    batch.clear();
    batch.swap(pendingDestroy_);
    for (const Ref<Object>& r : batch) {
      // A parent (or destroyImmediate) may have freed this object already.
      if (Object* o = r.get()) destroyNow(o);
    }
    batch.clear();
    destroyBatch_ = std::move(batch);
  }
}

// ---- frame ------------------------------------------------------------------------------------

void Engine::rebuildPasses() {
  passesDirty_ = false;
  for (auto& kind : passes_)
    for (auto& list : kind) list.clear();
  // A walk rather than a list of every object, so a rebuild reuses the pass lists' room.
  struct Walk {
    Engine& e;
    void operator()(SceneObject& o) {
      for (Component* c : o.components_) {
        if (!c->receivesCallbacks()) continue;
        int group = c->passGroup() == 0 ? 0 : 1;
        for (int k = 0; k < 5; ++k)
          if (c->callbacks() & (1 << k)) e.passes_[k][group].push_back(c);
      }
      for (SceneObject* ch : o.children_) (*this)(*ch);
    }
  } walk{*this};
  for (SceneObject* r : roots_) walk(*r);
}

namespace {
constexpr int kStartPass = 0, kUpdatePass = 1, kFixedPass = 2, kLatePass = 3, kGuiPass = 4;
}  // namespace

template <class F>
void Engine::runPass(int kind, F&& f) {
  if (passesDirty_) rebuildPasses();
  // In a scene larger than the cache, each component's first lines and the memory its callback
  // reads first (its frame hint) would each be a wait for memory. They are fetched ahead: three
  // lines of the component kComponentAhead places ahead (a state machine's frame fields end
  // within them), two of the hint kHintAhead places ahead, by which time the component's line
  // that holds the hint has arrived.
  constexpr size_t kComponentAhead = 12, kHintAhead = 6;
  for (auto& list : passes_[kind]) {
    // The lists are not changed during a pass; a rebuild waits for the next pass.
    for (size_t i = 0, n = list.size(); i < n; ++i) {
      if (i + kComponentAhead < n) {
        const char* ahead = reinterpret_cast<const char*>(list[i + kComponentAhead]);
        __builtin_prefetch(ahead);
        __builtin_prefetch(ahead + 64);
        __builtin_prefetch(ahead + 128);
      }
      if (i + kHintAhead < n) {
        if (const char* hint = static_cast<const char*>(list[i + kHintAhead]->frameHint_)) {
          __builtin_prefetch(hint);
          __builtin_prefetch(hint + 64);
        }
      }
      Component* c = list[i];
      if (c->destroying() || !c->started_ || !c->isLive()) continue;
      try {
        f(*c);
      } catch (const std::exception& ex) {
        logError(std::string("Exception in ") + std::string(c->typeName()) + ": " + ex.what(), c);
      }
    }
  }
}

void Engine::runStarts() {
  if (passesDirty_) rebuildPasses();
  startsPending_ = false;
  // Every callback component is marked started; only those that override start are called.
  for (int k = 0; k < 5; ++k)
    for (auto& list : passes_[k])
      for (Component* c : list)
        if (k != kStartPass && !(c->callbacks() & kCallStarted) && !c->started_ && !c->destroying() &&
            c->isLive())
          c->started_ = true;
  // A start callback may change the scene (and the pass lists): walk a copy, kept in a member so
  // that the copy reuses its room (a start that runs starts again gets a fresh one).
  std::vector<Component*> snapshot = std::move(startSnapshot_);
  for (auto& list : passes_[kStartPass]) {
    snapshot.assign(list.begin(), list.end());
    for (Component* c : snapshot) {
      if (c->destroying() || c->started_ || !c->isLive()) continue;
      c->started_ = true;
      try {
        c->started();
      } catch (const std::exception& ex) {
        logError(std::string("Exception in ") + std::string(c->typeName()) + ": " + ex.what(), c);
      }
    }
  }
  snapshot.clear();
  startSnapshot_ = std::move(snapshot);
}

void Engine::step(float dt) {
  if (!(dt >= 0)) dt = 0;
  time.frame += 1;
  time.frameDelta = dt;
  time.elapsed += dt;
  time.smoothedDelta = time.frame == 1 ? dt : time.smoothedDelta * 0.8f + dt * 0.2f;

  // 1. input
  input.beginFrame();
  for (size_t i = 0; i < services_.size(); ++i) services_[i].service->applyInput();

  // starts of components that became active (machines prepare and enter their start state)
  if (startsPending_) runStarts();

  // 2. fixed steps
  fixedAccumulator_ += dt;
  int fixedSteps = 0;
  time.inFixedStep = true;
  while (time.fixedStep > 0 && fixedAccumulator_ + 1e-6f >= time.fixedStep && fixedSteps < 8) {
    fixedAccumulator_ -= time.fixedStep;
    time.fixedElapsed += time.fixedStep;
    ++fixedSteps;
    runPass(kFixedPass, [](Component& c) { c.fixedStep(); });
  }
  if (fixedSteps == 8) fixedAccumulator_ = 0;  // far behind: drop the backlog
  time.inFixedStep = false;

  // 3. update
  runPass(kUpdatePass, [](Component& c) { c.update(); });
  // 4. network and file I/O
  for (size_t i = 0; i < services_.size(); ++i) services_[i].service->poll();
  // 5. routines
  resumeRoutines();
  // 6. late update
  runPass(kLatePass, [](Component& c) { c.lateUpdate(); });
  // 7. GUI
  runPass(kGuiPass, [](Component& c) { c.guiPass(); });
  for (size_t i = 0; i < services_.size(); ++i) services_[i].service->guiPass();
  // 8. destruction
  destroyPending();
  for (size_t i = 0; i < services_.size(); ++i) services_[i].service->endFrame();
}

// ---- waiting on I/O between frames ------------------------------------------------------------

bool Engine::waitingOnIo() {
  size_t waiting = 0;
  for (const auto& r : routines_) {
    if (r->done) continue;
    // An owner gone, a routine without a wait or a wait already over moves on the next frame.
    if (!r->owner || !r->handle) return false;
    RoutineWait* w = r->handle.promise().waiting;
    if (!w || !w->waitsOnIo() || w->ready(*this)) return false;
    ++waiting;
  }
  if (waiting == 0) return false;
  for (const auto& s : services_)
    if (int next = s.service->nextInputFrame(time.frame); next > 0 && next <= time.frame + 1) return false;
  return true;
}

double Engine::waitForIo(double maxSeconds, std::span<const int> wakeFds) {
  double bound = maxSeconds;
  for (const auto& s : services_)
    if (int next = s.service->nextInputFrame(time.frame); next > 0)
      bound = std::min(bound, (next - time.frame - 1) * static_cast<double>(time.frameDelta));
  if (!(bound > 0)) return 0;
  auto start = std::chrono::steady_clock::now();
  for (auto& s : services_)
    if (s.service->waitForIo(bound, wakeFds)) break;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---- routines ---------------------------------------------------------------------------------

RoutineId Engine::startRoutine(Component& owner, Routine r) {
  Routine::Handle h = r.release();
  if (!h) return {};
  h.promise().engine = this;
  auto rec = std::make_unique<RoutineRecord>();
  rec->id = nextRoutineId_++;
  rec->owner = Ref<Component>(&owner);
  rec->handle = h;
  RoutineRecord* raw = rec.get();
  routines_.push_back(std::move(rec));
  RoutineId id{raw->id};
  resumeOne(*raw);
  return id;
}

void Engine::resumeOne(RoutineRecord& r) {
  RoutineRecord* prev = current_;
  current_ = &r;
  r.running = true;
  r.handle.promise().waiting = nullptr;
  r.handle.resume();
  r.running = false;
  current_ = prev;
  if (r.handle.done() || r.stopRequested) finishRoutine(r);
}

void Engine::finishRoutine(RoutineRecord& r) {
  if (r.done) return;
  r.done = true;
  Routine::Handle h = std::exchange(r.handle, {});
  if (!h) return;
  std::exception_ptr err = h.promise().error;
  h.destroy();
  if (err) {
    try {
      std::rethrow_exception(err);
    } catch (const std::exception& ex) {
      logError(ex.what(), r.owner.get());
    } catch (...) {
      logError("routine failed with an unknown error", r.owner.get());
    }
  }
}

void Engine::resumeRoutines() {
  for (size_t i = 0, n = routines_.size(); i < n; ++i) {
    RoutineRecord& r = *routines_[i];
    if (r.done) continue;
    if (!r.owner) {  // owner destroyed: drop the frame
      finishRoutine(r);
      continue;
    }
    RoutineWait* w = r.handle.promise().waiting;
    if (w && !w->ready(*this)) continue;
    resumeOne(r);
  }
  std::erase_if(routines_, [](const std::unique_ptr<RoutineRecord>& r) { return r->done; });
}

void Engine::stopRoutine(RoutineId id) {
  for (auto& r : routines_) {
    if (r->id != id.value || r->done) continue;
    if (r->running)
      r->stopRequested = true;  // destroyed when its current step returns
    else
      finishRoutine(*r);
  }
}

void Engine::stopRoutines(const Component& owner) {
  for (auto& r : routines_) {
    if (r->done || r->owner.id() != owner.id()) continue;
    if (r->running)
      r->stopRequested = true;
    else
      finishRoutine(*r);
  }
}

bool Engine::routineRunning(RoutineId id) const {
  for (auto& r : routines_)
    if (r->id == id.value) return !r->done;
  return false;
}

size_t Engine::routineCount() const {
  size_t n = 0;
  for (auto& r : routines_) n += r->done ? 0 : 1;
  return n;
}

// ---- awaitables -------------------------------------------------------------------------------

bool NextFrame::begin(Engine& e) {
  frame_ = e.time.frame;
  return true;
}
bool NextFrame::ready(Engine& e) { return e.time.frame > frame_; }

bool WaitSeconds::begin(Engine& e) {
  until_ = e.time.elapsed + seconds_;
  return true;
}
bool WaitSeconds::ready(Engine& e) { return e.time.elapsed + 1e-6f >= until_; }

bool Routine::ChildAwaiter::await_suspend(Routine::Handle h) {
  h.promise().waiting = this;
  Engine& e = *h.promise().engine;
  Engine::RoutineRecord* cur = e.currentRoutine();
  Component* owner = cur ? cur->owner.get() : nullptr;
  if (!owner) return false;
  id = e.startRoutine(*owner, std::move(child));
  return e.routineRunning(id);
}

bool Routine::ChildAwaiter::ready(Engine& e) { return !e.routineRunning(id); }

}  // namespace swkit
