#include "ui_bridge/ui_root_adjustment.hpp"

#include <cmath>
#include <limits>

#include "platform/engine/engine.hpp"
#include "platform/ui/toolkit.hpp"

namespace swkit {

namespace {
/// Nearest integer, halves to the even neighbour, whatever the floating-point rounding mode.
double roundHalfEven(double v) {
  double fl = std::floor(v);
  double diff = v - fl;
  if (diff > 0.5) return fl + 1;
  if (diff < 0.5) return fl;
  return std::fmod(fl, 2.0) == 0 ? fl : fl + 1;
}
}  // namespace

std::optional<int> UIRootAdjustment::manualHeightFor(int targetHeight, int w, int h) {
  if (w > h) return targetHeight;
  if (w <= 0) return std::nullopt;  // no width: no ratio to scale by
  float ratio = static_cast<float>(h) / static_cast<float>(w);
  float height = static_cast<float>(targetHeight) * ratio;
  if (!std::isfinite(height)) return std::nullopt;
  double r = roundHalfEven(static_cast<double>(height));
  // Far outside the integers (a huge target): the nearest representable height.
  if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (r <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(r);
}

void UIRootAdjustment::created() {
  // The UI root is required: added when this object has none.
  mRoot = Ref<UIRoot>(&ui::requireComponent<UIRoot>(sceneObject()));
}

void UIRootAdjustment::update() {
  UIRoot* root = mRoot.get();
  if (!root) return;  // the root was removed: nothing to fit
  if (auto h = manualHeightFor(targetHeight, engine().screen.width, engine().screen.height))
    root->manualHeight = *h;
}

void UIRootAdjustment::describe(Describe<UIRootAdjustment>& d) {
  d.category("Vellum").description(
      "Fits the UI root to the screen: the shorter side spans targetHeight UI units.");
  d.field("targetHeight", &UIRootAdjustment::targetHeight)
      .tooltip("UI units that the shorter screen side spans");
  d.field("mRoot", &UIRootAdjustment::mRoot).hidden().tooltip("The UI root on the same object");
}

}  // namespace swkit
