#include "content_packs/manager_asset_bundle.hpp"

#include <memory>
#include <stdexcept>

#include "platform/engine/engine.hpp"
#include "platform/engine/pack_cache.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/scene_loader.hpp"

namespace swkit {

// ---- dump form of the queue and the registry (state, not designer data) ------------------------

using BundleQueue = std::deque<AssetBundleInfo>;
using BundleRegistry = std::map<std::string, Ref<ContentPack>, std::less<>>;

template <>
struct FieldTraits<BundleQueue> {
  static std::string_view kind() { return "AssetBundleInfo[]"; }
  static void load(BundleQueue&, const Json&, LoadContext& c) {
    c.fail("the request queue is not set from scene files");
  }
  static Json dump(const BundleQueue& q) {
    Json a = Json::array();
    for (const AssetBundleInfo& i : q)
      a.push_back(
          {{"BundleURL", i.BundleURL}, {"AssetName", i.AssetName}, {"VersionNumber", i.VersionNumber}});
    return a;
  }
};

template <>
struct FieldTraits<BundleRegistry> {
  static std::string_view kind() { return "AssetBundleDict"; }
  static void load(BundleRegistry&, const Json&, LoadContext& c) {
    c.fail("the pack registry is not set from scene files");
  }
  /// Key to the pack's asset names (null for a pack unloaded behind the manager's back).
  static Json dump(const BundleRegistry& r) {
    Json o = Json::object();
    for (const auto& [key, pack] : r) {
      if (const ContentPack* p = pack.get()) {
        Json names = Json::array();
        for (const std::string& n : p->assetNames()) names.push_back(n);
        o[key] = std::move(names);
      } else {
        o[key] = nullptr;
      }
    }
    return o;
  }
};

// ---- request record ---------------------------------------------------------------------------

AssetBundleInfo::AssetBundleInfo(std::string bundleURL, std::string assetName, int32_t versionNumber)
    : BundleURL(std::move(bundleURL)), AssetName(std::move(assetName)), VersionNumber(versionNumber) {}

std::string AssetBundleInfo::BundleName() const {
  return ManagerAssetBundle::BundleName(VersionNumber, BundleURL);
}

std::string ManagerAssetBundle::BundleName(int32_t versionNumber, std::string_view bundleURL) {
  // Decimal text has no surrounding white space to trim; a negative version keeps its sign.
  std::string key = std::to_string(versionNumber);
  key += " : ";
  key += bundleURL;
  return key;
}

// ---- queue and routine ------------------------------------------------------------------------

void ManagerAssetBundle::QBundleForDownload(std::string BundleURL, std::string AssetName,
                                            int32_t VersionNumber) {
  BundleQ.emplace_back(std::move(BundleURL), std::move(AssetName), VersionNumber);
  if (!routineRunning_) engine().startRoutine(*this, DownloadAndCache());
}

namespace {
/// Clears the routine-running flag when the routine's frame goes away before its normal end
/// (stopped, or its component destroyed), so a later request can start a new routine.
struct RunningFlag {
  Ref<ManagerAssetBundle> manager;
  bool* flag;
  ~RunningFlag() {
    if (manager) *flag = false;
  }
};
}  // namespace

Routine ManagerAssetBundle::DownloadAndCache() {
  if (routineRunning_) co_return;
  routineRunning_ = true;
  IsDownloadFinished = false;
  RunningFlag running{Ref<ManagerAssetBundle>(this), &routineRunning_};
  Engine& e = engine();
  while (!BundleQ.empty()) {
    PackCache& cache = e.service<PackCache>();
    while (!cache.ready()) co_await nextFrame();

    AssetBundleInfo request = std::move(BundleQ.front());
    BundleQ.pop_front();
    std::string key = request.BundleName();

    Ref<ContentPack> pack;
    if (auto it = AssetBundleDict.find(key); it != AssetBundleDict.end()) {
      if (it->second)
        pack = it->second;
      else
        AssetBundleDict.erase(it);  // unloaded behind the manager's back: load it again
    }
    if (!pack) {
      std::shared_ptr<PackDownload> www = cache.download(request.BundleURL, request.VersionNumber);
      co_await waitForTransfer([&www] { return www->done(); });
      if (!www->error().empty()) {
        std::string text = www->error();
        www.reset();
        // The error ends this routine; the requests still queued go on in a new one.
        routineRunning_ = false;
        e.startRoutine(*this, ContinueQueue());
        throw std::runtime_error("WWW download had an error:" + text);
      }
      pack = www->pack();
      AssetBundleDict.insert_or_assign(key, pack);
      www.reset();
    }
    InstantiateAsset(*pack, request, key);
  }
  routineRunning_ = false;
  IsDownloadFinished = true;
}

Routine ManagerAssetBundle::ContinueQueue() {
  // A frame later, so the engine has reported the error before the queue moves on.
  co_await nextFrame();
  if (!routineRunning_) engine().startRoutine(*this, DownloadAndCache());
}

void ManagerAssetBundle::InstantiateAsset(ContentPack& pack, const AssetBundleInfo& request,
                                          const std::string& key) {
  Engine& e = engine();
  try {
    PackAsset* asset = request.AssetName.empty() ? pack.mainAsset() : pack.loadAsset(request.AssetName);
    if (!asset) {
      e.logError("Asset bundle \"" + key + "\" holds no asset named \"" + request.AssetName +
                     "\"; nothing was instantiated",
                 this, kTypeName);
      return;
    }
    if (!catalog_) catalog_ = catalogOf(e);
    if (catalog_)
      instantiateAsset(e, *catalog_, *asset);
    else
      instantiateAsset(e, *asset);  // reports the missing catalog
  } catch (const std::exception& ex) {
    e.logError("Asset bundle \"" + key + "\": " + ex.what(), this, kTypeName);
  }
}

// ---- unload -----------------------------------------------------------------------------------

void ManagerAssetBundle::UnloadBundle(int32_t versionNumber, std::string_view bundleURL) {
  Unload(versionNumber, bundleURL, true);
}

void ManagerAssetBundle::UnloadBundleCompressedContents(int32_t versionNumber, std::string_view bundleURL) {
  Unload(versionNumber, bundleURL, false);
}

void ManagerAssetBundle::Unload(int32_t versionNumber, std::string_view bundleURL,
                                bool unloadAllLoadedObjects) {
  auto it = AssetBundleDict.find(BundleName(versionNumber, bundleURL));
  if (it == AssetBundleDict.end()) return;
  if (ContentPack* p = it->second.get()) {
    // What the pack keeps is the manager's now, and with the key gone nothing can reach it: a
    // later request loads the pack afresh and instances are copies. Keeping it would only grow.
    for (const Ref<PackAsset>& a : p->unload(unloadAllLoadedObjects))
      if (PackAsset* asset = a.get()) engine().destroyImmediate(asset);
  }
  AssetBundleDict.erase(it);
}

void ManagerAssetBundle::destroyed() {
  // Nothing else can reach the registered packs once the manager is gone; instances in the scene
  // are independent of them.
  BundleRegistry packs;
  packs.swap(AssetBundleDict);
  for (auto& [key, pack] : packs)
    if (ContentPack* p = pack.get()) p->unload(true);
}

void ManagerAssetBundle::describe(Describe<ManagerAssetBundle>& d) {
  d.category("Asset Bundle")
      .description(
          "Loads content packs through the engine's download cache, one request at a time, and "
          "instantiates their assets.");
  d.field("IsDownloadFinished", &ManagerAssetBundle::IsDownloadFinished)
      .hidden()
      .tooltip("True once the download routine has worked off the whole queue");
  // Run-time state: dumped, never loaded, and not copied into an instantiated manager.
  d.field("BundleQ", &ManagerAssetBundle::BundleQ).hidden().tooltip("Requests not yet taken up").desc().copy =
      nullptr;
  d.field("AssetBundleDict", &ManagerAssetBundle::AssetBundleDict)
      .hidden()
      .tooltip("Loaded packs by bundle key")
      .desc()
      .copy = nullptr;
}

// ---- helpers for the actions and the instantiation --------------------------------------------

ManagerAssetBundle* findBundleManager(StateAction& action, const SceneObjectVar& bundleManager, bool report) {
  SceneObject* o = bundleManager.value().get();
  ManagerAssetBundle* m = o ? o->component<ManagerAssetBundle>() : nullptr;
  if (!m && report) {
    if (!o)
      action.logError("BundleManager names no object");
    else
      action.logError("The object \"" + o->name() + "\" carries no ManagerAssetBundle component");
  }
  return m;
}

// The engine keeps the catalog it builds objects from as its type registry. A registry that knows
// ManagerAssetBundle is a Catalog: only the catalog's registration of the content-pack family adds
// that type.
const Catalog* catalogOf(const Engine& e) {
  const TypeRegistry* t = e.types();
  if (!t || !t->find(ManagerAssetBundle::kTypeName)) return nullptr;
  return static_cast<const Catalog*>(t);
}

SceneObject* instantiateAsset(Engine& engine, const Catalog& catalog, const PackAsset& asset) {
  SceneObject* o = loadObjectTree(engine, catalog, asset.tree(), nullptr, asset.source());
  o->setName(o->name() + "(Clone)");
  return o;
}

SceneObject* instantiateAsset(Engine& engine, const PackAsset& asset) {
  const Catalog* catalog = catalogOf(engine);
  if (!catalog)
    throw LoadError(asset.source(), "", "the engine has no catalog to build the asset's objects from");
  return instantiateAsset(engine, *catalog, asset);
}

}  // namespace swkit
