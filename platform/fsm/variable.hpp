#pragma once
// State-machine variables: a name, a kind and a value. Slots bound to a variable read its storage
// directly; a slot of another kind reads a converted mirror that the variable keeps current.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/scene_object.hpp"
#include "platform/engine/texture.hpp"
#include "platform/fsm/fwd.hpp"

namespace swkit {

/// Variable kinds, with the numeric values stored data uses.
enum class VarKind : int {
  Unknown = -1,
  Float = 0,
  Int = 1,
  Bool = 2,
  SceneObject = 3,
  String = 4,
  Vector2 = 5,
  Vector3 = 6,
  Color = 7,
  Rect = 8,
  Material = 9,
  Texture = 10,
  Quaternion = 11,
  Object = 12,
  Array = 13,
  Enum = 14,
  Vector4 = 15,
};

/// The kind's name in scene files ("float", "vector3", "sceneObject").
std::string_view varKindName(VarKind k);
std::optional<VarKind> varKindFromName(std::string_view name);

/// Storage for a value of any kind (only the member of the variable's kind is used). The kinds
/// that actions read and write on every frame come first, so that in a Variable they share its
/// first cache line with the kind and the mirror list.
struct VarValue {
  float f = 0;
  int i = 0;
  bool b = false;
  Vector2 v2{0};
  Vector3 v3{0};
  Vector4 v4{0};
  Color color{};
  Quaternion q = identityQuaternion();
  Rect rect{};
  std::string s;
  Ref<SceneObject> sceneObject;
  Ref<Object> object;
  Ref<Material> material;
  Ref<Texture2D> texture;
  VarKind elementKind = VarKind::Unknown;  ///< arrays: kind of the elements
  std::vector<VarValue> items;             ///< arrays: the elements
  std::string enumType;                    ///< enums: the enumeration's name (value in `i`)
};

/// The kind a C++ value type maps to.
template <class T>
struct KindOf;
template <>
struct KindOf<float> {
  static constexpr VarKind value = VarKind::Float;
};
template <>
struct KindOf<int> {
  static constexpr VarKind value = VarKind::Int;
};
template <>
struct KindOf<bool> {
  static constexpr VarKind value = VarKind::Bool;
};
template <>
struct KindOf<std::string> {
  static constexpr VarKind value = VarKind::String;
};
template <>
struct KindOf<Vector2> {
  static constexpr VarKind value = VarKind::Vector2;
};
template <>
struct KindOf<Vector3> {
  static constexpr VarKind value = VarKind::Vector3;
};
template <>
struct KindOf<Vector4> {
  static constexpr VarKind value = VarKind::Vector4;
};
template <>
struct KindOf<Color> {
  static constexpr VarKind value = VarKind::Color;
};
template <>
struct KindOf<Rect> {
  static constexpr VarKind value = VarKind::Rect;
};
template <>
struct KindOf<Quaternion> {
  static constexpr VarKind value = VarKind::Quaternion;
};
template <>
struct KindOf<Ref<SceneObject>> {
  static constexpr VarKind value = VarKind::SceneObject;
};
template <>
struct KindOf<Ref<Object>> {
  static constexpr VarKind value = VarKind::Object;
};
template <>
struct KindOf<Ref<Material>> {
  static constexpr VarKind value = VarKind::Material;
};
template <>
struct KindOf<Ref<Texture2D>> {
  static constexpr VarKind value = VarKind::Texture;
};

/// The member of VarValue that holds kind T.
template <class T>
T& member(VarValue& v);
template <class T>
const T& member(const VarValue& v) {
  return member<T>(const_cast<VarValue&>(v));
}

/// Whether a value of kind `from` converts to kind `to` (same kind always does).
bool convertible(VarKind from, VarKind to);
/// Converts `src` (of kind `from`) to T; requires convertible(from, KindOf<T>).
template <class T>
T convertTo(const VarValue& src, VarKind from);
/// Stores `v` into `dst` of kind `to`, converted.
template <class T>
void convertFrom(const T& v, VarValue& dst, VarKind to);

/// A named variable of one kind. On a cache line of its own: writing a float, int, bool, vector2
/// or vector3 through a slot, and the check for mirrors after it, touch that one line.
class alignas(64) Variable {
public:
  Variable(std::string name, VarKind kind) : kind_(kind), name_(std::move(name)) {}
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

  const std::string& name() const { return name_; }
  VarKind kind() const { return kind_; }
  VarValue& raw() { return value_; }
  const VarValue& raw() const { return value_; }

  /// Reads the value as T (converted when the kinds differ).
  template <class T>
  T get() const {
    if (KindOf<T>::value == kind_) return member<T>(value_);
    return convertTo<T>(value_, kind_);
  }
  /// Writes the value from T (converted when the kinds differ) and refreshes the mirrors.
  template <class T>
  void set(const T& v) {
    if (KindOf<T>::value == kind_)
      member<T>(value_) = v;
    else
      convertFrom<T>(v, value_, kind_);
    changed();
  }
  /// Storage a slot of kind T reads (the value itself, or a mirror converted to T) and its
  /// distance from the start of the object holding it (the variable, or the mirror). A slot keeps
  /// the two instead of a pointer to the variable; `holding` turns them back into the variable
  /// when a write has mirrors to refresh.
  template <class T>
  struct Storage {
    T* at = nullptr;  ///< null when the variable's kind does not convert to T
    uint16_t offset = 0;
  };
  template <class T>
  Storage<T> storageFor();
  static Variable* holding(void* storage, uint16_t offset, bool mirror) {
    char* holder = static_cast<char*>(storage) - offset;
    return mirror ? reinterpret_cast<MirrorBase*>(holder)->owner : reinterpret_cast<Variable*>(holder);
  }
  /// Call after writing raw() or the storage directly: brings converted mirrors up to date.
  void changed() {
    if (!mirrors_.empty()) refreshMirrors();
  }

private:
  struct MirrorBase {
    virtual ~MirrorBase() = default;
    virtual void refresh(const Variable& v) = 0;
    VarKind kind = VarKind::Unknown;
    Variable* owner = nullptr;
  };
  template <class T>
  struct Mirror : MirrorBase {
    T value{};
    void refresh(const Variable& v) override { value = v.get<T>(); }
  };
  void refreshMirrors() {
    for (auto& m : mirrors_) m->refresh(*this);
  }

  VarKind kind_;
  std::vector<std::unique_ptr<MirrorBase>> mirrors_;
  VarValue value_;
  std::string name_;
};

template <class T>
Variable::Storage<T> Variable::storageFor() {
  static_assert(sizeof(Variable) <= UINT16_MAX, "storage offsets are kept in 16 bits");
  auto within = [](void* holder, T* at) {
    return Storage<T>{at, static_cast<uint16_t>(reinterpret_cast<char*>(at) - static_cast<char*>(holder))};
  };
  if (KindOf<T>::value == kind_) return within(this, &member<T>(value_));
  if (!convertible(kind_, KindOf<T>::value)) return {};
  for (auto& m : mirrors_)
    if (m->kind == KindOf<T>::value) return within(m.get(), &static_cast<Mirror<T>*>(m.get())->value);
  auto m = std::make_unique<Mirror<T>>();
  m->kind = KindOf<T>::value;
  m->owner = this;
  m->refresh(*this);
  Storage<T> s = within(m.get(), &m->value);
  mirrors_.push_back(std::move(m));
  return s;
}

/// A set of variables with stable addresses, looked up by name.
class VariableSet {
public:
  Variable& add(std::string name, VarKind kind);
  Variable* find(std::string_view name) const;
  const std::vector<std::unique_ptr<Variable>>& all() const { return vars_; }

private:
  std::vector<std::unique_ptr<Variable>> vars_;
};

}  // namespace swkit
