// Every action of the catalogue runs against targets carrying every component, and then the
// objects it works on go away while its state is active: the targets at the end of a frame, at
// once between frames, in the middle of a frame (between the update and late-update passes), one
// component at a time, one target of several alone, or the machine's own object. Every hook runs
// afterwards (fixed step, update, late update, exit, entry again) and the components left behind
// keep running with their references dead. Nothing may crash, trip a sanitizer or escape as an
// exception.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/engine.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "tests/support/http_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit::test {
namespace {

// Parameters naming a web address get one that accepts and never answers, so transfers are still
// in flight when their objects go.
bool namesAnAddress(const std::string& name) { return name == "urlToPHPFile" || name == "BundleURL"; }

// A reference field pointed at `target`; state-machine fields at the machine's own object.
std::optional<Json> referenceTo(const FieldDesc& f, const std::string& target) {
  if (f.kind == "OwnerDefault" || f.kind == "SceneObjectVar" || f.kind == "SceneObject" ||
      f.kind == "Camera" || f.kind == "UIFont")
    return Json(target);
  if (f.kind == "SceneObjectVar[]") return Json::array({target});
  if (f.kind == "StateMachine") return Json("Owner");
  return std::nullopt;
}

// Every component type but the state machine, each with its references pointed at `target` (and
// a mesh to show).
Json everyComponent(const std::string& target) {
  Json list = Json::array();
  for (const auto& t : builtinCatalog().all()) {
    if (t->role != TypeRole::Component || t->internal || t->name == "StateMachine") continue;
    Json c = {{"type", t->name}};
    if (t->name == "MeshFilter") c["mesh"] = "Quad";
    for (const FieldDesc& f : t->fields)
      if (!f.hidden)
        if (auto ref = referenceTo(f, target)) c[f.name] = *ref;
    list.push_back(c);
  }
  return list;
}

// The action with its n-th object parameter pointed at "T<n>", every-frame work on, and web
// addresses that never answer. `targets` receives the objects' names.
Json actionOf(const TypeInfo& t, const std::string& url, std::vector<std::string>& targets) {
  Json a = {{"type", t.name}};
  for (const FieldDesc& f : t.fields) {
    if (f.hidden) continue;
    const std::string next = "T" + std::to_string(targets.size());
    if (auto ref = referenceTo(f, next)) {
      a[f.name] = *ref;
      if (f.kind != "StateMachine") targets.push_back(next);
    } else if (f.name == "everyFrame") {
      a[f.name] = true;
    } else if (namesAnAddress(f.name)) {
      a[f.name] = url;
    }
  }
  return a;
}

// One object "T<n>" per object parameter of the action (at least "T0", tagged as the main
// camera) and "Other" carry every component; "Owner" saves the stores of "T0" first (so loads
// find their file), then runs the action in state "A" ("GO" leaves for "B", "BACK" returns).
// The pointer is pressed and dragged.
Json sceneFor(const TypeInfo& action, const std::string& url, std::vector<std::string>& targets) {
  Json doc = Json::parse(R"({"screen":{"width":800,"height":600},"objects":[],"input":[
      {"frame":2,"mouse":[400,300],"press":"MouseLeft"},{"frame":3,"mouse":[420,310]},
      {"frame":6,"mouse":[450,330]},{"frame":9,"release":"MouseLeft"}]})");
  Json act = actionOf(action, url, targets);
  if (targets.empty()) targets.push_back("T0");
  for (const std::string& t : targets) {
    Json object = {
        {"name", t}, {"components", everyComponent(t)}, {"children", Json::array({{{"name", "Child"}}})}};
    if (t == "T0") object["tag"] = "MainCamera";
    doc["objects"].push_back(object);
  }
  doc["objects"].push_back({{"name", "Other"}, {"components", everyComponent("T0")}});
  Json machine = {
      {"type", "StateMachine"},
      {"name", "M"},
      {"lateUpdate", true},
      {"handleFixedStep", true},
      {"states",
       Json::array({{{"name", "Prime"},
                     {"actions", Json::array({{{"type", "HashTableStashSave"}, {"targetObject", "T0"}},
                                              {{"type", "ArrayListStashSave"}, {"targetObject", "T0"}}})},
                     {"transitions", {{"FINISHED", "A"}}}},
                    {{"name", "A"}, {"actions", Json::array({act})}, {"transitions", {{"GO", "B"}}}},
                    {{"name", "B"}}})},
      {"globalTransitions", {{"BACK", "A"}}}};
  doc["objects"].push_back({{"name", "Owner"}, {"components", Json::array({machine})}});
  return doc;
}

enum class Loss { TargetsAtFrameEnd, TargetsAtOnce, TargetsMidFrame, TargetComponents, OneTarget, Owner };

// Destroys its targets at once from its late-update callback, which runs before the machines'.
class Destroyer final : public Behaviour {
public:
  std::string_view typeName() const override { return "Destroyer"; }
  void lateUpdate() override {
    for (const Ref<SceneObject>& t : targets_)
      if (t) engine_->destroyImmediate(t.get());
    targets_.clear();
  }
  void arm(Engine& e, std::vector<Ref<SceneObject>> targets) {
    engine_ = &e;
    targets_ = std::move(targets);
  }

private:
  Engine* engine_ = nullptr;
  std::vector<Ref<SceneObject>> targets_;
};

struct Case {
  Loss loss;
  size_t which = 0;  // OneTarget: the parameter's object
  std::string what;
};

// Every loss for every target together, then each object parameter's target alone.
std::vector<Case> casesFor(size_t targets) {
  std::vector<Case> cases = {
      {Loss::TargetsAtFrameEnd, 0, "targets destroyed at the end of a frame"},
      {Loss::TargetsAtOnce, 0, "targets destroyed at once"},
      {Loss::TargetsMidFrame, 0, "targets destroyed between update and late update"},
      {Loss::TargetComponents, 0, "first target's components destroyed one by one"},
      {Loss::Owner, 0, "machine's object destroyed"},
  };
  if (targets > 1)
    for (size_t i = 0; i < targets; ++i)
      cases.push_back({Loss::OneTarget, i, "only T" + std::to_string(i) + " destroyed"});
  return cases;
}

std::vector<std::string> actionNames() {
  std::vector<std::string> names;
  for (const auto& t : builtinCatalog().all())
    if (t->role == TypeRole::Action) names.push_back(t->name);
  return names;
}

class DestroyedObjects : public ::testing::TestWithParam<std::string> {};

TEST_P(DestroyedObjects, EveryHookRunsSafelyAfterwards) {
  const TypeInfo& type = *builtinCatalog().find(GetParam());
  SilentListener silent;
  std::vector<std::string> names;
  const Json scene = sceneFor(type, silent.url("/pack"), names);
  for (const Case& c : casesFor(names.size())) {
    const Loss loss = c.loss;
    SCOPED_TRACE(c.what);
    TempDir folder;
    Engine engine(&builtinCatalog());
    engine.paths = {folder / "save", folder / "resources", folder / "cache", folder.path()};
    engine.settings = {{"SWKIT_WEB_URL", silent.url("/KB2.php")}, {"SWKIT_HTTP_STALL_TIMEOUT", "30"}};
    engine.time.fixedStep = 1.0f / 60;  // one fixed step per frame
    std::vector<std::string> exceptions;
    engine.log.listen([&](const LogEntry& e) {
      if (e.text.find("Exception in") != std::string::npos ||
          e.text.find("unknown error") != std::string::npos)
        exceptions.push_back(e.source + ": " + e.text);
    });
    loadScene(engine, builtinCatalog(), scene, "destroyed.json");
    auto step = [&](int frames) {
      for (int i = 0; i < frames; ++i) engine.step(1.0f / 60);
    };
    auto machine = [&] { return Runtime::findMachine(engine.findPath("Owner"), "M"); };
    step(3);
    ASSERT_NE(machine(), nullptr);
    ASSERT_EQ(machine()->activeStateName(), "A");

    std::vector<Ref<SceneObject>> targets;
    for (const std::string& n : names) targets.emplace_back(engine.findPath(n));
    switch (loss) {
      case Loss::TargetsAtFrameEnd:
        for (const auto& t : targets) engine.destroy(t.get());
        break;
      case Loss::TargetsAtOnce:
        for (const auto& t : targets) engine.destroyImmediate(t.get());
        break;
      case Loss::TargetsMidFrame:
        engine.createObject("Destroyer")->addComponent<Destroyer>()->arm(engine, targets);
        break;
      case Loss::TargetComponents: {
        std::vector<Ref<Component>> parts;
        for (Component* part : targets[0]->components()) parts.emplace_back(part);
        for (const Ref<Component>& part : parts) {
          if (part) engine.destroyImmediate(part.get());
          step(1);
        }
        break;
      }
      case Loss::OneTarget:
        engine.destroyImmediate(targets[c.which].get());
        break;
      case Loss::Owner:
        engine.destroy(engine.findPath("Owner"));
        break;
    }
    step(3);

    if (loss != Loss::Owner) {
      ASSERT_NE(machine(), nullptr);
      const std::pair<const char*, const char*> moves[] = {
          {"GO", "B"}, {"BACK", "A"}, {"GO", "B"}, {"BACK", "A"}};
      for (const auto& [event, state] : moves) {
        machine()->sendEvent(std::string_view(event));
        step(2);
        EXPECT_EQ(machine()->activeStateName(), state) << "after " << event;
      }
    } else {
      EXPECT_EQ(engine.findPath("Owner"), nullptr);
    }
    // The components left behind on "Other" run on with dead references, then go too.
    engine.destroy(engine.findPath("Other"));
    step(2);
    for (SceneObject* o : std::vector<SceneObject*>(engine.roots().begin(), engine.roots().end()))
      engine.destroyImmediate(o);
    step(1);
    EXPECT_TRUE(exceptions.empty()) << exceptions.front();
  }
}

INSTANTIATE_TEST_SUITE_P(EveryAction, DestroyedObjects, ::testing::ValuesIn(actionNames()),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
}  // namespace swkit::test
