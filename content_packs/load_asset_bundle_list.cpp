/*
 * Queues one request per asset name in a single frame, then waits for the manager's whole queue
 * instead of counting its own requests.
 */
#include "content_packs/load_asset_bundle_list.hpp"

namespace swkit {

void LoadAssetBundleList::reset() {
  BundleManager.makeCleared();
  BundleURL.makeCleared();
  VersionNumber.makeCleared();
  AssetNames.clear();
}

void LoadAssetBundleList::RequestStep() {
  // A cleared parameter keeps the action waiting without an error; it is checked again next frame.
  if (BundleManager.isCleared() || BundleURL.isCleared() || VersionNumber.isCleared()) return;
  if (!asset) {
    ManagerAssetBundle* m = findBundleManager(*this, BundleManager, !reported_);
    if (!m) {
      reported_ = true;
      return;
    }
    // Keeps later frames from queuing the names again. The requests share one URL and version,
    // hence one registry key: with three names, once the first has loaded the pack, the other two
    // take it from the registry.
    asset = Ref<ManagerAssetBundle>(m);
    // A cleared element reads as empty text, which asks for the pack's main asset.
    for (const StringVar& name : AssetNames)
      m->QBundleForDownload(BundleURL.value(), name.value(), VersionNumber.value());
  }
  // Nothing queued: nothing to wait for.
  if (AssetNames.empty()) IsDownload = true;
  if (ManagerAssetBundle* m = asset.get(); m && m->IsDownloadFinished) IsDownload = true;
}

void LoadAssetBundleList::describe(Describe<LoadAssetBundleList>& d) {
  d.category("Asset Bundle").description("Loads multiple asset bundles");
  d.param("BundleManager", &LoadAssetBundleList::BundleManager)
      .required()
      .tooltip("The object that carries the ManagerAssetBundle component");
  d.param("BundleURL", &LoadAssetBundleList::BundleURL)
      .required()
      .tooltip("URL of the asset bundle, including the bundle file's extension");
  d.param("VersionNumber", &LoadAssetBundleList::VersionNumber).required().tooltip("Bundle version number");
  d.param("AssetNames", &LoadAssetBundleList::AssetNames)
      .required()
      .tooltip("Name of the assets to load from the asset bundle");
}

}  // namespace swkit
