#pragma once
// The input timeline's "ui" key: widget notifications at a frame, as the user would cause them.
//
//   { "frame": 10, "ui": { "to": "Canvas/Button", "notify": "OnClick" } }
//   { "frame": 11, "ui": [ { "to": "Canvas/Button", "notify": "OnPress", "flag": true },
//                          { "to": "Canvas/Slider", "notify": "OnSliderChange", "value": 0.4 } ] }
//
// Payload keys by notification: "flag" (OnHover, OnPress, OnSelect, OnTooltip), "delta" (OnDrag:
// [x, y]; OnScroll: a number), "key" (OnKey: a key name), "text" (OnInput), "object" (OnDrop,
// OnDragOut, OnDragOver: an object path or null), "value" (OnSliderChange, OnScrollBarChange:
// optional, the widget's new value, set before the notification).

#include <functional>

#include "platform/engine/reflect.hpp"

namespace swkit {

/// The key's name and its one-line help.
inline constexpr const char* kUiTimelineKey = "ui";
inline constexpr const char* kUiTimelineHelp =
    "widget notifications: { \"to\": object path, \"notify\": \"OnClick\", payload... } or an array of them";

/// Reads the key's value at one frame; throws LoadError for a malformed entry.
std::function<void(Engine&)> parseUiTimelineEntry(const Json& v, LoadContext& c);

}  // namespace swkit
