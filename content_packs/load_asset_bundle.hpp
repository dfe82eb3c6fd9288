#pragma once
// Loads one asset of one content pack through a ManagerAssetBundle and finishes once the
// manager has worked off its queue.

#include "content_packs/manager_asset_bundle.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

class LoadAssetBundle final : public StateAction {
 public:
  static constexpr const char* kTypeName = "LoadAssetBundle";
  SceneObjectVar BundleManager;  ///< object that carries the ManagerAssetBundle component
  StringVar BundleURL;           ///< URL of the pack, including the pack file's extension
  StringVar AssetName;           ///< asset to instantiate; empty: the pack's main asset
  IntVar VersionNumber;          ///< pack version

  void reset() override;
  void enter() override;
  void update() override;
  static void describe(Describe<LoadAssetBundle>& d);

  /// The manager has been seen finished.
  bool isDownload() const { return IsDownload; }
  /// The action has finished.
  bool finishedBundle() const { return FinishedBundle; }
  /// The manager the request went to (none before the request).
  ManagerAssetBundle* manager() const { return asset.get(); }

 private:
  void RequestStep();
  bool IsDownload = false;
  bool FinishedBundle = false;
  Ref<ManagerAssetBundle> asset;
  bool reported_ = false;  // a missing manager was reported in this activation
};

}  // namespace swkit
