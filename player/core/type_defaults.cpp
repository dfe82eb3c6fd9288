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

const std::vector<Json>& TypeDefaults::of(const TypeInfo& t) {
  auto it = cache_.find(&t);
  if (it != cache_.end()) return it->second;
  std::vector<Json> values;
  if (t.role == TypeRole::Action && t.construct) {
    StateAction* a = machine_->createAction(*state_, t);
    a->reset();
    for (const FieldDesc& f : t.fields) values.push_back(f.dump ? f.dump(a) : Json());
  } else if (t.createComponent) {
    std::unique_ptr<Component> c = t.createComponent();
    for (const FieldDesc& f : t.fields) values.push_back(f.dump ? f.dump(c.get()) : Json());
  } else {
    values.resize(t.fields.size());
  }
  return cache_.emplace(&t, std::move(values)).first->second;
}

}  // namespace swkit
