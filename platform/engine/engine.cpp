#include "platform/engine/engine.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "platform/engine/deferred_internal.hpp"
#include "platform/engine/reflect.hpp"

// The thread sanitizer sees no synchronisation inside libtbb, which is not built with it: under the
// sanitizer the same plan runs on a small pool of std::threads, a mutex and a condition variable,
// all of which it sees (docs/lifecycle.md, "Threads").
#if defined(__SANITIZE_THREAD__)
#define SWKIT_STD_POOL 1
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace swkit {

// ---- threads ----------------------------------------------------------------------------------

namespace {
/// An effect with its place: the position in the pass list of the component that made it, and
/// the order in which that component made its effects.
struct QueuedEffect {
  uint32_t position = 0;
  uint32_t seq = 0;
  Deferred effect;
};

/// What the calling thread is doing inside a parallel run.
struct WorkerContext {
  std::vector<QueuedEffect>* effects = nullptr;
  uint32_t position = 0;
  uint32_t seq = 0;
  const Component* running = nullptr;
};
// The calling thread's context while it runs a unit of a parallel run, else nullptr. Each
// thread has its own; no engine state is kept here.
thread_local WorkerContext* tWorker = nullptr;

class WorkerScope {
public:
  explicit WorkerScope(WorkerContext& c) : previous_(tWorker) { tWorker = &c; }
  ~WorkerScope() { tWorker = previous_; }
  WorkerScope(const WorkerScope&) = delete;
  WorkerScope& operator=(const WorkerScope&) = delete;

private:
  WorkerContext* previous_;
};
}  // namespace

Deferred* deferredEffect() {
  WorkerContext* w = tWorker;
  if (!w) return nullptr;
  QueuedEffect& q = w->effects->emplace_back();
  q.position = w->position;
  q.seq = w->seq++;
  return &q.effect;
}

#if SWKIT_STD_POOL
namespace {
/// Runs `count` tasks on `n` threads (the caller among them) and returns when all are done.
class StdPool {
public:
  explicit StdPool(int n) {
    for (int slot = 1; slot < n; ++slot) threads_.emplace_back([this, slot] { serve(slot); });
  }
  ~StdPool() {
    {
      std::lock_guard<std::mutex> l(m_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  StdPool(const StdPool&) = delete;
  StdPool& operator=(const StdPool&) = delete;
  template <class F>
  void run(uint32_t count, F& f) {
    {
      std::lock_guard<std::mutex> l(m_);
      task_ = [](void* fn, uint32_t i, int slot) { (*static_cast<F*>(fn))(i, slot); };
      fn_ = &f;
      count_ = count;
      next_ = 0;
      busy_ = static_cast<int>(threads_.size());
      ++round_;
    }
    wake_.notify_all();
    work(0);
    std::unique_lock<std::mutex> l(m_);
    done_.wait(l, [&] { return busy_ == 0; });
  }

private:
  void work(int slot) {
    for (;;) {
      uint32_t i;
      {
        std::lock_guard<std::mutex> l(m_);
        if (next_ >= count_) return;
        i = next_++;
      }
      task_(fn_, i, slot);
    }
  }
  void serve(int slot) {
    uint64_t seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> l(m_);
        wake_.wait(l, [&] { return stop_ || round_ != seen; });
        if (stop_) return;
        seen = round_;
      }
      work(slot);
      std::lock_guard<std::mutex> l(m_);
      if (--busy_ == 0) done_.notify_one();
    }
  }
  std::vector<std::thread> threads_;
  std::mutex m_;
  std::condition_variable wake_, done_;
  void (*task_)(void*, uint32_t, int) = nullptr;
  void* fn_ = nullptr;
  uint32_t count_ = 0, next_ = 0;
  int busy_ = 0;
  uint64_t round_ = 0;
  bool stop_ = false;
};
}  // namespace
#endif

/// The pool and one queue of effects per slot. With oneTBB, arenas of 2, 4, 8... and `threads_`
/// slots: a run takes the one that its size can keep busy, so that a small run wakes few threads.
struct Engine::Workers {
#if SWKIT_STD_POOL
  explicit Workers(int n) : pool(n), queues(static_cast<size_t>(n)) {}
  StdPool pool;
#else
  explicit Workers(int n) : queues(static_cast<size_t>(n)) {
    for (int k = 2; k < n; k *= 2) arenas.push_back(std::make_unique<tbb::task_arena>(k));
    arenas.push_back(std::make_unique<tbb::task_arena>(n));
  }
  /// The arena for a run of `units`: one more thread for every kUnitsPerThread units.
  tbb::task_arena& arenaFor(uint32_t units) {
    for (auto& a : arenas)
      if (static_cast<uint32_t>(a->max_concurrency()) * kUnitsPerThread >= units) return *a;
    return *arenas.back();
  }
  static constexpr uint32_t kUnitsPerThread = 512;
  std::vector<std::unique_ptr<tbb::task_arena>> arenas;
#endif
  struct alignas(64) Queue {
    std::vector<QueuedEffect> effects;
  };
  std::vector<Queue> queues;
  std::vector<QueuedEffect*> merge;
};

// The registry may be null; cloning then skips each component with a warning, because it has no
// field descriptions to copy by.
Engine::Engine(const TypeRegistry* types) : types_(types) {}

void Engine::setThreads(int n) {
  requireMainThread("changing the engine's threads");
  n = std::max(1, n);
  if (n == threads_) return;
  threads_ = n;
  workers_.reset();
  if (n > 1) workers_ = std::make_unique<Workers>(n);
  markPlanStale();
}

bool Engine::onWorker() { return tWorker != nullptr; }

const Component* Engine::workerComponent() { return tWorker ? tWorker->running : nullptr; }

void Engine::requireMainThread(const char* what) {
  if (tWorker)
    throw std::logic_error(std::string(what) +
                           " from a machine running beside others on the pool: its actions " +
                           "must declare that they do not stay at home");
}

detail::PlanFigures Engine::planFigures() const {
  detail::PlanFigures f;
  const Plan& p = plans_[1][1];
  if (p.epoch == 0) return f;
  for (const Plan::Segment& s : p.segments) {
    f.machines += s.end - s.begin;
    if (s.lastUnit > s.firstUnit) {
      ++f.runs;
      f.units += s.lastUnit - s.firstUnit;
    }
  }
  f.pooled = p.pooled;
  return f;
}

Engine::~Engine() {
  workers_.reset();  // the pool's threads are done before anything they could reach goes
  for (auto& s : services_) s.service->shutdown();
  // Routines first: their frames may hold Refs and handles into services.
  for (auto& r : routines_)
    if (r->handle) r->handle.destroy();
  routines_.clear();
  // Objects before services, so components can still reach services in destroyed. The tag index
  // is dropped first: nothing looks up by tag while the scene is freed.
  tearingDown_ = true;
  tags_.clear();
  ++tagGroupsVersion_;  // kept cursors find their groups again (and find none)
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
  if (Deferred* d = deferredEffect()) {
    d->log = std::move(e);
    d->apply = [](Engine& en, Deferred& x) { en.log.write(std::move(x.log)); };
    return;
  }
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
  requireMainThread("creating an object");
  ++structureVersion_;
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
  // Scene order is parent first, then its children in turn. An object is last only if it has no
  // children and it and each ancestor end their sibling list. With roots A and B, where B has
  // child C, only C qualifies: B has a child, and A is not the last root.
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
  if (it == tags_.end()) {
    it = tags_.emplace(o.tag_, TagGroup{}).first;
    ++tagGroupsVersion_;
  }
  TagGroup& g = it->second;
  // Appending keeps the group in scene order only for an object that comes last in the scene.
  if (g.sorted && g.members.size() > g.holes && !lastInSceneOrder(o)) g.sorted = false;
  o.tagSlot_ = static_cast<uint32_t>(g.members.size());
  g.members.push_back(&o);
}

// Leaves a null hole instead of shifting the later members, so their slots stay valid and removal
// is usually constant time. A group may therefore contain nulls even while sorted, and code that
// walks it must skip them.
void Engine::unindexTag(SceneObject& o) {
  if (tearingDown_) return;
  auto it = tags_.find(std::string_view(o.tag_));
  if (it == tags_.end()) return;
  TagGroup& g = it->second;
  // The slot must really hold this object; otherwise clearing it would drop another member and
  // upset the hole count.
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
    // Runs once more than half the slots are holes: with 5 slots, the third hole triggers it (6 >
    // 5), the second does not (4). Writing into the list being read works because n never passes
    // the read position.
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
  requireMainThread("changing a tag");
  ++structureVersion_;
  markPlanStale();
  unindexTag(o);
  o.tag_ = std::string(tag);
  indexTag(o);
}

// Marks the group of each tag found in the subtree as out of order, so the next orderedGroup call
// sorts it. sceneNumbered_ is left alone; a caller that changed the scene order has to clear it as
// well.
void Engine::unsortTags(SceneObject& subtree) {
  auto it = tags_.find(std::string_view(subtree.tag_));
  if (it != tags_.end()) it->second.sorted = false;
  for (SceneObject* c : subtree.children_) unsortTags(*c);
}

// Gives objects rising numbers, parents before children. Root A with child B, followed by root C,
// get 0, 1 and 2. Removing an object later leaves a gap but keeps the others in order, so removal
// needs no renumbering.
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
    requireMainThread("sorting a tag group");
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

void Engine::refindGroup(TagCursor& c, std::string_view tag) const {
  // Groups are never removed while the engine lives (an emptied one keeps its room), and the
  // map's nodes do not move, so the group stays valid until a new tag's group is made.
  auto it = tags_.find(tag);
  c.group_ = it == tags_.end() ? nullptr : &it->second;
  c.tag_.assign(tag);
  c.engine_ = this;
  c.version_ = tagGroupsVersion_;
}

// Needs no sorting. Inactive objects and those waiting for destruction count too, as they stay
// indexed until they are freed.
size_t Engine::taggedCount(std::string_view tag) const {
  auto it = tags_.find(tag);
  return it == tags_.end() ? 0 : it->second.members.size() - it->second.holes;
}

// Ancestors are checked as well because destroy marks the subtree as it stands at that moment; a
// child created afterwards under a doomed parent carries no mark of its own.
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
  markPlanStale();
  if (loading_ > 0) {
    loadedPending_.push_back(Ref<Component>(&c));
    return;
  }
  createAndActivate(c);
}

void Engine::createAndActivate(Component& c) {
  // With an inactive owner nothing is called and no flag is set, so a later call can still do both
  // steps.
  if (c.destroying() || !c.owner_->active()) return;
  try {
    if (!c.created_) {
      // Set before the call, so neither a nested call nor an exception makes created run twice.
      c.created_ = true;
      c.created();
    }
    // created may have disabled or destroyed the component, so both are checked again before
    // activation.
    if (c.enabled_ && !c.activated_ && !c.destroying()) {
      c.activated_ = true;
      c.activated();
    }
  } catch (const std::exception& ex) {
    logError(std::string("Exception in ") + std::string(c.typeName()) + ": " + ex.what(), &c);
  }
}

void Engine::endLoad() {
  // Loads nest and only the outermost end runs the callbacks; an instantiate inside another load
  // adds to that load's list. An end without a begin is ignored.
  if (loading_ == 0 || --loading_ > 0) return;
  std::vector<Ref<Component>> refs;
  // The list is taken over first, because the callbacks below may start loads that append to
  // loadedPending_. The entries are Refs since one callback may destroy a component that comes
  // later.
  refs.swap(loadedPending_);
  // Scene order: the pending list follows creation order, which is the file's order.
  for (auto& r : refs)
    if (Component* c = r.get()) createAndActivate(*c);
}

// Parents come before their children in the result; destroyNow walks it backwards to free children
// first.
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

// Matches the first part against the roots and passes the rest on: "A/B/C" looks for root A, then
// "B/C" below it. If several roots share the name, the next is tried when one has no match.
// Inactive objects are not skipped here.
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

// Copies one object's settings and components, then recurses into its children. Anything marked
// for destruction is left out. It expects to run between beginLoad and endLoad, so no copy gets
// callbacks while the tree is half built.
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
    // Set before attach, so the copy never joins its object with the wrong enabled state.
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
  requireMainThread("copying an object");
  beginLoad();
  SceneObject* o = createObject(original.name() + "(Clone)", parent);
  cloneInto(original, *o);
  endLoad();
  return o;
}

void Engine::destroy(Object* obj) {
  if (!obj || obj->destroying_ || objects_.get(obj->id()) != obj) return;
  requireMainThread("destroying an object");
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
  requireMainThread("destroying an object");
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
  // Loops until the queue stays empty, so objects that end callbacks pass to destroy are freed in
  // the same frame.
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
  passesDirty_.store(false, std::memory_order_relaxed);
  markPlanStale();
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
void Engine::runRange(const std::vector<Component*>& list, size_t from, size_t to, F& f) {
  // In a scene larger than the cache, each component's first lines and the memory its callback
  // reads first (its frame hint) would each be a wait for memory. They are fetched ahead: three
  // lines of the component kComponentAhead places ahead (a state machine's frame fields end
  // within them), two of the hint kHintAhead places ahead, by which time the component's line
  // that holds the hint has arrived.
  constexpr size_t kComponentAhead = 12, kHintAhead = 6;
  WorkerContext* w = tWorker;
  for (size_t i = from; i < to; ++i) {
    if (i + kComponentAhead < to) {
      const char* ahead = reinterpret_cast<const char*>(list[i + kComponentAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
      __builtin_prefetch(ahead + 128);
    }
    if (i + kHintAhead < to) {
      if (const char* hint = static_cast<const char*>(list[i + kHintAhead]->frameHint_)) {
        __builtin_prefetch(hint);
        __builtin_prefetch(hint + 64);
      }
    }
    Component* c = list[i];
    if (c->destroying() || !c->started_ || !c->isLive()) continue;
    if (w) {
      w->position = static_cast<uint32_t>(i);
      w->running = c;
    }
    try {
      f(*c);
    } catch (const std::exception& ex) {
      logError(std::string("Exception in ") + std::string(c->typeName()) + ": " + ex.what(), c);
    }
  }
}

template <class F>
void Engine::runPass(int kind, F&& f) {
  if (passesDirty_.load(std::memory_order_relaxed)) rebuildPasses();
  // The lists are not changed during a pass; a rebuild waits for the next pass.
  for (int group = 0; group < 2; ++group) {
    const std::vector<Component*>& list = passes_[kind][group];
    if (threads_ > 1)
      runPlanned(plans_[kind][group], list, f);
    else
      runRange(list, 0, list.size(), f);
  }
}

template <class F>
void Engine::runPlanned(Plan& plan, const std::vector<Component*>& list, F& f) {
  if (planStale_.exchange(false, std::memory_order_relaxed)) ++planEpoch_;
  if (plan.epoch != planEpoch_) buildPlan(plan, list);
  const uint64_t structure = structureVersion_;
  Workers& w = *workers_;
  for (const Plan::Segment& seg : plan.segments) {
    // A segment on the main thread that moved an object to another parent or changed a tag
    // changed what the plan's homes are made of: the rest of the pass runs there too.
    if (seg.lastUnit == seg.firstUnit || structureVersion_ != structure) {
      runRange(list, seg.begin, seg.end, f);
      continue;
    }
    // Units `from` to `to` (of this segment) on the thread of pool slot `slot`.
    auto units = [&](uint32_t from, uint32_t to, int slot) {
      WorkerContext ctx;
      ctx.effects = &w.queues[static_cast<size_t>(slot)].effects;
      WorkerScope scope(ctx);
      runRange(list, plan.units[from], to < seg.lastUnit ? plan.units[to] : seg.end, f);
    };
#if SWKIT_STD_POOL
    const uint32_t n = seg.lastUnit - seg.firstUnit, per = std::max<uint32_t>(1, n / (4 * threads_));
    auto task = [&](uint32_t i, int slot) {
      units(seg.firstUnit + i * per, std::min(seg.lastUnit, seg.firstUnit + (i + 1) * per), slot);
    };
    w.pool.run((n + per - 1) / per, task);
#else
    // A task takes at least kUnitsPerTask units; the arena has as many threads as the run keeps busy.
    constexpr uint32_t kUnitsPerTask = 256;
    w.arenaFor(seg.lastUnit - seg.firstUnit).execute([&] {
      tbb::parallel_for(tbb::blocked_range<uint32_t>(seg.firstUnit, seg.lastUnit, kUnitsPerTask),
                        [&](const tbb::blocked_range<uint32_t>& r) {
                          units(r.begin(), r.end(), tbb::this_task_arena::current_thread_index());
                        });
    });
#endif
    flushEffects();
  }
}

void Engine::flushEffects() {
  Workers& w = *workers_;
  w.merge.clear();
  for (auto& q : w.queues)
    for (QueuedEffect& e : q.effects) w.merge.push_back(&e);
  if (w.merge.empty()) return;
  std::sort(w.merge.begin(), w.merge.end(), [](const QueuedEffect* a, const QueuedEffect* b) {
    return a->position != b->position ? a->position < b->position : a->seq < b->seq;
  });
  for (QueuedEffect* e : w.merge) e->effect.apply(*this, e->effect);
  for (auto& q : w.queues) q.effects.clear();
  w.merge.clear();
}

void Engine::formSegments(Plan& plan, const std::vector<Component*>& list) {
  // Components that stay at home and follow each other form a run on the pool, cut into units
  // whose homes nest (a home and the homes inside it run in order on one thread); every other
  // component runs on the main thread where it stands. A short run is not worth the hand-over
  // and runs on the main thread too.
  const size_t kShortestRun = shortestPooledRun_;
  const std::vector<HomeReach>& reach = reachScratch_;
  std::vector<uint32_t>& unitOf = unitScratch_;
  plan.segments.clear();
  plan.units.clear();
  plan.unitRun.clear();
  plan.pooled = 0;
  unitOf.assign(list.size(), kNoUnit);
  if (++homeStamp_ == 0) ++homeStamp_;
  auto homeRun = [&](size_t from) {
    size_t to = from;
    while (to < list.size() && reach[to].home) ++to;
    return to;
  };
  size_t i = 0;
  while (i < list.size()) {
    if (size_t j = homeRun(i); j - i >= kShortestRun) {
      Plan::Segment seg;
      seg.begin = static_cast<uint32_t>(i);
      seg.end = static_cast<uint32_t>(j);
      seg.firstUnit = static_cast<uint32_t>(plan.units.size());
      const SceneObject* root = nullptr;
      for (size_t k = i; k < j; ++k) {
        SceneObject* o = list[k]->owner_;
        bool inside = false;
        for (const SceneObject* a = o; a && root; a = a->parent_)
          if (a == root) {
            inside = true;
            break;
          }
        if (!inside) {
          root = o;
          plan.units.push_back(static_cast<uint32_t>(k));
          plan.unitRun.push_back(static_cast<uint32_t>(plan.segments.size()));
        }
        unitOf[k] = static_cast<uint32_t>(plan.units.size() - 1);
        o->homeStamp_ = homeStamp_;
        o->homeUnit_ = unitOf[k];
      }
      seg.lastUnit = static_cast<uint32_t>(plan.units.size());
      plan.segments.push_back(seg);
      plan.pooled += j - i;
      i = j;
      continue;
    }
    // On the main thread: up to the next run long enough for the pool.
    size_t k = i;
    while (k < list.size()) {
      const size_t run = homeRun(k);
      if (run - k >= kShortestRun) break;
      k = run == k ? k + 1 : run;
    }
    plan.segments.push_back(Plan::Segment{static_cast<uint32_t>(i), static_cast<uint32_t>(k), 0, 0});
    i = k;
  }
}

bool Engine::readsBeside(const SceneObject* o, uint32_t unit, const Plan& plan) const {
  // Whoever writes `o` on the pool carries it in their home: a unit on an object above it (or on
  // it). One of another unit of the same run would write it while the reader reads.
  for (const SceneObject* a = o; a; a = a->parent_)
    if (a->homeStamp_ == homeStamp_ && a->homeUnit_ != unit &&
        plan.unitRun[a->homeUnit_] == plan.unitRun[unit])
      return true;
  return false;
}

void Engine::buildPlan(Plan& plan, const std::vector<Component*>& list) {
  plan.epoch = planEpoch_;
  // Another pass over the same components in the same order has this epoch's plan already.
  for (auto& kind : plans_)
    for (int g = 0; g < 2; ++g)
      if (const Plan& other = kind[g];
          &other != &plan && other.epoch == planEpoch_ && passes_[&kind - plans_][g] == list) {
        plan.segments = other.segments;
        plan.units = other.units;
        plan.unitRun = other.unitRun;
        plan.pooled = other.pooled;
        return;
      }
  std::vector<HomeReach>& reach = reachScratch_;
  reach.assign(list.size(), HomeReach{});
  for (size_t i = 0; i < list.size(); ++i) {
    Component* c = list[i];
    // One that has not started or is going does nothing in the pass: it may stand anywhere.
    if (c->destroying() || !c->started_ || !c->owner_)
      reach[i].home = true;
    else
      reach[i] = c->homeReach();
  }
  // A component that reads an object which another unit of its run writes, or a tag group with
  // such an object, runs on the main thread. Taking it off the pool cuts its run in two, which
  // may cut units apart: the plan is made again until no reader is left beside a writer.
  for (;;) {
    formSegments(plan, list);
    bool moved = false;
    for (size_t i = 0; i < list.size(); ++i) {
      HomeReach& r = reach[i];
      const uint32_t unit = unitScratch_[i];
      if (unit == kNoUnit || (r.reads.empty() && r.readsTagged.empty())) continue;
      bool beside = false;
      for (const Ref<SceneObject>& o : r.reads) beside = beside || readsBeside(o.get(), unit, plan);
      if (!beside && !r.readsTagged.empty())
        if (auto it = tags_.find(r.readsTagged); it != tags_.end())
          for (const SceneObject* o : it->second.members)
            beside = beside || (o && readsBeside(o, unit, plan));
      if (beside) {
        r.home = false;
        moved = true;
      }
    }
    if (!moved) break;
  }
  // A tag group sorts itself on its first look-up after a change: the groups the pool reads are
  // sorted here, on the main thread.
  for (const HomeReach& r : reach)
    if (r.home && !r.readsTagged.empty()) orderedGroup(r.readsTagged);
  for (HomeReach& r : reach) r = HomeReach{};  // drop the spans: they point into the components
}

void Engine::runStarts() {
  if (passesDirty_.load(std::memory_order_relaxed)) rebuildPasses();
  startsPending_.store(false, std::memory_order_relaxed);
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
  if (startsPending_.load(std::memory_order_relaxed)) runStarts();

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
  // True only if at least one routine is live, each live one waits on unfinished I/O, and no
  // service has input due on the next frame. At frame 10, input due at 11 gives false, at 12 it
  // does not.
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
  // Shortens the wait so scheduled input is not overslept: at frame 10 with input due at 13 and a
  // last delta of 0.016, the two frames between allow 0.032 seconds. Services are asked in turn
  // until one does the waiting. The result is the real time spent, or 0 when there was nothing to
  // wait for.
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
  requireMainThread("starting a routine");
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
  // Saved and restored because resumes nest: a routine that awaits a child starts it from within
  // its own step.
  RoutineRecord* prev = current_;
  current_ = &r;
  r.running = true;
  // The old wait is over. A routine that suspends without setting a new one is resumed on the next
  // round.
  r.handle.promise().waiting = nullptr;
  r.handle.resume();
  r.running = false;
  current_ = prev;
  // A stop requested during the step takes effect only now, since a coroutine may be destroyed
  // only while suspended.
  if (r.handle.done() || r.stopRequested) finishRoutine(r);
}

void Engine::finishRoutine(RoutineRecord& r) {
  if (r.done) return;
  // Set before the frame is destroyed, so destructors of its locals that stop routines find this
  // one finished.
  r.done = true;
  Routine::Handle h = std::exchange(r.handle, {});
  if (!h) return;
  // Copied out first, because the promise that holds it is destroyed with the frame.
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
  // The count is fixed up front: routines started during the loop have already run their first
  // step. Finished records are erased only after the loop, so the indexes hold.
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
  requireMainThread("stopping a routine");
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
    // Compared by id, so records whose owner is already gone are handled without following a
    // pointer.
    if (r->done || r->owner.id() != owner.id()) continue;
    if (r->running)
      r->stopRequested = true;
    else
      finishRoutine(*r);
  }
}

// An id no longer in the list counts as finished. A parent waiting on a child relies on this, as
// the child's record may be erased before the parent checks again.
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
  // Remembering the frame number keeps a routine started in update from resuming later in that
  // same frame: begun in frame 7, it is ready in frame 8.
  frame_ = e.time.frame;
  return true;
}
bool NextFrame::ready(Engine& e) { return e.time.frame > frame_; }

bool WaitSeconds::begin(Engine& e) {
  // Measured in the engine's elapsed time, the sum of the dt values given to step, not in clock
  // time.
  until_ = e.time.elapsed + seconds_;
  return true;
}
bool WaitSeconds::ready(Engine& e) { return e.time.elapsed + 1e-6f >= until_; }

bool Routine::ChildAwaiter::await_suspend(Routine::Handle h) {
  h.promise().waiting = this;
  Engine& e = *h.promise().engine;
  Engine::RoutineRecord* cur = e.currentRoutine();
  Component* owner = cur ? cur->owner.get() : nullptr;
  // Returning false from await_suspend continues the parent at once. Without a living owner the
  // child is never started.
  if (!owner) return false;
  // The child gets the parent's owner, so it stops when that component is destroyed. If its first
  // step already completes it, the parent carries on without suspending.
  id = e.startRoutine(*owner, std::move(child));
  return e.routineRunning(id);
}

bool Routine::ChildAwaiter::ready(Engine& e) { return !e.routineRunning(id); }

}  // namespace swkit
