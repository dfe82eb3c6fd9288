/*
 * Builds the readable text for an event's sender and finds where an action stands in its machine.
 * The text starts with the fixed words for kind and route, then gains an action's place and type
 * or a widget object's path.
 */
#include "platform/fsm/event_sender.hpp"

#include "platform/engine/scene_object.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

ActionPlace placeOf(const StateAction& a) {
  const auto& states = a.machine().states();
  // Where it was made, unless the machine's lists changed since.
  if (a.stateIndex_ < states.size()) {
    const auto& list = states[a.stateIndex_]->actions;
    // The remembered indices are only a hint: the slot must hold this very action, otherwise the
    // loops below search all lists by address.
    if (a.index_ < list.size() && list[a.index_] == &a) return {a.stateIndex_, a.index_};
  }
  for (size_t s = 0; s < states.size(); ++s) {
    const auto& list = states[s]->actions;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == &a) return {static_cast<int>(s), static_cast<int>(i)};
  }
  return {};
}

std::string_view EventSender::kindText(Kind kind, Route route) {
  switch (kind) {
    case Kind::Action:
      return "action ";
    case Kind::Input:
      return route == Route::Widget ? "input widget " : "input timeline";
    case Kind::Page:
      return "page";
    case Kind::Engine:
      break;
  }
  return route == Route::Finished ? "engine finished" : "engine";
}

std::string EventSender::text() const {
  std::string s(kindText(kind, route));
  if (const StateAction* a = sendingAction()) {
    const ActionPlace at = placeOf(*a);
    s.append(a->machine().sourceName()).push_back(':');
    // An action found in no list has state -1, so the state name is left out and the index prints
    // as [-1].
    if (at.state >= 0) s.append(a->machine().states()[static_cast<size_t>(at.state)]->name);
    s.push_back('[');
    s.append(std::to_string(at.index)).append("] ").append(a->typeName());
  } else if (const SceneObject* o = widgetObject()) {
    s.append(o->path());
  }
  return s;
}

}  // namespace swkit
