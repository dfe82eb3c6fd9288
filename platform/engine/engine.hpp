#pragma once
// The engine: owns the scene, time, input, screen, log, routines and the services that modules
// add (preferences, network, content packs, GUI...). One Engine::step(dt) runs one frame:
//
//   1. input for the frame (input timeline)      5. routines resume
//   2. fixed steps (accumulated)                  6. lateUpdate of behaviours, then machines
//   3. update of behaviours, then machines        7. GUI pass
//   4. network and file I/O poll                  8. destruction of marked objects
//
// Within a pass objects go in scene order (depth first, children in order) and components in
// component order, so a run is deterministic. Several engines can live in one process.

#include <atomic>
#include <charconv>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/component.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/routine.hpp"
#include "platform/engine/scene_object.hpp"

namespace swkit {

class TypeRegistry;

/// A part of the engine added by a module; created on first use by Engine::service<T>().
class EngineService {
public:
  explicit EngineService(Engine& e) : engine_(e) {}
  virtual ~EngineService() = default;
  EngineService(const EngineService&) = delete;
  EngineService& operator=(const EngineService&) = delete;

  /// Phase hooks, in frame order.
  virtual void applyInput() {}
  virtual void poll() {}
  virtual void guiPass() {}
  virtual void endFrame() {}
  /// The first frame after `frame` at which this service applies scripted input; 0 for none.
  virtual int nextInputFrame(int /*frame*/) const { return 0; }
  /// Blocks until this service's I/O moves, a descriptor of `wakeFds` becomes readable or
  /// `seconds` pass. False, at once, when it has nothing in flight to wait on.
  virtual bool waitForIo(double /*seconds*/, std::span<const int> /*wakeFds*/) { return false; }
  /// Called when the engine shuts down (before objects are freed).
  virtual void shutdown() {}

protected:
  Engine& engine_;
};

/// The three file roots. A file name from data is resolved inside its root.
struct EnginePaths {
  std::filesystem::path saveDir = "save";
  std::filesystem::path resourcesDir = "resources";
  std::filesystem::path cacheDir = "cache";
  /// Folder of the loaded scene file (relative file:// URLs and scene names resolve from it).
  std::filesystem::path sceneDir = ".";
};

namespace detail {
struct EngineInternals;
/// What the last planned update pass put on the pool: its machines, those that ran on the pool,
/// and the parallel runs and units they formed (for tests and benchmarks).
struct PlanFigures {
  size_t machines = 0, pooled = 0, runs = 0, units = 0;
};
}  // namespace detail

class Engine {
public:
  explicit Engine(const TypeRegistry* types = nullptr);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // ---- state -----------------------------------------------------------------------------
  Time time;
  Input input;
  Screen screen;
  Log log;
  EnginePaths paths;
  /// Settings by key (from the player's settings file and environment), such as web defaults.
  std::map<std::string, std::string, std::less<>> settings;
  /// A setting or `fallback` when it is not set.
  std::string setting(std::string_view key, std::string_view fallback = {}) const;
  /// A setting read as a positive number (seconds, bytes); `fallback` when it is not set, not a
  /// number or not positive.
  template <class T>
  T positiveSetting(std::string_view key, T fallback) const {
    const std::string text = setting(key);
    T v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !(v > 0)) return fallback;
    return v;
  }

  const TypeRegistry* types() const { return types_; }
  ObjectTable& objects() { return objects_; }

  // ---- frame -----------------------------------------------------------------------------
  /// Runs one frame of `dt` seconds.
  void step(float dt);
  /// Frames started so far.
  int frame() const { return time.frame; }

  // ---- threads ---------------------------------------------------------------------------
  /// Threads the machines' passes may use. 1 (the default) runs every pass inline on the calling
  /// thread: the reference. N > 1 runs the machines that stay at home on a pool of N threads (the
  /// calling thread among them) and the others on the calling thread in scene order, with the
  /// results of one thread, byte for byte (docs/lifecycle.md, "Threads").
  void setThreads(int n);
  int threads() const { return threads_; }
  /// The fewest machines that follow each other and stay at home for the pool to take them; a
  /// shorter run is not worth the hand-over and runs on the main thread. Tests set 1, so that
  /// small scenes run on the pool too.
  void setShortestPooledRun(size_t n) {
    shortestPooledRun_ = n > 0 ? n : 1;
    markPlanStale();
  }
  /// Whether the calling thread runs a frame callback of a parallel run just now.
  static bool onWorker();
  /// The component whose frame callback the calling thread runs in a parallel run, or nullptr.
  static const Component* workerComponent();
  /// Throws std::logic_error when called from a frame callback of a parallel run: `what` (the
  /// scene's shape, routines, services) changes only on the main thread, in scene order. A
  /// component that does it declares that it does not stay at home.
  static void requireMainThread(const char* what);
  /// True when only I/O can move the scene on: at least one routine runs, every running routine
  /// waits on a transfer or a download (or on a child routine), and no input is scheduled for the
  /// next frame. Frames run now would change nothing until a transfer moves.
  bool waitingOnIo();
  /// Between frames, while waitingOnIo(): sleeps until a transfer moves, a descriptor of
  /// `wakeFds` becomes readable or `maxSeconds` pass, and never past the simulated time to the
  /// next scheduled input at the last frame's delta. Returns the seconds slept. Frames keep their
  /// order and their simulated delta; only the wall clock between them changes.
  double waitForIo(double maxSeconds, std::span<const int> wakeFds = {});

  // ---- scene -----------------------------------------------------------------------------
  /// Creates a scene object under `parent` (nullptr: at the root, after the others).
  SceneObject* createObject(std::string name, SceneObject* parent = nullptr);
  /// Marks an object (with its children) or a component for destruction at the end of the frame.
  void destroy(Object* obj);
  /// Destroys now. Only for code outside the frame's passes (tests, loaders).
  void destroyImmediate(Object* obj);
  /// Deep copy of an object tree: declared fields of every component are copied.
  SceneObject* instantiate(const SceneObject& original, SceneObject* parent = nullptr);
  const std::vector<SceneObject*>& roots() const { return roots_; }

  // ---- look-ups: none of them allocates ------------------------------------------------------
  // An object takes part in the frame when it is active in the hierarchy and neither it nor a
  // parent is marked for destruction. Every look-up below goes in scene order.

  /// Whether the object takes part in the frame (what the look-ups by name and tag see).
  static bool takesPart(const SceneObject& o);
  /// Calls `f(SceneObject&)` for every object that takes part, until `f` returns true; returns
  /// whether it stopped early. Walks the scene, skipping inactive and dying subtrees.
  template <class F>
  bool forEachActiveObject(F&& f) const {
    for (SceneObject* r : roots_)
      if (walkActive(*r, f)) return true;
    return false;
  }
  /// First object that takes part with that name.
  SceneObject* find(std::string_view name) const;
  /// Object by path from the roots ("Root/Child"), active or not.
  SceneObject* findPath(std::string_view path) const;
  /// Calls `f(SceneObject&)` for every object that takes part and carries `tag`, until `f`
  /// returns true; returns whether it stopped early. Costs the number of objects carrying the tag
  /// (the tag index keeps them; a change of scene order re-sorts a group once, on its next look-up).
  template <class F>
  bool forEachTagged(std::string_view tag, F&& f) const {
    return forEachIn(orderedGroup(tag), f);
  }
  /// A tag look-up that an every-frame caller keeps: the group its text named last time, found
  /// again only when the text changes or a new tag enters the index, so a step compares the text
  /// instead of hashing it. One caller's own (not shared between threads); a copy starts empty.
  class TagCursor {
  public:
    TagCursor() = default;
    TagCursor(const TagCursor&) {}
    TagCursor& operator=(const TagCursor&) {
      group_ = nullptr;
      engine_ = nullptr;
      version_ = 0;
      return *this;
    }

  private:
    friend class Engine;
    std::string tag_;
    const void* group_ = nullptr;
    const Engine* engine_ = nullptr;  // the engine whose index the group is in
    uint64_t version_ = 0;            // that engine's tagGroupsVersion_ when found; 0: never
  };
  /// forEachTagged through a kept cursor: the same objects in the same order.
  template <class F>
  bool forEachTagged(TagCursor& cursor, std::string_view tag, F&& f) const {
    return forEachIn(cursorGroup(cursor, tag), f);
  }
  /// First object that takes part and carries `tag`, or nullptr.
  SceneObject* firstTagged(std::string_view tag) const;
  /// Refills `out` with every object that takes part and carries `tag`. Reuses the list's room,
  /// so once it has grown to the largest result it allocates nothing.
  template <class R>
  void collectTagged(std::string_view tag, std::vector<R>& out) const {
    out.clear();
    forEachTagged(tag, [&](SceneObject& o) {
      out.emplace_back(&o);
      return false;
    });
  }
  /// Every object in scene order (builds a list: not for every-frame paths).
  std::vector<SceneObject*> allObjects() const;
  /// Adopts an engine object that is not a scene object (textures, meshes, packs).
  template <class T, class... A>
  T* createAsset(A&&... args) {
    requireMainThread("creating an asset");
    auto p = std::make_unique<T>(std::forward<A>(args)...);
    return static_cast<T*>(objects_.adopt(std::move(p), this));
  }

  /// While loading, components are attached without callbacks; endLoad runs created and activated
  /// for all of them in scene order.
  void beginLoad() { ++loading_; }
  void endLoad();

  // ---- routines --------------------------------------------------------------------------
  /// Starts a routine owned by `owner`; it runs to its first suspension inside this call.
  RoutineId startRoutine(Component& owner, Routine r);
  /// Stops a routine: its frame is destroyed (at once, or when its current step returns).
  void stopRoutine(RoutineId id);
  void stopRoutines(const Component& owner);
  bool routineRunning(RoutineId id) const;
  size_t routineCount() const;

  // ---- logging ---------------------------------------------------------------------------
  void logInfo(std::string text, const Object* context = nullptr, std::string source = "engine");
  void logWarning(std::string text, const Object* context = nullptr, std::string source = "engine");
  void logError(std::string text, const Object* context = nullptr, std::string source = "engine");
  void write(LogLevel level, std::string text, const Object* context, std::string source);

  // ---- services --------------------------------------------------------------------------
  template <class T>
  T& service() {
    for (auto& s : services_)
      if (s.key == &serviceKey<T>) return static_cast<T&>(*s.service);
    requireMainThread("creating an engine service");
    services_.push_back({&serviceKey<T>, std::make_unique<T>(*this)});
    return static_cast<T&>(*services_.back().service);
  }
  template <class T>
  T* findService() const {
    for (auto& s : services_)
      if (s.key == &serviceKey<T>) return static_cast<T*>(s.service.get());
    return nullptr;
  }

private:
  friend class SceneObject;
  friend struct detail::EngineInternals;

  // The scene changed shape (objects, components, activity). Scene objects and components are in
  // the frame passes; other engine objects (assets) are not.
  static bool inScene(const Object* obj);
  /// Relaxed stores: a machine on a worker thread may change the activity of objects of its home.
  void markSceneDirty() {
    passesDirty_.store(true, std::memory_order_relaxed);
    startsPending_.store(true, std::memory_order_relaxed);
  }
  // A component was attached to an object.
  void componentAttached(Component& c);
  // Number of objects indexed under `tag` (live or not taking part).
  size_t taggedCount(std::string_view tag) const;
  // Where some component reaches may have changed (a machine entered a state): the next pass
  // plans again.
  void markPlanStale() { planStale_.store(true, std::memory_order_relaxed); }
  detail::PlanFigures planFigures() const;

  template <class T>
  static constexpr char serviceKey = 0;
  struct ServiceSlot {
    const char* key;
    std::unique_ptr<EngineService> service;
  };
  struct RoutineRecord {
    uint64_t id = 0;
    Ref<Component> owner;
    Routine::Handle handle{};
    bool running = false;
    bool stopRequested = false;
    bool done = false;
  };
  friend struct Routine::ChildAwaiter;

  // Tag index: for every tag, the objects carrying it. Members stay in scene order while objects
  // are added at the end of the scene; anything else marks the group unsorted and its next
  // look-up sorts it by freshly numbered scene order. A removed member leaves a hole that later
  // compaction closes, so removal costs O(1).
  struct TagGroup {
    std::vector<SceneObject*> members;
    uint32_t holes = 0;
    bool sorted = true;
  };
  struct TagHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  void indexTag(SceneObject& o);
  void unindexTag(SceneObject& o);
  void retag(SceneObject& o, std::string_view tag);
  void unsortTags(SceneObject& subtree);
  const TagGroup* orderedGroup(std::string_view tag) const;
  const TagGroup* cursorGroup(TagCursor& c, std::string_view tag) const {
    if (c.version_ != tagGroupsVersion_ || c.engine_ != this || c.tag_ != tag) [[unlikely]]
      refindGroup(c, tag);
    auto* g = static_cast<const TagGroup*>(c.group_);
    return g && !g->sorted ? orderedGroup(tag) : g;
  }
  void refindGroup(TagCursor& c, std::string_view tag) const;
  /// Calls `f` on each member of `g` that takes part, in order, until it returns true.
  template <class F>
  static bool forEachIn(const TagGroup* g, F& f) {
    if (!g) return false;
    for (SceneObject* o : g->members)
      if (o && takesPart(*o) && f(*o)) return true;
    return false;
  }
  void numberScene() const;
  static bool lastInSceneOrder(const SceneObject& o);
  template <class F>
  static bool walkActive(SceneObject& o, F& f) {
    // An inactive or dying object hides its whole subtree.
    if (!o.ownActive() || o.destroying()) return false;
    if (f(o)) return true;
    for (SceneObject* c : o.children())
      if (walkActive(*c, f)) return true;
    return false;
  }

  void rebuildPasses();
  void runStarts();
  template <class F>
  void runPass(int kind, F&& f);
  template <class F>
  void runRange(const std::vector<Component*>& list, size_t from, size_t to, F& f);
  struct Plan;
  template <class F>
  void runPlanned(Plan& plan, const std::vector<Component*>& list, F& f);
  // The plan of a pass over the machines: segments in scene order, each run inline on the main
  // thread or, as units that cannot touch each other, on the pool (docs/lifecycle.md).
  struct Plan {
    struct Segment {
      uint32_t begin = 0, end = 0;           // positions in the pass list
      uint32_t firstUnit = 0, lastUnit = 0;  // units of a pooled segment; none for an inline one
    };
    std::vector<Segment> segments;
    std::vector<uint32_t> units;    // first position of each unit
    std::vector<uint32_t> unitRun;  // the segment of each unit
    uint64_t epoch = 0;             // planEpoch_ when made; 0: never
    size_t pooled = 0;              // machines in pooled segments
  };
  void buildPlan(Plan& plan, const std::vector<Component*>& list);
  void formSegments(Plan& plan, const std::vector<Component*>& list);
  bool readsBeside(const SceneObject* o, uint32_t unit, const Plan& plan) const;
  static constexpr uint32_t kNoUnit = UINT32_MAX;
  void flushEffects();
  struct Workers;
  void resumeRoutines();
  void finishRoutine(RoutineRecord& r);
  void resumeOne(RoutineRecord& r);
  void destroyPending();
  void destroyNow(Object* obj);
  void collect(SceneObject* o, std::vector<SceneObject*>& out) const;
  void createAndActivate(Component& c);
  void cloneInto(const SceneObject& src, SceneObject& dst);
  RoutineRecord* currentRoutine() const { return current_; }

  const TypeRegistry* types_;
  ObjectTable objects_;
  std::vector<SceneObject*> roots_;
  mutable std::unordered_map<std::string, TagGroup, TagHash, std::equal_to<>> tags_;
  uint64_t tagGroupsVersion_ = 1;       // counts the groups made: a kept cursor finds its group again
  mutable bool sceneNumbered_ = false;  // sceneOrder_ of every object is up to date
  bool tearingDown_ = false;            // the destructor frees the scene: the index is dropped
  std::vector<ServiceSlot> services_;
  // Components in scene order that override a callback, by callback (start, update, fixed, late,
  // GUI) and pass group (behaviours, then machines).
  std::vector<Component*> passes_[5][2];
  std::atomic<bool> passesDirty_ = true;
  std::atomic<bool> startsPending_ = false;  // some component may still need its start
  int threads_ = 1;
  size_t shortestPooledRun_ = 16;
  std::unique_ptr<Workers> workers_;  // the pool and its queues, while threads_ > 1
  Plan plans_[5][2];                  // by pass kind and group
  std::atomic<bool> planStale_ = true;
  uint64_t planEpoch_ = 1;
  uint32_t homeStamp_ = 0;                   // marks the objects carrying a pooled machine, per plan
  uint64_t structureVersion_ = 0;            // parents and tags: what homes and tag groups are made of
  std::vector<HomeReach> reachScratch_;      // one plan's answers (room kept)
  std::vector<uint32_t> unitScratch_;        // one plan's unit of each position
  std::vector<Ref<Object>> pendingDestroy_;  // weak: destroyImmediate may free one first
  std::vector<Ref<Object>> destroyBatch_;    // the batch being destroyed (room kept between frames)
  std::vector<Component*> startSnapshot_;    // copy of a start pass list while it runs
  std::vector<Ref<Component>> loadedPending_;
  int loading_ = 0;
  float fixedAccumulator_ = 0;
  std::vector<std::unique_ptr<RoutineRecord>> routines_;
  uint64_t nextRoutineId_ = 1;
  RoutineRecord* current_ = nullptr;
  friend class SceneObject;
  friend class Component;
};

}  // namespace swkit
