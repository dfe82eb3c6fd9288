#pragma once
// Who sent an event: an action, an input route, the engine or the live page. A sender is two
// words, made on every send without allocating or looking anything up: a kind, a route and a
// pointer to what already exists (the sending action, the widget's object). Its text, the
// "sender" of a trace record, is made only when a trace or the live page writes it:
//
//   action Pipe/Bender:Bending[2] SendEvent   the action: its machine, its state, its index in
//                                             the state's list (from 0) and its type
//   input timeline                            the scene's input timeline ("event" key)
//   input widget Canvas/Button                a widget notification forwarded from that object
//   engine finished                           FINISHED: every action of the state finished
//   engine                                    code that names no sender (a component, a routine)
//   page                                      the live page's Send event

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/fwd.hpp"
#include "platform/fsm/fwd.hpp"

namespace swkit {

struct EventSender {
  enum class Kind : uint8_t { Engine, Action, Input, Page };
  enum class Route : uint8_t { None, Finished, Timeline, Widget };

  /// The sending action (Action) or the widget's object (Input, Widget); else nullptr.
  const void* who = nullptr;
  Kind kind = Kind::Engine;
  Route route = Route::None;

  static EventSender action(const StateAction& a) { return {&a, Kind::Action, Route::None}; }
  static EventSender finished() { return {nullptr, Kind::Engine, Route::Finished}; }
  static EventSender timeline() { return {nullptr, Kind::Input, Route::Timeline}; }
  static EventSender widget(const SceneObject& o) { return {&o, Kind::Input, Route::Widget}; }
  static EventSender page() { return {nullptr, Kind::Page, Route::None}; }

  const StateAction* sendingAction() const {
    return kind == Kind::Action ? static_cast<const StateAction*>(who) : nullptr;
  }
  const SceneObject* widgetObject() const {
    return kind == Kind::Input && route == Route::Widget ? static_cast<const SceneObject*>(who) : nullptr;
  }

  /// Packed into one word and back (the queued effects of a parallel run carry it so).
  uint32_t code() const { return static_cast<uint32_t>(kind) | static_cast<uint32_t>(route) << 8; }
  static EventSender fromCode(const void* who, uint32_t code) {
    return {who, static_cast<Kind>(code & 0xff), static_cast<Route>((code >> 8) & 0xff)};
  }

  /// The text a trace record's "sender" carries (above). The sending action or object must be
  /// alive.
  std::string text() const;
  /// The part of that text its kind and route give alone: all of it but an action's place and
  /// a widget's path, which follow it ("action ", "input widget ").
  static std::string_view kindText(Kind kind, Route route);
};

/// Where action `a` stands: the index of its state among its machine's states and its own index
/// in that state's list, each -1 when it is not found.
struct ActionPlace {
  int state = -1, index = -1;
};
ActionPlace placeOf(const StateAction& a);

}  // namespace swkit
