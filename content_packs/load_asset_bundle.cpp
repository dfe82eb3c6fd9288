/*
 * Queues one request with a bundle manager, then polls that manager. The base class calls
 * RequestStep each frame until IsDownload is set, so an early return here means another try next
 * frame.
 */
#include "content_packs/load_asset_bundle.hpp"

namespace swkit {

void LoadAssetBundle::reset() {
  BundleManager.makeCleared();
  BundleURL.makeCleared();
  AssetName.makeCleared();
  VersionNumber.makeCleared();
}

void LoadAssetBundle::RequestStep() {
  if (BundleManager.isCleared() || BundleURL.isCleared() || AssetName.isCleared() ||
      VersionNumber.isCleared())
    return;
  // A set reference marks the request as queued, so later frames go straight to the flag check.
  if (!asset) {
    ManagerAssetBundle* m = findBundleManager(*this, BundleManager, !reported_);
    if (!m) {
      // Later tries in this activation stay silent; the next entry may report again.
      reported_ = true;
      return;
    }
    asset = Ref<ManagerAssetBundle>(m);
    m->QBundleForDownload(BundleURL.value(), AssetName.value(), VersionNumber.value());
  }
  // The flag covers the manager's whole queue, so requests from other actions hold this one back
  // too.
  if (ManagerAssetBundle* m = asset.get(); m && m->IsDownloadFinished) IsDownload = true;
}

void LoadAssetBundle::describe(Describe<LoadAssetBundle>& d) {
  d.category("Asset Bundle").description("Loads one asset bundle");
  d.param("BundleManager", &LoadAssetBundle::BundleManager)
      .required()
      .tooltip("The object that carries the ManagerAssetBundle component");
  d.param("BundleURL", &LoadAssetBundle::BundleURL)
      .required()
      .tooltip("URL of the asset bundle, including the bundle file's extension");
  d.param("AssetName", &LoadAssetBundle::AssetName).required().tooltip("Asset Name");
  d.param("VersionNumber", &LoadAssetBundle::VersionNumber).required().tooltip("Bundle version number");
}

}  // namespace swkit
