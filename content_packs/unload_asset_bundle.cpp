/*
 * Carries out the shared step of both unload actions. One update checks the three parameters,
 * finds the manager on the given object and hands version and URL to apply, through which each
 * subclass picks its own manager call. The action finishes in that same update, even when a
 * parameter is cleared or no manager is found.
 */
#include "content_packs/unload_asset_bundle.hpp"

namespace swkit {

void UnloadBundleAction::reset() {
  BundleManager.makeCleared();
  BundleURL.makeCleared();
  VersionNumber.makeCleared();
}

void UnloadBundleAction::update() {
  if (!BundleURL.isCleared() && !VersionNumber.isCleared() && !BundleManager.isCleared())
    if (ManagerAssetBundle* m = findBundleManager(*this, BundleManager, true))
      apply(*m, VersionNumber.value(), BundleURL.value());
  finish();
}

// Defined here rather than in the header because both describe functions that instantiate it are
// in this file; a use elsewhere would not link.
template <class T>
void UnloadBundleAction::describeParams(Describe<T>& d) {
  d.param("BundleManager", &UnloadBundleAction::BundleManager)
      .required()
      .tooltip("The object that carries the ManagerAssetBundle component");
  d.param("BundleURL", &UnloadBundleAction::BundleURL)
      .required()
      .tooltip("URL of the asset bundle, including the bundle file's extension");
  d.param("VersionNumber", &UnloadBundleAction::VersionNumber).required().tooltip("Bundle version number");
}

void UnloadAssetBundle::describe(Describe<UnloadAssetBundle>& d) {
  d.category("Asset Bundle").description("Unloads one asset bundle");
  describeParams(d);
}

void UnloadAssetBundleCompressedContents::describe(Describe<UnloadAssetBundleCompressedContents>& d) {
  d.category("Asset Bundle")
      .description(
          "Unloads the compressed contents of one asset bundle, to save memory. NOTE: Once you unload "
          "the compressed contents, you cannot load any new assets from This bundle");
  describeParams(d);
}

}  // namespace swkit
