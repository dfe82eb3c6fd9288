// The widget toolkit: value ranges, drag-finished subscriptions, notification delivery and the
// input timeline's "ui" key.

#include <gtest/gtest.h>

#include "platform/ui/label.hpp"
#include "platform/ui/notification.hpp"
#include "platform/ui/scroll_bar.hpp"
#include "platform/ui/slider.hpp"
#include "platform/ui/ui_root.hpp"
#include "tests/ui_bridge/ui_scene.hpp"

namespace swkit {
namespace {

using test::UiScene;

// Both widgets must limit their value on the two ways in, loading from a scene and setValue, so
// readers can rely on a number from 0 to 1.
TEST(UISlider, KeepsItsValueWithinZeroAndOne) {
  struct Case {
    float in, kept;
  };
  // NaN needs its own handling: it compares false with both bounds, so an ordinary clamp would let
  // it through, while 0 is expected here. Infinity is limited like any number above 1.
  const Case cases[] = {{0.4f, 0.4f},
                        {-1, 0},
                        {1.5f, 1},
                        {0, 0},
                        {1, 1},
                        {std::nanf(""), 0},
                        {std::numeric_limits<float>::infinity(), 1}};
  UiScene s(R"({ "objects": [ { "name": "W", "components": [ { "type": "UISlider", "value": 3 },
                                                            { "type": "UIScrollBar", "value": -2 } ] } ] })");
  auto& slider = s.component<UISlider>("W");
  auto& bar = s.component<UIScrollBar>("W");
  // The scene asked for 3 and -2, which become the nearest bounds, 1 and 0.
  EXPECT_EQ(slider.value(), 1.0f);  // loading limits it too
  EXPECT_EQ(bar.value(), 0.0f);
  for (const Case& c : cases) {
    slider.setValue(c.in);
    bar.setValue(c.in);
    EXPECT_EQ(slider.value(), c.kept) << c.in;
    EXPECT_EQ(bar.value(), c.kept) << c.in;
  }
}

/// Records the notifications it hears.
class Recorder final : public Component, public UINotificationHandler {
public:
  static constexpr const char* kTypeName = "Recorder";
  std::string_view typeName() const override { return kTypeName; }
  // Must be set before the first notification, because the handlers use it without a check.
  // Several recorders may share one list, which then shows the order between them.
  std::vector<std::string>* out = nullptr;
  // Put in front of each entry to tell recorders on the same object apart.
  std::string tag;
  void onClick() override { out->push_back(tag + " click"); }
  void onPress(bool down) override { out->push_back(tag + (down ? " down" : " up")); }
};

TEST(Notify, ReachesEveryHandlerOfAnActiveObjectInOrder) {
  Engine e;
  SceneObject* o = e.createObject("Button");
  std::vector<std::string> heard;
  auto* a = o->addComponent<Recorder>();
  o->addComponent<UILabel>();
  auto* b = o->addComponent<Recorder>();
  a->out = b->out = &heard;
  a->tag = "a";
  b->tag = "b";
  b->setEnabled(false);  // disabled components still hear; they decide what to do
  // Each notification reaches both recorders, in the order they were added, before the next one is
  // sent.
  notify(*o, {UINotificationKind::Click});
  notify(*o, {.kind = UINotificationKind::Press, .flag = true});
  EXPECT_EQ(heard, (std::vector<std::string>{"a click", "b click", "a down", "b down"}));
  heard.clear();
  // Deactivating the object stops delivery altogether, unlike disabling a single component.
  o->setActive(false);
  notify(*o, {UINotificationKind::Click});
  EXPECT_TRUE(heard.empty());
}

// A subscription has an owner, whose lifetime limits it, and a key, by which it is replaced or
// removed.
TEST(UIScrollBar, DragFinishedSubscriptions) {
  Engine e;
  SceneObject* o = e.createObject("Scroll");
  auto* bar = o->addComponent<UIScrollBar>();
  auto* owner = o->addComponent<UILabel>();
  int first = 0, second = 0, third = 0;
  // Only the addresses of these variables serve as keys; their values are never set. They have to
  // outlive the subscriptions' use so that the addresses stay distinct.
  int k1, k2, k3;
  bar->addDragFinished(*owner, &k1, [&] {
    ++first;
    bar->removeDragFinished(&k2);  // a handler may unsubscribe another
  });
  bar->addDragFinished(*owner, &k2, [&] { ++second; });
  bar->addDragFinished(*owner, &k1, [&] { ++first; });  // the same key again: replaced, not doubled
  // Three calls were made with two different keys, so two subscriptions remain.
  EXPECT_EQ(bar->dragFinishedCount(), 2u);
  bar->notifyDragFinished();
  // Would be 2 if the second call with k1 had added a handler instead of replacing the first.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  bar->removeDragFinished(&k1);
  SceneObject* other = e.createObject("Other");
  auto* gone = other->addComponent<UILabel>();
  // At this point k2 and k3 are subscribed, and k3 belongs to a component on another object.
  bar->addDragFinished(*gone, &k3, [&] { ++third; });
  // Destroys the owner at once, so it is already gone when the next notification looks at the
  // subscription.
  e.destroyImmediate(other);
  bar->notifyDragFinished();  // the owner is gone: not called, and dropped
  EXPECT_EQ(third, 0);
  EXPECT_EQ(bar->dragFinishedCount(), 1u);  // k2's handler stays
}

// Mistakes in the form of an entry are found while the scene loads, before any frame runs. Names
// of objects that do not exist are left until the frame is played, as the next test shows.
TEST(UiTimeline, MalformedEntriesAreLoadErrors) {
  struct Case {
    const char* ui;
    const char* message;
  };
  // The keys allowed beside "to" and "notify" depend on the notification: OnPress requires a
  // boolean flag, whereas OnClick rejects one. The last case has a valid first entry, so each
  // element of an array must be checked.
  const Case cases[] = {
      {R"({ "notify": "OnClick" })", "missing \"to\""},
      {R"({ "to": "B" })", "missing \"notify\""},
      {R"({ "to": "B", "notify": "OnTap" })", "unknown notification \"OnTap\""},
      {R"({ "to": "B", "notify": "OnPress" })", "missing \"flag\" for OnPress"},
      {R"({ "to": "B", "notify": "OnPress", "flag": 1 })", "expected true or false"},
      {R"({ "to": "B", "notify": "OnClick", "flag": true })", "unknown key \"flag\" for OnClick"},
      {R"({ "to": "B", "notify": "OnKey", "key": "Enter" })", "unknown key \"Enter\""},
      {R"({ "to": "B", "notify": "OnDrag", "delta": 3 })", "expected an array of 2 numbers"},
      {R"({ "to": "B", "notify": "OnDrop" })", "missing \"object\" for OnDrop"},
      {R"([ { "to": "B", "notify": "OnClick" }, 5 ])", "expected { \"to\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ui);
    try {
      // The case text is spliced into an unfinished scene, and the closing brackets are added
      // after it, so every case differs only in the "ui" value of frame 1.
      UiScene s(std::string(R"({ "objects": [ { "name": "B" } ], "input": [ { "frame": 1, "ui": )") + c.ui +
                " } ] }");
      ADD_FAILURE() << "loaded";
    } catch (const LoadError& e) {
      EXPECT_NE(e.message.find(c.message), std::string::npos) << e.message;
      // Finding the text at position 0 means that the path starts with it. A deeper path, for
      // instance to one key of the entry, passes as well.
      EXPECT_EQ(e.jsonPath.rfind("/input/0/ui", 0), 0u) << e.jsonPath;
    }
  }
}

TEST(UiTimeline, MissingObjectsAreReportedWhenTheFrameComes) {
  UiScene s(R"({ "objects": [ { "name": "B", "components": [ { "type": "UISlider" } ] } ],
    "input": [ { "frame": 1, "ui": [ { "to": "Nowhere", "notify": "OnClick" },
                                     { "to": "B", "notify": "OnDrop", "object": "Ghost" },
                                     { "to": "B", "notify": "OnSliderChange", "value": 0.5 } ] } ] })");
  // Plays frame 1 with its three entries. The first names an unknown receiver and the second an
  // unknown dropped object; each is logged once and skipped.
  s.step(1);
  EXPECT_EQ(s.logCount("Input timeline: no object \"Nowhere\" for OnClick"), 1u);
  EXPECT_EQ(s.logCount("Input timeline: no object \"Ghost\" for OnDrop"), 1u);
  EXPECT_FLOAT_EQ(s.component<UISlider>("B").value(), 0.5f);  // the rest of the frame's entries still run
}

// References between widgets are written as object names: "Font" names the scene object, and the
// label ends up pointing at the UIFont component on it.
TEST(UiToolkit, WidgetsLoadAndDump) {
  UiScene s(R"({ "objects": [ { "name": "Font", "components": [ { "type": "UIFont", "fontName": "Mono" } ] },
    { "name": "L", "components": [ { "type": "UILabel", "text": "hi", "bitmapFont": "Font", "color": [1, 0, 0] },
                                   { "type": "UIRoot", "manualHeight": 900 } ] } ] })");
  auto& label = s.component<UILabel>("L");
  EXPECT_EQ(label.text, "hi");
  EXPECT_EQ(label.bitmapFont->fontName, "Mono");
  // The scene gives three numbers, and the missing alpha is filled in as 1.
  EXPECT_EQ(label.color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(s.component<UIRoot>("L").manualHeight, 900);
  const TypeInfo* t = builtinCatalog().find("UILabel");
  ASSERT_NE(t, nullptr);
  std::vector<std::string> names;
  // Collects the catalog's field names in order, so adding, renaming or reordering a label field
  // shows up here.
  for (const FieldDesc& f : t->fields) names.push_back(f.name);
  EXPECT_EQ(names, (std::vector<std::string>{"color", "text", "bitmapFont"}));
  // The dump gives back the object's name "Font", not the font's own name "Mono", so the text can
  // be loaded again as a reference.
  EXPECT_EQ(t->field("bitmapFont")->dump(&label), "Font");
}

}  // namespace
}  // namespace swkit
