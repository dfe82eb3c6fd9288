// The four asset-bundle actions in running scenes: when they queue, when they finish, what a
// later entry does, and what a missing manager or parameter does.

#include <gtest/gtest.h>

#include "content_packs/load_asset_bundle.hpp"
#include "content_packs/load_asset_bundle_list.hpp"
#include "content_packs/unload_asset_bundle.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"
#include "tests/content_packs/pack_test_support.hpp"
#include "tests/support/alloc_counter.hpp"

namespace swkit {
namespace {

/// A machine "Loader" on its own object: Idle --GO--> Work --FINISHED--> Done --GO--> Work.
Json loaderObject(const std::string& name, Json action) {
  // The action under test is the only one in "Work", which is why the tests can fetch it as
  // actions[0]. The GO transition on "Done" allows a second entry without loading the scene again.
  return Json{
      {"name", name},
      {"components",
       Json::array({{{"type", "StateMachine"},
                     {"name", "Loader"},
                     {"start", "Idle"},
                     {"states", Json::array({{{"name", "Idle"}, {"transitions", {{"GO", "Work"}}}},
                                             {{"name", "Work"},
                                              {"actions", Json::array({action})},
                                              {"transitions", {{"FINISHED", "Done"}}}},
                                             {{"name", "Done"}, {"transitions", {{"GO", "Work"}}}}})}}})}};
}

class AssetBundleActions : public testing::Test {
protected:
  AssetBundleActions() {
    test::useFolders(e, dir);
    // The sample pack's main asset is "Crate", and it also holds "Lamp". An empty asset name
    // therefore yields a second kind of request for the crate.
    server.put("/props.swpack", test::samplePack());
  }

  /// Loads a scene of the manager object "Bundles" and the given loader objects.
  void load(std::vector<Json> loaders) {
    // The manager object comes first, so the roots are "Bundles", then the loaders in the order
    // given, then whatever gets instantiated. The list test counts on this order.
    Json objects =
        Json::array({{{"name", "Bundles"}, {"components", Json::array({{{"type", "ManagerAssetBundle"}}})}}});
    for (Json& l : loaders) objects.push_back(std::move(l));
    loadScene(e, builtinCatalog(), Json{{"objects", objects}}, "bundles.json");
    e.step(1.0f / 60);  // machines start in Idle
  }
  StateMachine& machine(std::string_view object) {
    // The results are dereferenced without a check, so `object` has to be one of the loaders
    // passed to load().
    return *Runtime::findMachine(e.findPath(object), "Loader");
  }
  std::string state(std::string_view object) { return machine(object).activeStateName(); }
  void go(std::string_view object) { machine(object).sendEvent("GO"); }
  ManagerAssetBundle& manager() { return *e.findPath("Bundles")->component<ManagerAssetBundle>(); }
  // Keeps the order of the engine's root list and leaves out objects that are already being
  // destroyed.
  std::vector<std::string> rootNames() {
    std::vector<std::string> n;
    for (SceneObject* o : e.roots())
      if (!o->destroying()) n.push_back(o->name());
    return n;
  }
  Json loadAction(std::string url, std::string asset, int version = 1) {
    return {{"type", "LoadAssetBundle"},
            {"BundleManager", "Bundles"},
            {"BundleURL", std::move(url)},
            {"AssetName", std::move(asset)},
            {"VersionNumber", version}};
  }

  // The order of these members matters. `url` is built from `server`, so the server has to be
  // constructed first. Destruction runs backwards, so the engine goes away before the server and
  // the folder it works with.
  test::TempDir dir;
  test::PackServer server;
  Engine e{&builtinCatalog()};
  const std::string url = server.url("/props.swpack");
};

TEST_F(AssetBundleActions, LoadFinishesOnTheManagersFlagAndLoadsAgainOnEveryEntry) {
  load({loaderObject("A", loadAction(url, "Crate"))});
  go("A");
  // sendEvent switches the state during the call; no step lies between it and this check. The load
  // itself still needs steps to complete.
  EXPECT_EQ(state("A"), "Work");
  ASSERT_TRUE(test::stepUntil(e, [&] { return state("A") == "Done"; }));
  EXPECT_EQ(server.requests(), 1);
  // The cast is unchecked and holds because the loader object was built with a LoadAssetBundle as
  // its single action.
  auto* action = static_cast<LoadAssetBundle*>(machine("A").findState("Work")->actions[0]);
  EXPECT_TRUE(action->isDownload());
  EXPECT_TRUE(action->finishedBundle());
  EXPECT_EQ(action->manager(), &manager());

  // The manager holds the pack now and runs no routine: the second entry finishes in its first frame.
  go("A");
  EXPECT_FALSE(action->finishedBundle()) << "entry starts afresh";
  e.step(1.0f / 60);
  EXPECT_EQ(state("A"), "Done");
  std::vector<std::string> names = rootNames();
  // One instance comes from each entry, while the request count stays at 1 because the second
  // entry finds the pack in the manager's registry.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Crate(Clone)"), 2);
  EXPECT_EQ(server.requests(), 1);
}

TEST_F(AssetBundleActions, ListQueuesEveryNameInOrderForOneDownload) {
  // The empty name asks for the pack's main asset. The three requests thus give a lamp, the crate
  // by name and the crate again as main asset, in that order.
  load({loaderObject("A", {{"type", "LoadAssetBundleList"},
                           {"BundleManager", "Bundles"},
                           {"BundleURL", url},
                           {"VersionNumber", 4},
                           {"AssetNames", {"Lamp", "Crate", ""}}})});
  go("A");
  e.step(1.0f / 60);
  // Three names were queued and one was taken: 3 - 1 = 2.
  EXPECT_EQ(manager().BundleQ.size(), 2u) << "the routine took the first request";
  ASSERT_TRUE(test::stepUntil(e, [&] { return state("A") == "Done"; }));
  EXPECT_EQ(server.requests(), 1);
  std::vector<std::string> names = rootNames();
  // The five roots are "Bundles", "A" and three clones. The comparison below starts at index 2 to
  // skip the first two.
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
            (std::vector<std::string>{"Lamp(Clone)", "Crate(Clone)", "Crate(Clone)"}));
}

TEST_F(AssetBundleActions, EmptyListFinishesAtOnce) {
  load({loaderObject("A", {{"type", "LoadAssetBundleList"},
                           {"BundleManager", "Bundles"},
                           {"BundleURL", url},
                           {"VersionNumber", 1},
                           {"AssetNames", Json::array()}})});
  // The manager has not worked off anything yet, so its flag is still down. The action must finish
  // because its list is empty and not because it found the flag raised.
  EXPECT_FALSE(manager().IsDownloadFinished);
  go("A");
  e.step(1.0f / 60);
  EXPECT_EQ(state("A"), "Done");
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(AssetBundleActions, TwoMachinesOnOneManagerFinishAfterBothRequests) {
  server.put("/other.swpack", writeContentPack({{"Tree", Json::parse(R"({"name": "Tree"})")}}, "Tree"));
  // The delayed reply opens a span of frames in which A's crate can be there while B's pack is
  // still arriving. A load that finished on its own request alone would show up in that span.
  server.script("/slow.swpack",
                test::slowReply(writeContentPack({{"Rock", Json::parse(R"({"name": "Rock"})")}}, "Rock"),
                                std::chrono::milliseconds(1)));
  load({loaderObject("A", loadAction(url, "Crate")),
        loaderObject("B", loadAction(server.url("/slow.swpack"), ""))});
  go("A");
  go("B");
  bool sawEarlyFinish = false;
  // The condition doubles as a check on each call. It notes a frame in which just one machine is
  // done, or in which A is done before "Rock(Clone)" exists. With A in "Done" and B in "Work", a
  // != b sets the flag, and it stays set even if both finish later.
  ASSERT_TRUE(test::stepUntil(e, [&] {
    bool a = state("A") == "Done", b = state("B") == "Done";
    if (a != b || (a && !e.findPath("Rock(Clone)"))) sawEarlyFinish = true;
    return a && b;
  }));
  EXPECT_FALSE(sawEarlyFinish) << "the flag is the manager's: both wait for the whole queue";
  EXPECT_NE(e.findPath("Crate(Clone)"), nullptr);
  EXPECT_EQ(server.requests(), 2);
}

TEST_F(AssetBundleActions, UnloadActionsActOnceAndFinish) {
  // Unload with and without releasing loaded objects: both remove the key in one frame.
  load({loaderObject("L", loadAction(url, "Crate")),
        loaderObject("U", {{"type", "UnloadAssetBundle"},
                           {"BundleManager", "Bundles"},
                           {"BundleURL", url},
                           {"VersionNumber", 1}}),
        loaderObject("C", {{"type", "UnloadAssetBundleCompressedContents"},
                           {"BundleManager", "Bundles"},
                           {"BundleURL", url},
                           {"VersionNumber", 1}})});
  go("U");  // nothing registered yet
  e.step(1.0f / 60);
  EXPECT_EQ(state("U"), "Done");
  // Each round loads the pack again, since the unload before it left the registry empty. That is
  // why the dictionary has exactly one entry here and begin() is the right one.
  for (const char* unloader : {"U", "C"}) {
    SCOPED_TRACE(unloader);
    go("L");
    ASSERT_TRUE(test::stepUntil(e, [&] { return state("L") == "Done"; }));
    ASSERT_EQ(manager().AssetBundleDict.size(), 1u);
    // Both references are taken before the unload so that they can show its effect: a Ref turns
    // false once its object is destroyed. They do not keep the pack or the asset alive, otherwise
    // the checks below could not hold.
    Ref<ContentPack> pack = manager().AssetBundleDict.begin()->second;
    Ref<PackAsset> crate(pack->loadAsset("Crate"));
    go(unloader);
    e.step(1.0f / 60);
    EXPECT_EQ(state(unloader), "Done");
    EXPECT_TRUE(manager().AssetBundleDict.empty());
    EXPECT_FALSE(pack);
    EXPECT_FALSE(crate) << "with the key gone nothing could reach the asset objects";
    EXPECT_NE(e.findPath("Crate(Clone)"), nullptr) << "instances stay";
  }
}

TEST_F(AssetBundleActions, MissingManagerIsAnErrorInTheMachineLog) {
  // "A" exists but carries just a state machine. The lookup of the object succeeds and the lookup
  // of the component fails, and this is the case the expected message describes.
  load({loaderObject("A", {{"type", "LoadAssetBundle"},
                           {"BundleManager", "A"},
                           {"BundleURL", url},
                           {"AssetName", "Crate"},
                           {"VersionNumber", 1}}),
        loaderObject("U", {{"type", "UnloadAssetBundle"},
                           {"BundleManager", "A"},
                           {"BundleURL", url},
                           {"VersionNumber", 1}})});
  go("A");
  go("U");
  // Several frames are run so that an error written on every update would be counted more than
  // once. The exact count of 1 below means that the waiting load reports its problem a single
  // time.
  for (int i = 0; i < 5; ++i) e.step(1.0f / 60);
  EXPECT_EQ(state("A"), "Work") << "a load without a manager never finishes";
  EXPECT_EQ(state("U"), "Done");
  for (const char* m : {"A", "U"}) {
    int errors = 0;
    // The comparison adds 1 for a matching entry and 0 otherwise. Level and full text both have to
    // match.
    for (const MachineLogEntry& l : machine(m).logEntries())
      errors +=
          l.level == LogLevel::Error && l.text == "The object \"A\" carries no ManagerAssetBundle component";
    EXPECT_EQ(errors, 1) << m;
  }
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(AssetBundleActions, WaitingForTheManagerAllocatesNothing) {
  test::SilentListener silent;
  load({loaderObject("A", loadAction(silent.url("/p.swpack"), "Crate")),
        loaderObject("B", {{"type", "LoadAssetBundleList"},
                           {"BundleManager", "Bundles"},
                           {"BundleURL", silent.url("/q.swpack")},
                           {"VersionNumber", 1},
                           {"AssetNames", {"Crate", "Lamp"}}})});
  go("A");
  go("B");
  e.step(1.0f / 60);  // both requests queued
  // A queued one request and B two, and the routine took one: 1 + 2 - 1 = 2. The manager is then
  // still busy, so both actions are really waiting during the measurement.
  ASSERT_EQ(manager().BundleQ.size(), 2u);
  // The action pointers are fetched before the window opens and update() is called directly. A
  // full engine step would add the allocations of the machines and the routine to the count.
  StateAction* a = machine("A").findState("Work")->actions[0];
  StateAction* b = machine("B").findState("Work")->actions[0];
  test::AllocationWindow w;
  for (int i = 0; i < 100; ++i) {
    a->update();
    b->update();
  }
  EXPECT_EQ(w.count(), 0u);
  EXPECT_FALSE(a->finished());
}

// These actions run with no engine and no machine behind them, so update() has to cope with
// cleared parameters before it looks for a manager. The loads keep waiting with a null manager,
// whereas the unload finishes, because it acts once and has nothing to wait for.
TEST(AssetBundleActionsCleared, ClearedParametersSendNothing) {
  LoadAssetBundle load;
  load.reset();
  load.update();
  EXPECT_EQ(load.manager(), nullptr);
  EXPECT_FALSE(load.finished());
  LoadAssetBundleList list;
  list.reset();
  list.update();
  EXPECT_EQ(list.manager(), nullptr);
  EXPECT_FALSE(list.finished());
  UnloadAssetBundle unload;
  unload.reset();
  EXPECT_TRUE(unload.BundleManager.isCleared() && unload.BundleURL.isCleared() &&
              unload.VersionNumber.isCleared());
  unload.update();
  EXPECT_TRUE(unload.finished()) << "an unload with a cleared parameter finishes without unloading";
}

TEST(AssetBundleActionsCatalog, DeclareTheirCategoryDescriptionAndRequiredParameters) {
  struct Case {
    const char* type;
    const char* description;
    // The names are in declaration order, because the comparison below goes through the type's
    // fields in sequence. The order differs between types: LoadAssetBundle has the version last,
    // LoadAssetBundleList has it before the names.
    std::vector<std::string> params;
  };
  const std::vector<Case> cases = {
      {"LoadAssetBundle",
       "Loads one asset bundle",
       {"BundleManager", "BundleURL", "AssetName", "VersionNumber"}},
      {"LoadAssetBundleList",
       "Loads multiple asset bundles",
       {"BundleManager", "BundleURL", "VersionNumber", "AssetNames"}},
      {"UnloadAssetBundle", "Unloads one asset bundle", {"BundleManager", "BundleURL", "VersionNumber"}},
      {"UnloadAssetBundleCompressedContents",
       "Unloads the compressed contents of one asset bundle, to save memory. NOTE: Once you unload the "
       "compressed "
       "contents, you cannot load any new assets from This bundle",
       {"BundleManager", "BundleURL", "VersionNumber"}}};
  for (const Case& c : cases) {
    const TypeInfo* t = builtinCatalog().find(c.type);
    ASSERT_NE(t, nullptr) << c.type;
    EXPECT_EQ(t->role, TypeRole::Action);
    EXPECT_EQ(t->category, "Asset Bundle");
    EXPECT_EQ(t->description, c.description);
    std::vector<std::string> names;
    for (const FieldDesc& f : t->fields) {
      names.push_back(f.name);
      EXPECT_TRUE(f.required) << c.type << "." << f.name;
    }
    EXPECT_EQ(names, c.params) << c.type;
  }
  // field() is dereferenced without a check. The loop above has only non-fatal checks on the field
  // names, so a renamed parameter fails there first and then has no entry to read here.
  EXPECT_EQ(builtinCatalog().find("LoadAssetBundle")->field("AssetName")->tooltip, "Asset Name");
  EXPECT_EQ(builtinCatalog().find("LoadAssetBundle")->field("VersionNumber")->tooltip,
            "Bundle version number");
  EXPECT_EQ(builtinCatalog().find("LoadAssetBundleList")->field("AssetNames")->tooltip,
            "Name of the assets to load from the asset bundle");
}

}  // namespace
}  // namespace swkit
