#include "platform/engine/object.hpp"

namespace swkit {

ObjectTable::~ObjectTable() {
  // Destroy in reverse creation order so children go before the objects that made them.
  // Each generation moves on first, as in release, so destructors see the dying object gone.
  for (size_t i = slots_.size(); i-- > 0;) {
    if (!slots_[i].object) continue;
    bump(static_cast<uint32_t>(i));
    slots_[i].object.reset();
  }
}

void ObjectTable::bump(uint32_t index) {
  uint32_t next = slots_[index].generation + 1;
  if (next == 0) next = 1;
  slots_[index].generation = next;
  generations_[index] = next;
}

Object* ObjectTable::adopt(std::unique_ptr<Object> obj, Engine* engine) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.emplace_back();
    generations_.push_back(0);
  }
  bump(index);
  Slot& slot = slots_[index];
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
  bump(index);
  std::unique_ptr<Object> dying = std::move(slots_[index].object);
  free_.push_back(index);
  dying.reset();
}

}  // namespace swkit
