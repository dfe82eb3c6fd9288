#pragma once
// Loads one asset of one content pack through a ManagerAssetBundle and finishes once the
// manager has worked off its queue.

#include "content_packs/bundle_request_action.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

class LoadAssetBundle final : public BundleRequestAction {
public:
  static constexpr const char* kTypeName = "LoadAssetBundle";
  SceneObjectVar BundleManager;  ///< object that carries the ManagerAssetBundle component
  StringVar BundleURL;           ///< URL of the pack, including the pack file's extension
  StringVar AssetName;           ///< asset to instantiate; empty: the pack's main asset
  IntVar VersionNumber;          ///< pack version

  void reset() override;
  static void describe(Describe<LoadAssetBundle>& d);

private:
  void RequestStep() override;
};

}  // namespace swkit
