#include "platform/engine/object.hpp"

namespace swkit {

ObjectTable::~ObjectTable() {
  // Destroy in reverse creation order so children go before the objects that made them.
  for (auto it = slots_.rbegin(); it != slots_.rend(); ++it) it->object.reset();
}

Object* ObjectTable::adopt(std::unique_ptr<Object> obj, Engine* engine) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(slots_.size());
    slots_.push_back({});
  }
  Slot& s = slots_[index];
  s.generation += 1;
  if (s.generation == 0) s.generation = 1;  // 0 is reserved for "no object"
  obj->id_ = {index, s.generation};
  obj->engine_ = engine;
  obj->table_ = this;
  s.object = std::move(obj);
  return s.object.get();
}

void ObjectTable::release(Object* obj) {
  if (!obj || get(obj->id()) != obj) return;
  uint32_t index = obj->id().index;
  Slot& s = slots_[index];
  // Bump the generation first: destructors that look at Refs to this object see it gone.
  s.generation += 1;
  if (s.generation == 0) s.generation = 1;
  std::unique_ptr<Object> dying = std::move(s.object);
  free_.push_back(index);
  dying.reset();
}

}  // namespace swkit
