// Machines on worker threads: a scene gives the same log, trace, dump and saved files, byte for
// byte, whatever the number of threads. Every example, every scenario, the soak scene and a
// scene built to collide (machines writing one deformer, sending each other events, sharing a
// global, destroying objects that others read, the main camera inside a home on the pool) run on
// 1, 2 and all threads; the pool must really have run machines where it could. An action that
// declares it stays at home and does not is caught, not left to race.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/engine_internal.hpp"
#include "platform/engine/prefs.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/fsm_traits.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_dump.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "player/core/player.hpp"
#include "player/core/scenario.hpp"
#include "tests/support/temp_dir.hpp"
#include "tools/soak/soak_input.hpp"
#include "tools/soak/soak_scene.hpp"

namespace swkit::test {
namespace {

namespace fs = std::filesystem;

int cores() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }
/// The thread counts every scene runs with: 1 (the reference), 2 and all (at least 3, so that a
/// machine with few cores still runs more than two threads).
std::vector<int> threadCounts() { return {1, 2, std::max(3, cores())}; }

fs::path sourceDir() {
  const char* s = std::getenv("SWKIT_SOURCE_DIR");
  return s ? fs::path(s) : fs::path(".");
}

// ---- test actions ---------------------------------------------------------------------------------

/// Destroys its target when entered (the object goes at the end of the frame).
class DestroyTarget final : public StateAction {
public:
  static constexpr const char* kTypeName = "DestroyTarget";
  OwnerDefault targetObject;
  void enter() override {
    if (SceneObject* o = resolve(targetObject)) engine().destroy(o);
    finish();
  }
  static void describe(Describe<DestroyTarget>& d) {
    d.category("Test").description("Destroys its target.");
    d.param("targetObject", &DestroyTarget::targetObject);
  }
};

/// Declares that it stays at home, yet makes an object every frame.
class MakesObjectsAtHome final : public StateAction {
public:
  static constexpr const char* kTypeName = "MakesObjectsAtHome";
  void update() override { engine().createObject("Made"); }
  static void describe(Describe<MakesObjectsAtHome>& d) {
    d.category("Test").description("Makes an object every frame, though it says it stays at home.");
    d.touches(Access::Home);
  }
};

const Catalog& threadCatalog() {
  static const Catalog c = [] {
    Catalog cat;
    registerBuiltinFamilies(cat);
    cat.addAction<DestroyTarget>();
    cat.addAction<MakesObjectsAtHome>();
    return cat;
  }();
  return c;
}

// ---- one run --------------------------------------------------------------------------------------

/// What a run leaves: the log as the player prints it, the trace (its records and log lines, as
/// the player writes them), the dump, every file in the save and cache folders.
struct Outputs {
  std::string log, trace, dump;
  std::map<std::string, std::string> files;
  size_t pooled = 0;  // machines of the last planned update pass that ran on the pool
};

struct SceneCase {
  std::string name;
  std::function<SceneRunSettings(Engine&)> load;  // loads the scene and what drives it
  int frames = 300;
};

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

/// Runs a scene in `dir` (emptied first, so that every thread count sees the same paths) the way
/// the player does: its settings, the trace and the log, its frame loop and its dump.
Outputs runCase(const SceneCase& c, int threads, const fs::path& dir, size_t shortestRun) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  Outputs out;
  {
    RunOptions opt;
    opt.saveDir = dir / "save";
    opt.cacheDir = dir / "cache";
    opt.resourcesDir = dir / "resources";
    opt.threads = threads;
    Engine engine(&threadCatalog());
    configureEngine(engine, opt);
    engine.setShortestPooledRun(shortestRun);
    Runtime::of(engine).tracer = [&](const Json& j) { out.trace += j.dump() + '\n'; };
    engine.log.listen([&](const LogEntry& e) {
      out.log += formatLogLine(e) + '\n';
      out.trace += Json{{"frame", e.frame},
                        {"type", "log"},
                        {"level", levelName(e.level)},
                        {"source", e.source},
                        {"text", e.text}}
                       .dump() +
                   '\n';
    });
    const SceneRunSettings settings = c.load(engine);
    RunBounds bounds;
    bounds.lastFrame = c.frames;
    runFrames(engine, settings.dt > 0 ? settings.dt : 1.0f / 60, bounds, nullptr);
    out.pooled = detail::EngineInternals::planFigures(engine).pooled;
    if (auto* prefs = engine.findService<Preferences>()) prefs->flush();
    out.dump = dumpScene(engine).dump(2);
  }  // the engine is gone: its files are closed
  for (const auto& f : fs::recursive_directory_iterator(dir))
    if (f.is_regular_file()) out.files[fs::relative(f.path(), dir).string()] = readAll(f.path());
  return out;
}

/// The first line where two texts part, for a message that shows it.
std::string firstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string l, m;
  for (int n = 1;; ++n) {
    const bool more = static_cast<bool>(std::getline(x, l)), more2 = static_cast<bool>(std::getline(y, m));
    if (!more && !more2) return "(none)";
    if (!more || !more2 || l != m) return "line " + std::to_string(n) + ":\n  " + l + "\n  " + m;
  }
}

/// The texts without the one thing in them that the wall clock decides, whatever the threads: how
/// long a refused connection took, in libcurl's messages ("after 5 ms").
std::string clockFree(const std::string& text) {
  static const std::regex elapsed("after [0-9]+ ms");
  return std::regex_replace(text, elapsed, "after N ms");
}

void expectSame(const Outputs& ref, const Outputs& o, const std::string& what) {
  const std::string log = clockFree(ref.log), log2 = clockFree(o.log);
  const std::string trace = clockFree(ref.trace), trace2 = clockFree(o.trace);
  const std::string dump = clockFree(ref.dump), dump2 = clockFree(o.dump);
  EXPECT_EQ(log, log2) << what << " log, " << firstDifference(log, log2);
  EXPECT_EQ(trace, trace2) << what << " trace, " << firstDifference(trace, trace2);
  EXPECT_EQ(dump, dump2) << what << " dump, " << firstDifference(dump, dump2);
  EXPECT_EQ(ref.files.size(), o.files.size()) << what << " saved files";
  for (const auto& [name, bytes] : ref.files) {
    auto it = o.files.find(name);
    if (it == o.files.end())
      ADD_FAILURE() << what << " lacks " << name;
    else
      EXPECT_TRUE(it->second == bytes) << what << " " << name << " differs";
  }
}

// ---- the scenes ------------------------------------------------------------------------------------

SceneCase exampleCase(const fs::path& file) {
  return {file.stem().string(), [file](Engine& e) { return loadSceneFile(e, threadCatalog(), file); }, 300};
}

SceneCase soakCase() {
  return {"soak",
          [](Engine& e) {
            soak::SoakConfig config;
            config.machines = 600;
            config.periodicCopies = 1;
            config.movers = 2;
            config.network = false;
            soak::SoakScene scene = soak::buildSoakScene(config, threadCatalog(), {});
            SceneRunSettings s = loadScene(e, threadCatalog(), scene.doc, "soak.json");
            soak::SoakInput& input = e.service<soak::SoakInput>();
            for (const soak::MachinePlan& m : scene.machines)
              if (m.kind == "button") input.buttons.emplace_back(e.findPath(m.object));
            return s;
          },
          3 * soak::kInputPeriod};
}

Json var(const char* name) { return Json{{"var", name}}; }
Json act(const char* type, Json params) {
  Json a = std::move(params);
  a["type"] = type;
  return a;
}
Json machine(Json states, Json vars = Json::object(), const char* name = "M") {
  return Json{{"type", "StateMachine"},
              {"name", name},
              {"variables", std::move(vars)},
              {"states", std::move(states)}};
}
Json object(const std::string& name, Json components, Json children = Json::array()) {
  Json o{{"name", name}, {"components", std::move(components)}};
  if (!children.empty()) o["children"] = std::move(children);
  return o;
}

/// Machines that stay at home, with log lines, events to themselves and transitions in every
/// frame or so: they go to the pool, and what they leave must come out in scene order.
Json homeMachine(const std::string& name, int j) {
  Json a = Json::array({act("DebugLog", {{"text", name + " in A"}}),
                        act("FloatAdd", {{"floatVariable", var("x")}, {"add", 1}}),
                        act("Wait", {{"time", 0.05 + 0.01 * (j % 7)}})});
  Json b = Json::array(
      {act("StringCompareMulti", {{"StringVariable", var("word")},
                                  {"CompareTos", {"a", "b"}},
                                  {"CompareEvents", {"A", "B"}},
                                  {"NoMatchEvent", "NONE"},
                                  {"everyFrame", true}}),
       act("VellumSetSliderValue", {{"VellumSlider", "owner"}, {"value", var("x")}, {"everyFrame", true}}),
       act("SendEvent", {{"sendEvent", "BACK"}, {"delay", 0.03 * (1 + j % 3)}})});
  Json states = Json::array({Json{{"name", "A"}, {"actions", a}, {"transitions", {{"FINISHED", "B"}}}},
                             Json{{"name", "B"}, {"actions", b}, {"transitions", {{"BACK", "A"}}}}});
  return object(name, Json::array({Json{{"type", "UISlider"}},
                                   machine(states, {{"x", {{"float", j}}}, {"word", {{"string", "c"}}}})}));
}

Json state(const char* name, Json actions, Json transitions = Json::object()) {
  Json s{{"name", name}, {"actions", std::move(actions)}};
  if (!transitions.empty()) s["transitions"] = std::move(transitions);
  return s;
}

/// A scene whose machines reach into each other, between runs of machines that stay at home.
Json collidingScene() {
  Json objects = Json::array();
  // The main camera sits inside a home on the pool (its rig's machine drags it), so the machines
  // that read the main camera must run on the main thread.
  Json cam{{"name", "Cam"},
           {"tag", "MainCamera"},
           {"transform", {{"position", {0, 10, -10}}}},
           {"components", Json::array({Json{{"type", "Camera"}}})}};
  objects.push_back(object(
      "Rig",
      Json::array({machine(Json::array(
          {state("Drag", Json::array({act("DragCamera", {{"cameraObj", "Rig/Cam"}, {"speed", 2}})}))}))}),
      Json::array({cam})));
  objects.push_back(object("Shared", Json::array({Json{{"type", "PlicoBend"}}})));
  int home = 0;
  auto homes = [&](int n) {
    for (int j = 0; j < n; ++j, ++home) objects.push_back(homeMachine("Home" + std::to_string(home), home));
  };
  for (int k = 0; k < 4; ++k) {
    const std::string n = std::to_string(k);
    homes(24);
    // Several machines writing one deformer.
    objects.push_back(object(
        "Writer" + n,
        Json::array({machine(
            Json::array(
                {state("Bend",
                       Json::array(
                           {act("FloatAdd", {{"floatVariable", var("a")}, {"add", 3}, {"everyFrame", true}}),
                            act("PlicoActionBend",
                                {{"targetObject", "Shared"}, {"angle", var("a")}, {"everyFrame", true}})}))}),
            {{"a", {{"float", k * 10}}}})})));
    homes(24);
    // Two machines sending each other events.
    objects.push_back(object(
        "Ping" + n, Json::array({machine(Json::array(
                        {state("Send",
                               Json::array({act("Wait", {{"time", 0.1}}),
                                            act("SendEventToMachine",
                                                {{"targetObject", "Pong" + n}, {"eventName", "PING"}})}),
                               {{"FINISHED", "Idle"}}),
                         state("Idle", Json::array(), {{"PONG", "Send"}})}))})));
    homes(24);
    objects.push_back(object(
        "Pong" + n, Json::array({machine(Json::array(
                        {state("Idle", Json::array(), {{"PING", "Reply"}}),
                         state("Reply",
                               Json::array({act("DebugLog", {{"text", "pong " + n}}),
                                            act("SendEventToMachine",
                                                {{"targetObject", "Ping" + n}, {"eventName", "PONG"}})}),
                               {{"FINISHED", "Idle"}})}))})));
    // A global shared by machines, each keeping a copy of what it saw.
    objects.push_back(object(
        "Counter" + n,
        Json::array({machine(
            Json::array({state(
                "Count",
                Json::array(
                    {act("FloatAdd", {{"floatVariable", var("total")}, {"add", 1}, {"everyFrame", true}}),
                     act("SetFloatValue",
                         {{"variable", var("seen")}, {"value", var("total")}, {"everyFrame", true}})}))}),
            {{"seen", {{"float", 0}}}})})));
    homes(24);
    // An object that others read, moved by its own machine on the pool, then destroyed.
    objects.push_back(object(
        "Victim" + n,
        Json::array(
            {Json{{"type", "Camera"}},
             machine(Json::array({state("Move", Json::array({act("DragCamera", {{"cameraObj", "Victim" + n},
                                                                                {"speed", 1 + k}})}))}))})));
    objects.push_back(object(
        "Watcher" + n,
        Json::array({machine(Json::array({state("Watch", Json::array({act("ScreenTo3dPlanePoint",
                                                                          {{"camera", "Victim" + n},
                                                                           {"groundNormal", {0, 1, 0}},
                                                                           {"screenPoint", {540, 960, 0}},
                                                                           {"worldPointResult", var("hit")},
                                                                           {"everyFrame", true}})}))}),
                             {{"hit", {{"vector3", {0, 0, 0}}}}})})));
    objects.push_back(object(
        "Killer" + n,
        Json::array({machine(Json::array(
            {state("Wait", Json::array({act("Wait", {{"time", 1 + 0.5 * k}})}), {{"FINISHED", "Kill"}}),
             state("Kill", Json::array({act("DestroyTarget", {{"targetObject", "Victim" + n}}),
                                        act("DebugLog", {{"text", "destroyed Victim" + n}})}))}))})));
    // Reading the main camera, which lies in the rig's home.
    objects.push_back(object(
        "Stick" + n,
        Json::array({machine(Json::array({state("Run", Json::array({act("GetCameraBasedSpeedDirection",
                                                                        {{"horizontalInput", 0.5},
                                                                         {"verticalInput", -0.5},
                                                                         {"worldSpaceInput", var("ws")},
                                                                         {"everyFrame", true}})}))}),
                             {{"ws", {{"vector3", {0, 0, 0}}}}})})));
  }
  Json input = Json::array();
  for (int f = 5; f < 200; f += 5) {
    Json e{{"frame", f}, {"mouse", {300 + 3 * f, 700 + 2 * f}}};
    if (f == 5 || f == 100) e["press"] = "MouseLeft";
    if (f == 60 || f == 160) e["release"] = "MouseLeft";
    input.push_back(e);
  }
  return Json{{"screen", {{"width", 1080}, {"height", 1920}}},
              {"globals", {{"total", {{"float", 0}}}}},
              {"objects", objects},
              {"input", input}};
}

SceneCase collideCase() {
  return {"collide",
          [](Engine& e) { return loadScene(e, threadCatalog(), collidingScene(), "collide.json"); }, 240};
}

std::vector<SceneCase> sceneTable() {
  std::vector<SceneCase> cases;
  std::vector<fs::path> files;
  for (const auto& f : fs::directory_iterator(sourceDir() / "examples"))
    if (f.path().extension() == ".json") files.push_back(f.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) cases.push_back(exampleCase(f));
  cases.push_back(soakCase());
  cases.push_back(collideCase());
  return cases;
}

// ---- the tests ---------------------------------------------------------------------------------------

TEST(Threads, EverySceneGivesTheSameBytesOnAnyNumberOfThreads) {
  const std::vector<SceneCase> cases = sceneTable();
  ASSERT_GT(cases.size(), 10u);
  const TempDir scratch;
  size_t pooledScenes = 0;
  for (const SceneCase& c : cases) {
    // Small scenes too go to the pool: runs of a single machine are taken.
    for (size_t shortest : {size_t(1), size_t(16)}) {
      const std::string what = c.name + " (pooled runs of " + std::to_string(shortest) + " or more)";
      SCOPED_TRACE(what);
      std::vector<Outputs> runs;
      for (int t : threadCounts()) runs.push_back(runCase(c, t, scratch / c.name, shortest));
      for (size_t i = 1; i < runs.size(); ++i)
        expectSame(runs[0], runs[i], what + ", " + std::to_string(threadCounts()[i]) + " threads against 1:");
      EXPECT_EQ(runs[0].pooled, 0u) << "one thread runs everything inline";
      if (c.name == "soak" || c.name == "collide") {
        EXPECT_GT(runs[1].pooled, 0u) << "the pool ran no machine of " << c.name;
      }
      if (shortest == 1 && runs[1].pooled > 0) ++pooledScenes;
      if (c.name == "soak") {
        EXPECT_GT(runs[1].pooled, 500u) << "every every-frame machine stays at home";
      }
    }
  }
  // The examples whose one machine drives other objects run on the main thread; the others go to
  // the pool.
  EXPECT_GE(pooledScenes, 6u);
}

TEST(Threads, EveryScenarioGivesTheSameReportOnAnyNumberOfThreads) {
  std::vector<fs::path> files;
  for (const auto& f : fs::directory_iterator(sourceDir() / "examples" / "scenarios"))
    files.push_back(f.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  const TempDir scratch;
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    std::vector<std::string> reports;
    for (int t : threadCounts()) {
      fs::remove_all(scratch.path());
      RunOptions roots;
      roots.saveDir = scratch / "save";
      roots.cacheDir = scratch / "cache";
      roots.threads = t;
      std::ostringstream out;
      EXPECT_EQ(printReports(runScenarioFile(builtinCatalog(), f, roots), out), 0) << out.str();
      reports.push_back(out.str());
    }
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_EQ(reports[0], reports[i]);
  }
}

TEST(Threads, AnActionThatSaysItStaysAtHomeAndDoesNotIsCaught) {
  // The same scene on one thread makes its objects; on the pool each try is an error in the log
  // (the action's declaration is wrong), never a race on the scene.
  Json objects = Json::array();
  for (int i = 0; i < 4; ++i)
    objects.push_back(object("Maker" + std::to_string(i),
                             Json::array({machine(Json::array({state(
                                 "Make", Json::array({act("MakesObjectsAtHome", Json::object())}))}))})));
  const Json doc{{"objects", objects}};
  for (int t : {1, 3}) {
    Engine engine(&threadCatalog());
    engine.setThreads(t);
    engine.setShortestPooledRun(1);
    loadScene(engine, threadCatalog(), doc, "maker.json");
    for (int f = 0; f < 3; ++f) engine.step(1.0f / 60);
    const bool caught = engine.log.contains(
        "Exception in update: creating an object from a machine running beside others on the pool", true);
    EXPECT_EQ(caught, t > 1) << t << " threads";
    EXPECT_EQ(engine.roots().size(), t > 1 ? 4u : 4u + 4u * 3u) << t << " threads";
  }
}

}  // namespace
}  // namespace swkit::test
