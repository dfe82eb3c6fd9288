/*
 * Fills a new catalog with the state machine component and the basic actions, and finds timeline
 * keys by name.
 */
#include "platform/fsm/catalog.hpp"

#include "platform/fsm/basic_actions.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

Catalog::Catalog() {
  TypeInfo& m = addComponent<StateMachine>();
  // Cloning a machine component needs this hook to run copyMachine() on the pair.
  m.cloneExtra = [](const Component& src, Component& dst) {
    copyMachine(static_cast<const StateMachine&>(src), static_cast<StateMachine&>(dst));
  };
  registerBasicActions(*this);
}

const TimelineKey* Catalog::findTimelineKey(std::string_view name) const {
  // The first match wins if two keys share a name. The returned pointer is into the vector, so
  // adding keys later can invalidate it.
  for (const TimelineKey& k : timelineKeys)
    if (k.name == name) return &k;
  return nullptr;
}

}  // namespace swkit
