/*
 * Fills a catalog with the widget side of the bridge: the toolkit first, then a timeline key,
 * components and actions. Components attach to scene objects while actions run inside states, so
 * the two go in through different calls. The file-browser types are not included;
 * registerFilePickerActions adds those, and a catalog that needs both must be passed to both.
 */
#include "ui_bridge/register.hpp"

#include "platform/fsm/catalog.hpp"
#include "platform/ui/toolkit.hpp"
#include "platform/ui/ui_timeline.hpp"
#include "ui_bridge/fade_actions.hpp"
#include "ui_bridge/label_actions.hpp"
#include "ui_bridge/scene_loader_obj_list.hpp"
#include "ui_bridge/scrollbar_actions.hpp"
#include "ui_bridge/slider_actions.hpp"
#include "ui_bridge/text_actions.hpp"
#include "ui_bridge/ui_root_adjustment.hpp"
#include "ui_bridge/vellum_event_forwarder.hpp"
#include "ui_bridge/vellum_scene_loader_objects.hpp"
#include "ui_bridge/vellum_set_sprite.hpp"
#include "ui_bridge/widget_actions.hpp"

// Defined by its qualified name, so it must match its declaration in ui_bridge/register.hpp.
void swkit::registerUiBridge(Catalog& c) {
  // The widget toolkit and the input timeline's widget notifications.
  registerUiToolkit(c);
  // Holds the key, its help text and the function that parses its entries. The entry is appended
  // without a look for an earlier one, so a second call on the same catalog would list it twice.
  c.timelineKeys.push_back({kUiTimelineKey, kUiTimelineHelp, parseUiTimelineEntry});

  // Notifications to events, and the screen-fit root.
  c.addComponent<VellumStatewrightEvents>();
  c.addComponent<VellumEventForwarder>();
  c.addComponent<UIRootAdjustment>();
  c.addAction<VellumSetSprite>();
  c.addAction<VellumSceneLoaderObjects>();
  c.addAction<VellumSceneLoaderObjList>();
  c.addAction<VellumHudTextAdd>();

  // Widget actions.
  c.addAction<VellumAddPopupOption>();
  c.addAction<VellumChangeUifont>();
  c.addAction<VellumFadeIn>();
  c.addAction<VellumFadeOut>();
  c.addAction<VellumGetInputText>();
  c.addAction<VellumGetSliderValue>();
  c.addAction<VellumScrollbarChangeListener>();
  c.addAction<VellumScrollbarGetValue>();
  c.addAction<VellumScrollbarSetValue>();
  c.addAction<VellumSetActive>();
  // The Multi forms are types of their own, not a mode of the single ones, so each has its own
  // entry.
  c.addAction<VellumSetActiveMulti>();
  c.addAction<VellumSetButtonEnabled>();
  c.addAction<VellumSetSliderValue>();
  c.addAction<VellumSetWidgetColor>();
  c.addAction<VellumSetWidgetColorMulti>();
  c.addAction<VellumSliderValueToPercentLabel>();
  c.addAction<VellumUpdateLabelText>();

  // Text actions.
  c.addAction<ColorFromString>();
  c.addAction<StringCompareMulti>();
}
