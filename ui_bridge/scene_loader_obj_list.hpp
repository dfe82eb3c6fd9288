#pragma once
// Pre-renders listed objects behind a progress bar: a loading camera visits each object (and,
// where asked, its direct children first), one visit per frame at most, switching inactive
// objects on for their visit only; the bar and its label follow the visits.

#include <vector>

#include "platform/engine/camera.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/fsm/action.hpp"
#include "platform/fsm/fsm_traits.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/slider.hpp"

namespace swkit {

/// A first-in first-out queue that keeps what it hands out: items are built on entry and never
/// move afterwards, so taking the next one allocates nothing and references to it stay valid.
template <class T>
class LoaderQueue {
public:
  void push(T v) { items_.push_back(std::move(v)); }
  bool empty() const { return head_ >= items_.size(); }
  size_t size() const { return items_.size() - head_; }
  /// The next item, taken off the queue (call only when not empty).
  T& pop() { return items_[head_++]; }
  void clear() {
    items_.clear();
    head_ = 0;
  }

private:
  std::vector<T> items_;
  size_t head_ = 0;
};

/// One row of the list: its object and the direct children still to visit.
class LoaderInfo {
public:
  explicit LoaderInfo(SceneObject* go) : loaderGO_(go) {}
  SceneObject* LoaderGO() const { return loaderGO_.get(); }
  LoaderQueue<Ref<SceneObject>> ChildQ;

private:
  Ref<SceneObject> loaderGO_;
};

class VellumSceneLoaderObjList final : public StateAction {
public:
  static constexpr const char* kTypeName = "VellumSceneLoaderObjList";
  OwnerDefault SceneLoaderCamera;            ///< object whose camera visits the objects
  SceneObjectVar VellumProgressbar;          ///< object with the progress bar's slider
  SceneObjectVar VellumProgressbarLabel;     ///< optional object with the percentage label
  FloatVar DelayBetweenObjectLoads;          ///< least game time between two visits
  std::vector<SceneObjectVar> SceneObjects;  ///< objects to visit, in order
  std::vector<BoolVar> ParseChildrens;       ///< per row: visit the direct children too

  void reset() override;
  void enter() override;
  void update() override;
  void exit() override;
  static void describe(Describe<VellumSceneLoaderObjList>& d);

  bool isFinishedLoading() const { return IsFinishedLoading; }
  float progressStep() const { return ProgressStepValue; }

private:
  void MoveCameraToGO(SceneObject* goToLoad);
  void SetProgressbarValue(float increment);
  /// Switches an inactive object on for its visit, with its inactive descendants.
  void switchOnForVisit(SceneObject& o);
  /// Switches off again what the last visit switched on.
  void switchOffAfterVisit();
  /// Puts the scene back as it was when a load stops half-way (the state is left).
  void restoreInterrupted();

  bool IsFinishedLoading = false;
  LoaderQueue<LoaderInfo> LoadingQ;
  LoaderInfo* CurrentLoaderGO = nullptr;  // a row of LoadingQ, or none
  Ref<SceneObject> CurrentGO;
  bool SetParentInactive = false;
  bool SetToInactive = false;
  float ProgressStepValue = 0;
  Ref<UISlider> SldProgressbar;
  Ref<UILabel> LblProgressText;
  Ref<Camera> CameraLoader;
  float TimeToLoadNextObject = 0;
  std::vector<Ref<SceneObject>> switchedOn_;  // what the current visit switched on, to switch off after
  int visitsLeft_ = 0;                        // counted at entry; the last one fills the bar
};

}  // namespace swkit
