/*
 * Builds one throwaway instance per type on the first question about it, dumps its fields and
 * keeps the result in a cache keyed by the type's address, so later questions cost one lookup.
 */
#include "player/core/type_defaults.hpp"

#include "platform/engine/engine.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/state_machine.hpp"

namespace swkit {

TypeDefaults::TypeDefaults(const Catalog& catalog) : engine_(std::make_unique<Engine>(&catalog)) {
  // Hooks that reach for their machine or owner find one.
  machine_ = engine_->createObject("Defaults")->addComponent<StateMachine>();
  state_ = &machine_->addState("Defaults");
}

TypeDefaults::~TypeDefaults() = default;

const std::vector<Json>& TypeDefaults::of(const TypeInfo& t) { return entry(t).values; }

bool TypeDefaults::cleared(const TypeInfo& t, size_t i) { return entry(t).cleared.at(i); }

const TypeDefaults::Entry& TypeDefaults::entry(const TypeInfo& t) {
  auto it = cache_.find(&t);
  if (it != cache_.end()) return it->second;
  Entry e;
  auto read = [&e, &t](const void* o) {
    for (const FieldDesc& f : t.fields) {
      e.values.push_back(f.dump ? f.dump(o) : Json());
      e.cleared.push_back(f.cleared && f.cleared(o));
    }
  };
  if (t.role == TypeRole::Action && t.construct) {
    StateAction* a = machine_->createAction(*state_, t);
    a->reset();
    read(a);
  } else if (t.createComponent) {
    std::unique_ptr<Component> c = t.createComponent();
    read(c.get());
  } else {
    // A type that cannot be built still gets one null and one false per field, so indexing by
    // field position stays valid.
    e.values.resize(t.fields.size());
    e.cleared.resize(t.fields.size());
  }
  // Map nodes do not move, so references handed out by of() survive later insertions.
  return cache_.emplace(&t, std::move(e)).first->second;
}

}  // namespace swkit
