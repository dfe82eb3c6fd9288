#include "content_packs/register.hpp"

#include "content_packs/load_asset_bundle.hpp"
#include "content_packs/load_asset_bundle_list.hpp"
#include "content_packs/manager_asset_bundle.hpp"
#include "content_packs/unload_asset_bundle.hpp"
#include "platform/fsm/catalog.hpp"

// Defined by its qualified name, so it must match its declaration in content_packs/register.hpp.
void swkit::registerContentPackActions(Catalog& c) {
  c.addComponent<ManagerAssetBundle>();
  c.addAction<LoadAssetBundle>();
  c.addAction<LoadAssetBundleList>();
  c.addAction<UnloadAssetBundle>();
  c.addAction<UnloadAssetBundleCompressedContents>();
}
