/*
 * Visits a list of scene objects one at a time, placing a camera to look at each and switching on
 * those that are off, while a progress bar and label follow along. Entry turns the list into a
 * queue of rows, each with an optional queue of children, and counts the visits to size the
 * progress step. Each update first undoes the previous visit, then makes at most one new one: a
 * row's children come first, then the row's own object. Leaving early undoes the visit in
 * progress.
 */
#include "ui_bridge/scene_loader_obj_list.hpp"

#include "platform/engine/engine.hpp"
#include "ui_bridge/number_text_internal.hpp"

namespace swkit {

// Clears the parameters only; the working state of a load is set up by enter.
void VellumSceneLoaderObjList::reset() {
  SceneLoaderCamera.clear();
  VellumProgressbar.makeCleared();
  VellumProgressbarLabel.makeCleared();
  DelayBetweenObjectLoads.makeCleared();
  SceneObjects.clear();
  ParseChildrens.clear();
}

void VellumSceneLoaderObjList::enter() {
  // Every entry starts a load afresh.
  IsFinishedLoading = false;
  LoadingQ.clear();
  // Points at an entry of LoadingQ, so it must not outlive the clear above.
  CurrentLoaderGO = nullptr;
  CurrentGO = nullptr;
  SetParentInactive = false;
  SetToInactive = false;
  switchedOn_.clear();
  TimeToLoadNextObject = 0;

  // Counts the row's object and its queued children: a row with two children and a row without any
  // make 4 visits, so the step is 0.25.
  int visits = 0;
  for (size_t i = 0; i < SceneObjects.size(); ++i) {
    // A row without a live object has nothing to visit.
    SceneObject* go = SceneObjects[i].isCleared() ? nullptr : SceneObjects[i].value().get();
    if (!go) continue;
    LoaderInfo info(go);
    ++visits;
    // A flag that is absent or cleared counts as false, so this list may be shorter than
    // SceneObjects. Only direct children are queued.
    if (i < ParseChildrens.size() && !ParseChildrens[i].isCleared() && ParseChildrens[i].value())
      for (SceneObject* child : go->children())
        if (!child->destroying()) {
          info.ChildQ.push(Ref<SceneObject>(child));
          ++visits;
        }
    LoadingQ.push(std::move(info));
  }
  SceneObject* bar = VellumProgressbar.value().get();
  SldProgressbar = Ref<UISlider>(bar ? bar->component<UISlider>() : nullptr);
  SceneObject* label = VellumProgressbarLabel.value().get();
  LblProgressText = Ref<UILabel>(label ? label->component<UILabel>() : nullptr);
  SceneObject* cam = resolve(SceneLoaderCamera);
  CameraLoader = Ref<Camera>(cam ? cam->component<Camera>() : nullptr);
  // The last visit fills the bar.
  ProgressStepValue = visits > 0 ? 1.0f / static_cast<float>(visits) : 0.0f;
  visitsLeft_ = visits;
  SetProgressbarValue(0);
}

void VellumSceneLoaderObjList::update() {
  // The delay also holds after the last visit, so that object keeps its full time before the
  // action finishes.
  if (IsFinishedLoading || engine().time.elapsed < TimeToLoadNextObject) return;

  // Tidy the last visit.
  if (SetToInactive) switchOffAfterVisit();
  SetToInactive = false;

  if (CurrentLoaderGO) {
    while (!CurrentLoaderGO->ChildQ.empty()) {
      SceneObject* child = CurrentLoaderGO->ChildQ.pop().get();
      if (!child) continue;  // destroyed since entry
      CurrentGO = Ref<SceneObject>(child);
      SetToInactive = !child->ownActive();
      MoveCameraToGO(child);
      return;
    }
    SceneObject* row = CurrentLoaderGO->LoaderGO();
    // CurrentGO tells whether the row's own object has had its turn. A row without children was
    // visited as itself at the start, so it passes straight on to the next row.
    if (row && !CurrentGO.is(row)) {
      // The row's children were visited, not yet the row's object itself.
      MoveCameraToGO(row);
      return;
    }
    if (SetParentInactive && row) row->setActive(false);
    SetParentInactive = false;
    CurrentLoaderGO = nullptr;
  }

  while (!LoadingQ.empty()) {
    CurrentLoaderGO = &LoadingQ.pop();
    SceneObject* row = CurrentLoaderGO->LoaderGO();
    if (!row) {  // destroyed since entry: skip the row
      CurrentLoaderGO = nullptr;
      continue;
    }
    SceneObject* first = row;
    if (!CurrentLoaderGO->ChildQ.empty()) {
      // Remembered for the whole row, since SetToInactive is rewritten at every visit.
      SetParentInactive = !row->ownActive();
      // The first child still there (one destroyed since entry is skipped); none: the row itself.
      while (!CurrentLoaderGO->ChildQ.empty()) {
        SceneObject* child = CurrentLoaderGO->ChildQ.pop().get();
        if (child) {
          first = child;
          break;
        }
      }
    }
    CurrentGO = Ref<SceneObject>(first);
    SetToInactive = !first->ownActive();
    MoveCameraToGO(first);
    return;
  }

  // Set before finish so that exit can tell a completed load from an interrupted one. The last
  // visit has already been undone at the top of this update.
  IsFinishedLoading = true;
  finish();
}

void VellumSceneLoaderObjList::exit() {
  // Leaving mid-load: nothing stays switched on that was off before its visit.
  if (!IsFinishedLoading) restoreInterrupted();
}

void VellumSceneLoaderObjList::restoreInterrupted() {
  if (SetToInactive) switchOffAfterVisit();
  SetToInactive = false;
  if (SetParentInactive && CurrentLoaderGO)
    if (SceneObject* row = CurrentLoaderGO->LoaderGO()) row->setActive(false);
  SetParentInactive = false;
}

// Performs one visit: switches the object on if needed, aims the camera, advances the bar and sets
// the earliest time for the next visit.
void VellumSceneLoaderObjList::MoveCameraToGO(SceneObject* goToLoad) {
  CurrentGO = Ref<SceneObject>(goToLoad);
  switchedOn_.clear();
  if (!goToLoad->ownActive()) {
    SetToInactive = true;
    switchOnForVisit(*goToLoad);
  }
  if (Camera* cam = CameraLoader.get()) {
    Vector3 target = goToLoad->transform.position();
    // Twice the object's position, looking back at it: an object at (1, 2, 3) puts the camera at
    // (2, 4, 6).
    cam->transform().setPosition(target * 2.0f);
    cam->transform().turnToward(target, Vector3(0, 1, 0));
  }
  // The steps add up to 1 only up to rounding: the last visit fills the bar whatever they left.
  SetProgressbarValue(--visitsLeft_ <= 0 ? 1.0f : ProgressStepValue);
  // Without a delay the time stays 0 from enter, which gives one visit per update.
  if (!DelayBetweenObjectLoads.isCleared())
    TimeToLoadNextObject = engine().time.elapsed + DelayBetweenObjectLoads.value();
}

// Records only objects that were off, parents before children. With A off, its child B on and B's
// child C off, the list is A, C, and B is left alone afterwards.
void VellumSceneLoaderObjList::switchOnForVisit(SceneObject& o) {
  if (!o.ownActive()) {
    switchedOn_.emplace_back(&o);
    o.setActive(true);
  }
  // By index: switching on runs enable callbacks, which may change the children.
  for (size_t i = 0; i < o.children().size(); ++i)
    if (SceneObject* child = o.children()[i]; !child->destroying()) switchOnForVisit(*child);
}

void VellumSceneLoaderObjList::switchOffAfterVisit() {
  // Deepest first, so the object itself goes off last.
  for (auto it = switchedOn_.rbegin(); it != switchedOn_.rend(); ++it)
    if (SceneObject* o = it->get()) o->setActive(false);
  switchedOn_.clear();
}

void VellumSceneLoaderObjList::SetProgressbarValue(float increment) {
  UISlider* bar = SldProgressbar.get();
  if (!bar) return;  // no progress bar: nothing to show
  // A positive argument is added to the bar's current value; zero, as passed by enter, empties it.
  bar->setValue(increment > 0 ? bar->value() + increment : 0.0f);
  if (UILabel* label = LblProgressText.get()) {
    char buf[kNumberTextCapacity];
    // Reads the value back from the bar, so the label shows what the slider holds: 0.256 becomes
    // "25.60%".
    label->text.assign(formatNumber2Percent(bar->value() * 100.0f, buf));
  }
}

void VellumSceneLoaderObjList::describe(Describe<VellumSceneLoaderObjList>& d) {
  d.category("Vellum").description("Sends each object in the list to the GPU for pre-rendering");
  d.param("SceneLoaderCamera", &VellumSceneLoaderObjList::SceneLoaderCamera)
      .required()
      .tooltip("The camera used to load the objects into the GPU");
  d.param("VellumProgressbar", &VellumSceneLoaderObjList::VellumProgressbar)
      .required()
      .tooltip("The progressbar");
  d.param("VellumProgressbarLabel", &VellumSceneLoaderObjList::VellumProgressbarLabel)
      .tooltip("The progressbar label");
  d.param("DelayBetweenObjectLoads", &VellumSceneLoaderObjList::DelayBetweenObjectLoads)
      .tooltip(
          "When set, introduces a delay between each object being loaded. Useful to force showing of the "
          "progressbar");
  d.param("SceneObjects", &VellumSceneLoaderObjList::SceneObjects)
      .required()
      .section("PreRenderList")
      .title("SceneObject")
      .tooltip("The scene object to pre-render");
  // Paired with SceneObjects by index: enter reads entry i for row i.
  d.param("ParseChildrens", &VellumSceneLoaderObjList::ParseChildrens)
      .title("ParseChildren")
      .tooltip("When checked, the camera will visit each child of the scene object.");
}

}  // namespace swkit
