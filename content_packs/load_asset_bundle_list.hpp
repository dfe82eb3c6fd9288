#pragma once
// Loads several assets of one content pack through a ManagerAssetBundle and finishes once the
// manager has worked off its queue.

#include <vector>

#include "content_packs/bundle_request_action.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

class LoadAssetBundleList final : public BundleRequestAction {
public:
  static constexpr const char* kTypeName = "LoadAssetBundleList";
  SceneObjectVar BundleManager;       ///< object that carries the ManagerAssetBundle component
  StringVar BundleURL;                ///< URL of the pack, including the pack file's extension
  IntVar VersionNumber;               ///< pack version
  std::vector<StringVar> AssetNames;  ///< assets to instantiate, in order

  void reset() override;
  static void describe(Describe<LoadAssetBundleList>& d);

private:
  void RequestStep() override;
};

}  // namespace swkit
