#pragma once
// Loads several assets of one content pack through a ManagerAssetBundle and finishes once the
// manager has worked off its queue.

#include <vector>

#include "content_packs/manager_asset_bundle.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

class LoadAssetBundleList final : public StateAction {
 public:
  static constexpr const char* kTypeName = "LoadAssetBundleList";
  SceneObjectVar BundleManager;       ///< object that carries the ManagerAssetBundle component
  StringVar BundleURL;                ///< URL of the pack, including the pack file's extension
  IntVar VersionNumber;               ///< pack version
  std::vector<StringVar> AssetNames;  ///< assets to instantiate, in order

  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<LoadAssetBundleList>& d);

  bool isDownload() const { return IsDownload; }
  bool finishedBundle() const { return FinishedBundle; }
  ManagerAssetBundle* manager() const { return asset.get(); }

 private:
  void RequestStep();
  bool IsDownload = false;
  bool FinishedBundle = false;
  Ref<ManagerAssetBundle> asset;
  bool reported_ = false;
};

}  // namespace swkit
