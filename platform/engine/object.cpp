#include "platform/engine/object.hpp"

namespace swkit {

ObjectTable::~ObjectTable() {
  // Destroy in reverse creation order so children go before the objects that made them.
  // Each generation moves on first, as in release, so destructors see the dying object gone.
  for (size_t i = slots_.size(); i-- > 0;) {
    Slot& slot = slots_[i];
    if (!slot.object) continue;
    if (++slot.generation == 0) slot.generation = 1;
    slot.object.reset();
  }
}

Object* ObjectTable::adopt(std::unique_ptr<Object> obj, Engine* engine) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
  }
  Slot& slot = slots_[index];
  slot.generation += 1;
  if (slot.generation == 0) slot.generation = 1;  // 0 is reserved for "no object"
  obj->id_ = {index, slot.generation};
  obj->engine_ = engine;
  obj->table_ = this;
  slot.object = std::move(obj);
  return slot.object.get();
}

void ObjectTable::release(Object* obj) {
  if (!obj || get(obj->id()) != obj) return;
  uint32_t index = obj->id().index;
  // Bump the generation first: destructors that look at Refs to this object see it gone.
  Slot& slot = slots_[index];
  if (++slot.generation == 0) slot.generation = 1;
  std::unique_ptr<Object> dying = std::move(slot.object);
  free_.push_back(index);
  dying.reset();
}

}  // namespace swkit
