#pragma once
// Engine objects and weak references to them.
//
// The engine owns every object (scene objects, components, textures, packs...) in an
// ObjectTable. Code holds Ref<T>: an index and a generation into that table. A Ref to a
// destroyed object tests false and compares equal to no object, so code never reaches
// freed memory through a Ref.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/fwd.hpp"

namespace swkit {

/// Identity of an engine object: slot index and the slot's generation when it was made.
struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0 never names a live object
  bool operator==(const ObjectId&) const = default;
};

/// Base of everything the engine owns and Refs point to.
class Object {
public:
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  /// The object's name (scene objects show it; other objects may leave it empty).
  const std::string& name() const { return name_; }
  void setName(std::string n) { name_ = std::move(n); }
  /// The class name used in scene files, dumps and messages.
  virtual std::string_view typeName() const = 0;
  /// The engine that owns this object.
  Engine& engine() const { return *engine_; }
  ObjectId id() const { return id_; }
  /// True once destruction was requested (the object stays usable until the frame ends).
  bool destroying() const { return destroying_; }

protected:
  Object() = default;

private:
  friend class ObjectTable;
  friend class Engine;
  std::string name_;
  template <class T>
  friend class Ref;
  Engine* engine_ = nullptr;
  const ObjectTable* table_ = nullptr;
  ObjectId id_{};
  bool destroying_ = false;
};

/// Owns engine objects and answers liveness questions for Refs.
class ObjectTable {
public:
  ObjectTable() = default;
  ObjectTable(const ObjectTable&) = delete;
  ObjectTable& operator=(const ObjectTable&) = delete;
  ~ObjectTable();

  /// Takes ownership and gives the object its id.
  Object* adopt(std::unique_ptr<Object> obj, Engine* engine);
  /// Frees the object now; every Ref to it turns false.
  void release(Object* obj);
  /// The live object of an id, or nullptr.
  [[gnu::always_inline]] Object* get(ObjectId id) const {
    return holds(id) ? objects_[id.index].get() : nullptr;
  }
  /// Whether the object of an id is live, reading only the generations.
  [[gnu::always_inline]] bool holds(ObjectId id) const {
    if (id.index >= generations_.size()) return false;  // foreign id
    // Freed or reused slot: the generation moved on when it was freed. A null id (generation 0)
    // never matches, generations count from 1.
    return generations_[id.index] == id.generation;
  }
  /// The same for an id this table gave out (a Ref's): the slot exists, slots are never removed.
  [[gnu::always_inline]] bool holdsOwn(ObjectId id) const { return generations_[id.index] == id.generation; }
  size_t liveCount() const { return objects_.size() - free_.size(); }
  /// Visits every live object (in slot order).
  template <class F>
  void forEach(F&& f) const {
    for (const auto& o : objects_)
      if (o) f(*o);
  }

private:
  /// Slot i: its object and its generation, apart, so that liveness checks read a dense array.
  std::vector<std::unique_ptr<Object>> objects_;
  std::vector<uint32_t> generations_;
  std::vector<uint32_t> free_;
};

/// Weak reference to an engine object of type T (or a base of it).
template <class T>
class Ref {
public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* obj) { reset(obj); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : table_(other.table_), id_(other.id_) {}

  void reset(T* obj = nullptr);
  /// The object when it is live, else nullptr.
  [[gnu::always_inline]] T* get() const { return table_ ? static_cast<T*>(table_->get(id_)) : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  /// Whether the object is live, from its generation alone (cheaper than get()).
  [[gnu::always_inline]] bool alive() const { return table_ && table_->holdsOwn(id_); }
  ObjectId id() const { return id_; }

  /// Engine equality: two refs are equal when both name the same live object or neither
  /// names a live object (a destroyed object equals no object).
  template <class U>
  bool operator==(const Ref<U>& o) const {
    Object* a = rawGet();
    Object* b = o.rawGet();
    return a == b;
  }
  /// Equality with a raw pointer (nullptr for no object).
  bool operator==(const T* p) const { return rawGet() == static_cast<const Object*>(p); }
  bool operator==(std::nullptr_t) const { return rawGet() == nullptr; }
  /// Whether both refs name the same object, live or not, without a table look-up.
  template <class U>
  [[gnu::always_inline]] bool sameTarget(const Ref<U>& o) const {
    return table_ == o.table_ && id_ == o.id_;
  }
  /// Same as == with a live pointer, without a table look-up.
  [[gnu::always_inline]] bool is(const T* p) const {
    const Object* o = p;
    return o ? (id_ == o->id_ && table_ == o->table_) : rawGet() == nullptr;
  }

private:
  template <class U>
  friend class Ref;
  Object* rawGet() const { return table_ ? table_->get(id_) : nullptr; }
  const ObjectTable* table_ = nullptr;
  ObjectId id_{};
};

template <class T>
void Ref<T>::reset(T* obj) {
  if (!obj) {
    table_ = nullptr;
    id_ = {};
    return;
  }
  const Object* o = obj;
  table_ = o->table_;
  id_ = o->id_;
}

}  // namespace swkit
