#pragma once
// The content-pack manager: a component that queues load requests, works them off one at a time
// in a single routine (download through the engine's pack cache, or the registry of packs it has
// already loaded), instantiates the requested asset for each, and unloads packs on request.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "platform/engine/content_pack.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/engine/routine.hpp"
#include "platform/engine/scene_object.hpp"
#include "platform/fsm/action.hpp"

namespace swkit {

class Catalog;

/// One load request.
class AssetBundleInfo {
public:
  AssetBundleInfo(std::string bundleURL, std::string assetName, int32_t versionNumber);

  std::string BundleURL;      ///< URL of the pack file
  std::string AssetName;      ///< asset to instantiate; empty: the pack's main asset
  int32_t VersionNumber = 0;  ///< pack version; with the URL it selects the cached copy

  /// The registry key of this request's pack: "{version} : {url}".
  std::string BundleName() const;
};

class ManagerAssetBundle final : public Behaviour {
public:
  static constexpr const char* kTypeName = "ManagerAssetBundle";
  std::string_view typeName() const override { return kTypeName; }

  /// True once a download routine has worked off the whole queue; false while one runs.
  bool IsDownloadFinished = false;
  /// Requests not yet taken up by the routine, oldest first.
  std::deque<AssetBundleInfo> BundleQ;
  /// Loaded packs by bundle key.
  std::map<std::string, Ref<ContentPack>, std::less<>> AssetBundleDict;

  /// Queues a request and starts the download routine unless it runs already. The routine's
  /// first step runs inside this call: a request the registry can serve is complete on return.
  void QBundleForDownload(std::string BundleURL, std::string AssetName, int32_t VersionNumber);
  /// Unloads a registered pack and every asset object loaded from it; an unknown key does nothing.
  void UnloadBundle(int32_t versionNumber, std::string_view bundleURL);
  /// Unloads only a registered pack's own data. The asset objects already loaded from it are kept
  /// by the pack, but nothing can reach them once the key is gone (instances are copies), so the
  /// manager frees them too.
  void UnloadBundleCompressedContents(int32_t versionNumber, std::string_view bundleURL);

  /// The registry key: the version as decimal text, " : ", then the URL unchanged.
  static std::string BundleName(int32_t versionNumber, std::string_view bundleURL);

  /// Set while the download routine runs.
  bool routineRunning() const { return routineRunning_; }

  void destroyed() override;
  static void describe(Describe<ManagerAssetBundle>& d);

private:
  Routine DownloadAndCache();
  Routine ContinueQueue();
  void InstantiateAsset(ContentPack& pack, const AssetBundleInfo& request, const std::string& key);
  void Unload(int32_t versionNumber, std::string_view bundleURL, bool unloadAllLoadedObjects);

  bool routineRunning_ = false;
  const Catalog* catalog_ = nullptr;  // found on the first instantiation
};

/// The ManagerAssetBundle on the object of `bundleManager`, or nullptr. When there is none and
/// `report` is set, says so in the action's machine log.
ManagerAssetBundle* findBundleManager(StateAction& action, const SceneObjectVar& bundleManager, bool report);

/// Creates an instance of a pack asset at the scene root (no parent, the asset's own transform),
/// named like an instantiated object: the asset's root name followed by "(Clone)". Throws
/// LoadError when the tree does not load.
SceneObject* instantiateAsset(Engine& engine, const Catalog& catalog, const PackAsset& asset);
/// The same with the catalog the engine builds its objects from (LoadError when it has none).
SceneObject* instantiateAsset(Engine& engine, const PackAsset& asset);
/// The catalog the engine builds its objects from, or nullptr.
const Catalog* catalogOf(const Engine& engine);

}  // namespace swkit
