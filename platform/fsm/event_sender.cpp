#include "platform/fsm/event_sender.hpp"

#include "platform/engine/scene_object.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

ActionPlace placeOf(const StateAction& a) {
  const auto& states = a.machine().states();
  // Where it was made, unless the machine's lists changed since.
  if (a.stateIndex_ < states.size()) {
    const auto& list = states[a.stateIndex_]->actions;
    if (a.index_ < list.size() && list[a.index_] == &a) return {a.stateIndex_, a.index_};
  }
  for (size_t s = 0; s < states.size(); ++s) {
    const auto& list = states[s]->actions;
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i] == &a) return {static_cast<int>(s), static_cast<int>(i)};
  }
  return {};
}

std::string EventSender::text() const {
  switch (kind) {
    case Kind::Action: {
      const StateAction& a = *static_cast<const StateAction*>(who);
      const ActionPlace at = placeOf(a);
      std::string s = "action ";
      s.append(a.machine().sourceName()).push_back(':');
      if (at.state >= 0) s.append(a.machine().states()[static_cast<size_t>(at.state)]->name);
      s.push_back('[');
      s.append(std::to_string(at.index)).append("] ").append(a.typeName());
      return s;
    }
    case Kind::Input:
      if (route == Route::Widget)
        return std::string("input widget ").append(static_cast<const SceneObject*>(who)->path());
      return "input timeline";
    case Kind::Page:
      return "page";
    case Kind::Engine:
      break;
  }
  return route == Route::Finished ? "engine finished" : "engine";
}

}  // namespace swkit
