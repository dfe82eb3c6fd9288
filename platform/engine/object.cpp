#include "platform/engine/object.hpp"

namespace swkit {

ObjectTable::~ObjectTable() {
  // Destroy in reverse creation order so children go before the objects that made them.
  // Each generation moves on first, as in release, so destructors see the dying object gone.
  for (size_t i = objects_.size(); i-- > 0;) {
    if (!objects_[i]) continue;
    if (++generations_[i] == 0) generations_[i] = 1;
    objects_[i].reset();
  }
}

Object* ObjectTable::adopt(std::unique_ptr<Object> obj, Engine* engine) {
  uint32_t index;
  if (!free_.empty()) {
    index = free_.back();
    free_.pop_back();
  } else {
    index = static_cast<uint32_t>(objects_.size());
    objects_.emplace_back();
    generations_.push_back(0);
  }
  uint32_t& generation = generations_[index];
  generation += 1;
  if (generation == 0) generation = 1;  // 0 is reserved for "no object"
  obj->id_ = {index, generation};
  obj->engine_ = engine;
  obj->table_ = this;
  objects_[index] = std::move(obj);
  return objects_[index].get();
}

void ObjectTable::release(Object* obj) {
  if (!obj || get(obj->id()) != obj) return;
  uint32_t index = obj->id().index;
  // Bump the generation first: destructors that look at Refs to this object see it gone.
  if (++generations_[index] == 0) generations_[index] = 1;
  std::unique_ptr<Object> dying = std::move(objects_[index]);
  free_.push_back(index);
  dying.reset();
}

}  // namespace swkit
