#pragma once
// What the two load actions share: each entry starts afresh; every frame the action asks its
// request step to queue the requests (until the manager is found), then finishes on the frame it
// sees the manager's finished flag.

#include "content_packs/manager_asset_bundle.hpp"
#include "platform/fsm/action.hpp"

namespace swkit {

class BundleRequestAction : public StateAction {
public:
  void enter() override {
    // Every entry loads again.
    IsDownload = false;
    FinishedBundle = false;
    asset = nullptr;
    reported_ = false;
  }
  void update() override {
    if (FinishedBundle) return;
    if (!IsDownload) RequestStep();
    if (IsDownload) {
      FinishedBundle = true;
      finish();
    }
  }

  /// The manager has been seen finished.
  bool isDownload() const { return IsDownload; }
  /// The action has finished.
  bool finishedBundle() const { return FinishedBundle; }
  /// The manager the request went to (none before the request).
  ManagerAssetBundle* manager() const { return asset.get(); }

protected:
  /// Finds the manager and queues the requests once, then reads the manager's finished flag
  /// into IsDownload.
  virtual void RequestStep() = 0;
  bool IsDownload = false;
  bool FinishedBundle = false;
  Ref<ManagerAssetBundle> asset;
  bool reported_ = false;  // a missing manager was reported in this activation
};

}  // namespace swkit
