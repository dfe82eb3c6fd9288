/*
 * Parses the timeline's widget notifications into a function that replays them on the engine
 * later. Malformed entries, unknown names and payload keys that do not suit the notification fail
 * while parsing. Object paths are resolved only at replay, since the scene may have changed by
 * then, and a path that leads nowhere is logged and its entry skipped. Replay sets the widget's
 * value first, then informs scroll bar subscribers, then the handlers on the object.
 */
#include "platform/ui/ui_timeline.hpp"

#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/ui/notification.hpp"
#include "platform/ui/scroll_bar.hpp"
#include "platform/ui/slider.hpp"

namespace swkit {

namespace {

/// What a notification carries, beyond its kind.
enum class Payload : uint8_t { None, Flag, ScrollDelta, DragDelta, Key, Text, Object, WidgetValue };

// Decides which payload key parseOne accepts. A kind not listed here falls to None, and any
// payload key given for it is then refused.
Payload payloadOf(UINotificationKind k) {
  switch (k) {
    case UINotificationKind::Hover:
    case UINotificationKind::Press:
    case UINotificationKind::Select:
    case UINotificationKind::Tooltip:
      return Payload::Flag;
    case UINotificationKind::Scroll:
      return Payload::ScrollDelta;
    case UINotificationKind::Drag:
      return Payload::DragDelta;
    case UINotificationKind::Key:
      return Payload::Key;
    case UINotificationKind::Input:
      return Payload::Text;
    case UINotificationKind::Drop:
    case UINotificationKind::DragOut:
    case UINotificationKind::DragOver:
      return Payload::Object;
    case UINotificationKind::SliderChange:
    case UINotificationKind::ScrollBarChange:
      return Payload::WidgetValue;
    default:
      return Payload::None;
  }
}

// Null means that the notification takes no payload. Scrolling and dragging share "delta", but
// parseOne reads a number for the one and a vector for the other, going by the Payload value.
const char* payloadKey(Payload p) {
  switch (p) {
    case Payload::Flag:
      return "flag";
    case Payload::ScrollDelta:
    case Payload::DragDelta:
      return "delta";
    case Payload::Key:
      return "key";
    case Payload::Text:
      return "text";
    case Payload::Object:
      return "object";
    case Payload::WidgetValue:
      return "value";
    case Payload::None:
      return nullptr;
  }
  return nullptr;
}

/// One parsed entry: the notification with its payload, and the paths resolved when it runs.
struct Entry {
  std::string to;
  UINotification n;
  std::string text;        // storage of n.text
  std::string objectPath;  // dragged object; empty for none
  // Tells a given 0 from no value at all; without a value the widget stays where it is.
  bool hasValue = false;
  float value = 0;
};

// Built from the name table, so the error messages list a new kind without a change here.
std::string allNames() {
  std::string s;
  for (size_t i = 0; i < static_cast<size_t>(UINotificationKind::Count); ++i) {
    if (i) s += ", ";
    s += notificationName(static_cast<UINotificationKind>(i));
  }
  return s;
}

Entry parseOne(const Json& j, LoadContext& c) {
  if (!j.is_object())
    c.fail("expected { \"to\": object path, \"notify\": name, payload... }, got " +
           std::string(jsonTypeName(j)));
  Entry e;
  if (!j.contains("to")) c.fail("missing \"to\" (the path of the object that gets the notification)");
  if (!j.contains("notify")) c.fail("missing \"notify\" (one of: " + allNames() + ")");
  {
    LoadContext::Scope s(c, "to");
    e.to = detail::readString(j["to"], c);
  }
  {
    LoadContext::Scope s(c, "notify");
    std::string name = detail::readString(j["notify"], c);
    auto k = notificationFromName(name);
    if (!k) c.fail("unknown notification \"" + name + "\" (expected one of: " + allNames() + ")");
    e.n.kind = *k;
  }
  // The kind decides which payload key is valid, so "notify" is read before the loop, wherever it
  // stands in the object.
  Payload p = payloadOf(e.n.kind);
  const char* pk = payloadKey(p);
  for (auto& [key, v] : j.items()) {
    // A "comment" key is accepted with any notification and ignored.
    if (key == "to" || key == "notify" || key == "comment") continue;
    LoadContext::Scope s(c, key);
    // For OnPress the key is "flag", so "delta" is refused; for OnClick there is no payload key,
    // so anything else is refused.
    if (!pk || key != pk)
      c.fail("unknown key \"" + key + "\" for " + std::string(notificationName(e.n.kind)) +
             " (expected to, notify" + (pk ? std::string(", ") + pk : std::string()) + ")");
    switch (p) {
      case Payload::Flag:
        e.n.flag = detail::readBool(v, c);
        break;
      case Payload::ScrollDelta:
        e.n.scroll = detail::readFloat(v, c);
        break;
      case Payload::DragDelta:
        FieldTraits<Vector2>::load(e.n.delta, v, c);
        break;
      case Payload::Key: {
        std::string name = detail::readString(v, c);
        auto code = keyFromName(name);
        if (!code) c.fail("unknown key \"" + name + "\" (key names such as Return, Space, A)");
        e.n.key = *code;
        break;
      }
      case Payload::Text:
        e.text = detail::readString(v, c);
        break;
      case Payload::Object:
        // Null leaves the path empty, and run then sends the notification with a null object.
        if (!v.is_null()) e.objectPath = detail::readString(v, c);
        break;
      case Payload::WidgetValue:
        e.value = detail::readFloat(v, c);
        e.hasValue = true;
        break;
      case Payload::None:
        break;
    }
  }
  // The payload the notification cannot do without.
  if (p == Payload::Flag || p == Payload::ScrollDelta || p == Payload::DragDelta || p == Payload::Key ||
      p == Payload::Object)
    if (!j.contains(pk))
      c.fail("missing \"" + std::string(pk) + "\" for " + std::string(notificationName(e.n.kind)));
  // Text and widget value may be left out: OnInput then carries an empty text, and OnSliderChange
  // is sent without moving the slider.
  return e;
}

void run(Engine& engine, const Entry& e) {
  SceneObject* target = engine.findPath(e.to);
  if (!target) {
    engine.logError("Input timeline: no object \"" + e.to + "\" for " +
                    std::string(notificationName(e.n.kind)));
    return;
  }
  UINotification n = e.n;
  // The view is set only now, on a local copy. Entries are moved into the vector and the closure
  // after parsing, and a view taken earlier could still point at the old string's buffer.
  n.text = e.text;
  if (!e.objectPath.empty()) {
    n.object = engine.findPath(e.objectPath);
    if (!n.object) {
      engine.logError("Input timeline: no object \"" + e.objectPath + "\" for " +
                      std::string(notificationName(e.n.kind)));
      return;
    }
  }
  // The gesture moves the widget first, as a user's drag would, then the object hears of it.
  if (e.hasValue) {
    // Only the slider and scroll bar kinds ever set hasValue, so the else branch needs no test of
    // its own. A target without the matching widget still gets the notification.
    if (e.n.kind == UINotificationKind::SliderChange) {
      if (auto* s = target->component<UISlider>()) s->setValue(e.value);
    } else if (auto* b = target->component<UIScrollBar>()) {
      b->setValue(e.value);
    }
  }
  // A drag-finished subscriber may destroy the target, so it is watched from here on and tested
  // before notify uses it.
  Ref<SceneObject> alive(target);
  if (e.n.kind == UINotificationKind::DragFinished)
    if (auto* b = target->component<UIScrollBar>()) b->notifyDragFinished();
  if (alive) notify(*target, n);
}

}  // namespace

std::function<void(Engine&)> parseUiTimelineEntry(const Json& v, LoadContext& c) {
  std::vector<Entry> entries;
  // A single object is treated as a list of one. In an array, one malformed entry fails the whole
  // value.
  if (v.is_array()) {
    for (size_t i = 0; i < v.size(); ++i) {
      LoadContext::Scope s(c, i);
      entries.push_back(parseOne(v[i], c));
    }
  } else {
    entries.push_back(parseOne(v, c));
  }
  // The closure owns the parsed entries, so it does not depend on the JSON or the load context
  // when it runs.
  return [entries = std::move(entries)](Engine& engine) {
    // Entries run in the order written, and one whose object is not found does not stop those
    // after it.
    for (const Entry& e : entries) run(engine, e);
  };
}

}  // namespace swkit
