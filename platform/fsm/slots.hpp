#pragma once
// Variable slots: designer parameters that hold a constant of their kind or a binding to a named
// variable. Bindings are resolved when the machine is prepared, so a read is one load through a
// pointer that targets either the bound variable's storage or the slot's own constant.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/fsm/variable.hpp"

namespace swkit {

/// Cleared: no slot at all. None: marked use-variable, bound to nothing. Constant: holds a value.
/// Bound: marked use-variable with a variable name.
enum class SlotState : uint8_t { Cleared, None, Constant, Bound };

template <class T>
T slotDefault() {
  return T{};
}
template <>
inline Quaternion slotDefault<Quaternion>() {
  return identityQuaternion();
}

template <class T>
class Slot {
public:
  using ValueType = T;
  Slot() = default;
  Slot(const Slot& o) { copyFrom(o); }
  Slot& operator=(const Slot& o) {
    if (this != &o) copyFrom(o);
    return *this;
  }
  Slot(Slot&& o) noexcept { copyFrom(o); }
  Slot& operator=(Slot&& o) noexcept {
    if (this != &o) copyFrom(o);
    return *this;
  }

  static Slot constant(T v) {
    Slot s;
    s.makeConstant(std::move(v));
    return s;
  }
  static Slot none() {
    Slot s;
    s.makeNone();
    return s;
  }
  static Slot variable(std::string name) {
    Slot s;
    s.bindName(std::move(name));
    return s;
  }

  /// The current value: the bound variable's (converted if needed) or the stored constant.
  const T& value() const { return *ptr_; }
  /// Writes the bound variable, or the stored constant when nothing is bound.
  void setValue(const T& v) {
    if (!bound()) {
      stored_ = v;
    } else if (!converted_) {
      *ptr_ = v;
      variable().changed();
    } else {
      variable().template set<T>(v);
    }
  }

  SlotState state() const { return state_; }
  bool isCleared() const { return state_ == SlotState::Cleared; }
  /// Marked use-variable without a variable.
  bool isNone() const { return state_ == SlotState::None; }
  bool useVariable() const { return state_ == SlotState::None || state_ == SlotState::Bound; }
  const std::string& variableName() const {
    static const std::string empty;
    return name_ ? *name_ : empty;
  }
  /// The stored constant (what a read gives when nothing is bound).
  const T& stored() const { return stored_; }
  /// The variable the slot is bound to after preparation, if any.
  Variable* boundVariable() const { return bound() ? &variable() : nullptr; }

  void makeCleared() { reset(SlotState::Cleared, slotDefault<T>()); }
  void makeNone() { reset(SlotState::None, slotDefault<T>()); }
  void makeConstant(T v) { reset(SlotState::Constant, std::move(v)); }
  void bindName(std::string name) {
    reset(SlotState::Bound, slotDefault<T>());
    name_ = std::make_unique<std::string>(std::move(name));
  }
  /// A cleared slot becomes an empty constant slot (what the runtime does for missing data).
  void fillIfCleared() {
    if (state_ == SlotState::Cleared) makeConstant(slotDefault<T>());
  }
  /// Points the slot at a variable's storage (converted mirror when the kinds differ).
  /// Returns false when the variable cannot supply this kind.
  bool bindTo(Variable* v) {
    if (!v) {
      unbind();
      return true;
    }
    auto storage = v->template storageFor<T>();
    if (!storage.at) return false;
    ptr_ = storage.at;
    offset_ = storage.offset;
    converted_ = v->kind() != KindOf<T>::value;
    return true;
  }
  void unbind() {
    ptr_ = &stored_;
    offset_ = 0;
    converted_ = false;
  }

private:
  bool bound() const { return ptr_ != &stored_; }
  Variable& variable() const { return *Variable::holding(ptr_, offset_, converted_); }
  void reset(SlotState s, T v) {
    state_ = s;
    stored_ = std::move(v);
    name_.reset();
    unbind();
  }
  void copyFrom(const Slot& o) {
    stored_ = o.stored_;
    state_ = o.state_;
    name_ = o.name_ ? std::make_unique<std::string>(*o.name_) : nullptr;
    offset_ = o.offset_;
    converted_ = o.converted_;
    // A copy reads its own constant unless it shares the original's binding.
    ptr_ = o.bound() ? o.ptr_ : &stored_;
  }

  // The pointers first and the constant after them, so that the state, the conversion flag and
  // the storage offset fill the constant's padding. The bound variable is not kept: it is found
  // from the read pointer and the offset (see Variable::holding), which makes a float slot 24
  // bytes and a vector3 slot 32, and an action's parameters a line or two shorter.
  T* ptr_ = &stored_;
  std::unique_ptr<std::string> name_;
  T stored_ = slotDefault<T>();
  SlotState state_ = SlotState::Cleared;
  bool converted_ = false;
  uint16_t offset_ = 0;  // of the storage in the variable (or its mirror) that ptr_ reads
};

using FloatVar = Slot<float>;
using IntVar = Slot<int>;
using BoolVar = Slot<bool>;
using StringVar = Slot<std::string>;
using Vector2Var = Slot<Vector2>;
using Vector3Var = Slot<Vector3>;
using Vector4Var = Slot<Vector4>;
using ColorVar = Slot<Color>;
using RectVar = Slot<Rect>;
using QuaternionVar = Slot<Quaternion>;
using ObjectVar = Slot<Ref<Object>>;
using SceneObjectVar = Slot<Ref<SceneObject>>;
using MaterialVar = Slot<Ref<Material>>;
using TextureVar = Slot<Ref<Texture2D>>;

/// The slot's kind name in listings ("FloatVar").
template <class T>
constexpr const char* slotKindName();
template <>
constexpr const char* slotKindName<float>() {
  return "FloatVar";
}
template <>
constexpr const char* slotKindName<int>() {
  return "IntVar";
}
template <>
constexpr const char* slotKindName<bool>() {
  return "BoolVar";
}
template <>
constexpr const char* slotKindName<std::string>() {
  return "StringVar";
}
template <>
constexpr const char* slotKindName<Vector2>() {
  return "Vector2Var";
}
template <>
constexpr const char* slotKindName<Vector3>() {
  return "Vector3Var";
}
template <>
constexpr const char* slotKindName<Vector4>() {
  return "Vector4Var";
}
template <>
constexpr const char* slotKindName<Color>() {
  return "ColorVar";
}
template <>
constexpr const char* slotKindName<Rect>() {
  return "RectVar";
}
template <>
constexpr const char* slotKindName<Quaternion>() {
  return "QuaternionVar";
}
template <>
constexpr const char* slotKindName<Ref<Object>>() {
  return "ObjectVar";
}
template <>
constexpr const char* slotKindName<Ref<SceneObject>>() {
  return "SceneObjectVar";
}
template <>
constexpr const char* slotKindName<Ref<Material>>() {
  return "MaterialVar";
}
template <>
constexpr const char* slotKindName<Ref<Texture2D>>() {
  return "TextureVar";
}

/// A target parameter: the machine's owner, or the object of a SceneObjectVar.
struct OwnerDefault {
  enum class Mode : uint8_t { Cleared, UseOwner, SpecifyObject };
  Mode mode = Mode::Cleared;
  SceneObjectVar slot;  ///< the object when the mode is SpecifyObject

  static OwnerDefault owner() { return OwnerDefault{Mode::UseOwner, {}}; }
  static OwnerDefault object(SceneObjectVar v) { return OwnerDefault{Mode::SpecifyObject, std::move(v)}; }
  void clear() {
    mode = Mode::Cleared;
    slot.makeCleared();
  }
};

/// A named event an action sends; its id in the machine's event table is set at preparation.
struct StateEvent {
  std::string name;
  int id = -1;
  bool empty() const { return name.empty(); }
};

/// A parameter of any variable kind: the kind, the use-variable flag, a variable name and an
/// inline value of the kind.
struct AnyVar {
  VarKind type = VarKind::Float;
  bool useVariable = false;
  std::string variableName;
  VarValue value;
};

}  // namespace swkit
