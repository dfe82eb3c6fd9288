/*
 * Adds the pack manager component and the four actions that load or unload packs through it to the
 * given catalog.
 */
#include "content_packs/load_asset_bundle.hpp"
#include "content_packs/load_asset_bundle_list.hpp"
#include "content_packs/manager_asset_bundle.hpp"
#include "content_packs/unload_asset_bundle.hpp"
#include "platform/fsm/catalog.hpp"

namespace swkit {

void registerContentPackActions(Catalog& c) {
  // catalogOf() recognises a catalog by this type; without it, pack assets could not be
  // instantiated.
  c.addComponent<ManagerAssetBundle>();
  c.addAction<LoadAssetBundle>();
  c.addAction<LoadAssetBundleList>();
  c.addAction<UnloadAssetBundle>();
  c.addAction<UnloadAssetBundleCompressedContents>();
}

}  // namespace swkit
