#pragma once
// Unload a content pack through a ManagerAssetBundle: everything loaded from it, or only the
// pack's own data. Both act once per entry and finish whether or not anything was unloaded.

#include "content_packs/manager_asset_bundle.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"

namespace swkit {

/// The shared parameters and step of the two unload actions.
class UnloadBundleAction : public StateAction {
public:
  SceneObjectVar BundleManager;  ///< object that carries the ManagerAssetBundle component
  StringVar BundleURL;           ///< URL of the pack, including the pack file's extension
  IntVar VersionNumber;          ///< pack version

  void reset() override;
  void update() override;

protected:
  virtual void apply(ManagerAssetBundle& m, int32_t versionNumber, const std::string& bundleURL) = 0;
  template <class T>
  static void describeParams(Describe<T>& d);
};

class UnloadAssetBundle final : public UnloadBundleAction {
public:
  static constexpr const char* kTypeName = "UnloadAssetBundle";
  static void describe(Describe<UnloadAssetBundle>& d);

protected:
  void apply(ManagerAssetBundle& m, int32_t versionNumber, const std::string& bundleURL) override {
    m.UnloadBundle(versionNumber, bundleURL);
  }
};

class UnloadAssetBundleCompressedContents final : public UnloadBundleAction {
public:
  static constexpr const char* kTypeName = "UnloadAssetBundleCompressedContents";
  static void describe(Describe<UnloadAssetBundleCompressedContents>& d);

protected:
  void apply(ManagerAssetBundle& m, int32_t versionNumber, const std::string& bundleURL) override {
    m.UnloadBundleCompressedContents(versionNumber, bundleURL);
  }
};

}  // namespace swkit
