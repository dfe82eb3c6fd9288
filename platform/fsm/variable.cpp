/*
 * Converts state-machine variable values between kinds and looks variables up by name. Kinds that
 * convert into each other form three groups, numeric, vector-like and object-like, and each group
 * goes through one common form: a float, a Vector4 or an Object pointer. Variable::get and the
 * typed mirrors read through convertTo, while Variable::set writes through convertFrom, which
 * wraps its argument in a VarValue and hands it to convertTo. The functions keep no state of their
 * own, so the caller has to pass the kind that matches the stored value.
 */
#include "platform/fsm/variable.hpp"

#include <cmath>

namespace swkit {

namespace {
// Serves both directions of the name lookup, so one entry is enough for a new kind.
// VarKind::Unknown has no entry: it prints as "unknown", but that text does not parse back to a
// kind.
constexpr std::pair<VarKind, std::string_view> kKindNames[] = {
    {VarKind::Float, "float"},     {VarKind::Int, "int"},
    {VarKind::Bool, "bool"},       {VarKind::SceneObject, "sceneObject"},
    {VarKind::String, "string"},   {VarKind::Vector2, "vector2"},
    {VarKind::Vector3, "vector3"}, {VarKind::Color, "color"},
    {VarKind::Rect, "rect"},       {VarKind::Material, "material"},
    {VarKind::Texture, "texture"}, {VarKind::Quaternion, "quaternion"},
    {VarKind::Object, "object"},   {VarKind::Array, "array"},
    {VarKind::Enum, "enum"},       {VarKind::Vector4, "vector4"},
};
}  // namespace

std::string_view varKindName(VarKind k) {
  for (auto& [kind, name] : kKindNames)
    if (kind == k) return name;
  return "unknown";
}

std::optional<VarKind> varKindFromName(std::string_view name) {
  for (auto& [kind, n] : kKindNames)
    if (n == name) return kind;
  return std::nullopt;
}

// The specializations return a reference into the caller's VarValue, so the same function serves
// reads and writes. The const overload in the header casts const away to reach them, so none of
// them may modify the value.
template <>
float& member<float>(VarValue& v) {
  return v.f;
}
// Enum values live in `i` too, but KindOf<int> is Int, so reading an Enum variable as int takes
// the conversion path.
template <>
int& member<int>(VarValue& v) {
  return v.i;
}
template <>
bool& member<bool>(VarValue& v) {
  return v.b;
}
template <>
std::string& member<std::string>(VarValue& v) {
  return v.s;
}
template <>
Vector2& member<Vector2>(VarValue& v) {
  return v.v2;
}
template <>
Vector3& member<Vector3>(VarValue& v) {
  return v.v3;
}
template <>
Vector4& member<Vector4>(VarValue& v) {
  return v.v4;
}
template <>
Color& member<Color>(VarValue& v) {
  return v.color;
}
template <>
Rect& member<Rect>(VarValue& v) {
  return v.rect;
}
template <>
Quaternion& member<Quaternion>(VarValue& v) {
  return v.q;
}
template <>
Ref<SceneObject>& member<Ref<SceneObject>>(VarValue& v) {
  return v.sceneObject;
}
template <>
Ref<Object>& member<Ref<Object>>(VarValue& v) {
  return v.object;
}
template <>
Ref<Material>& member<Ref<Material>>(VarValue& v) {
  return v.material;
}
template <>
Ref<Texture2D>& member<Ref<Texture2D>>(VarValue& v) {
  return v.texture;
}

namespace {
// Bool and Enum count as numbers here, which lets a Bool variable feed a float slot as 0 or 1.
bool numeric(VarKind k) {
  return k == VarKind::Float || k == VarKind::Int || k == VarKind::Bool || k == VarKind::Enum;
}
bool vectorLike(VarKind k) {
  return k == VarKind::Vector2 || k == VarKind::Vector3 || k == VarKind::Vector4 || k == VarKind::Color ||
         k == VarKind::Quaternion;
}
bool objectLike(VarKind k) {
  return k == VarKind::SceneObject || k == VarKind::Object || k == VarKind::Material || k == VarKind::Texture;
}

float asFloat(const VarValue& v, VarKind k) {
  switch (k) {
    case VarKind::Float:
      return v.f;
    case VarKind::Int:
    case VarKind::Enum:
      return static_cast<float>(v.i);
    case VarKind::Bool:
      return v.b ? 1.0f : 0.0f;
    default:
      return 0;
  }
}
// Components the source lacks become 0, so a Vector3 (1, 2, 3) read as a Color gets alpha 0.
Vector4 asVec4(const VarValue& v, VarKind k) {
  switch (k) {
    case VarKind::Vector2:
      return {v.v2.x, v.v2.y, 0, 0};
    case VarKind::Vector3:
      return {v.v3.x, v.v3.y, v.v3.z, 0};
    case VarKind::Vector4:
      return v.v4;
    case VarKind::Color:
      return {v.color.r, v.color.g, v.color.b, v.color.a};
    case VarKind::Quaternion:
      return {v.q.x, v.q.y, v.q.z, v.q.w};
    default:
      return Vector4(0);
  }
}
// Extra components are dropped: (1, 2, 3, 4) stored as a Vector2 keeps (1, 2).
void storeVec4(Vector4 x, VarValue& d, VarKind k) {
  switch (k) {
    case VarKind::Vector2:
      d.v2 = {x.x, x.y};
      break;
    case VarKind::Vector3:
      d.v3 = {x.x, x.y, x.z};
      break;
    case VarKind::Vector4:
      d.v4 = x;
      break;
    case VarKind::Color:
      d.color = {x.x, x.y, x.z, x.w};
      break;
    case VarKind::Quaternion:
      // The scalar part goes first in this constructor call, though asVec4 puts it last; changing
      // either order alone would scramble the rotation.
      d.q = Quaternion(x.w, x.x, x.y, x.z);
      break;
    default:
      break;
  }
}
Object* asObject(const VarValue& v, VarKind k) {
  switch (k) {
    case VarKind::SceneObject:
      return v.sceneObject.get();
    case VarKind::Object:
      return v.object.get();
    case VarKind::Material:
      return v.material.get();
    case VarKind::Texture:
      return v.texture.get();
    default:
      return nullptr;
  }
}
// The dynamic_cast turns an object of the wrong type into a null reference, so a Material stored
// into a Texture value clears it instead of keeping the old texture.
void storeObject(Object* o, VarValue& d, VarKind k) {
  switch (k) {
    case VarKind::SceneObject:
      d.sceneObject = Ref<SceneObject>(dynamic_cast<SceneObject*>(o));
      break;
    case VarKind::Object:
      d.object = Ref<Object>(o);
      break;
    case VarKind::Material:
      d.material = Ref<Material>(dynamic_cast<Material*>(o));
      break;
    case VarKind::Texture:
      d.texture = Ref<Texture2D>(dynamic_cast<Texture2D*>(o));
      break;
    default:
      break;
  }
}
}  // namespace

// String, Rect and Array belong to no group and convert only to themselves. Variable::storageFor
// asks this before making a mirror and returns empty storage on false.
bool convertible(VarKind from, VarKind to) {
  if (from == to) return true;
  if (numeric(from) && numeric(to)) return true;
  if (vectorLike(from) && vectorLike(to)) return true;
  if (objectLike(from) && objectLike(to)) return true;
  return false;
}

template <class T>
T convertTo(const VarValue& src, VarKind from) {
  constexpr VarKind to = KindOf<T>::value;
  if (from == to) return member<T>(src);
  if constexpr (std::is_same_v<T, float>) {
    return asFloat(src, from);
  } else if constexpr (std::is_same_v<T, int>) {
    // Truncates toward zero, so 2.7 gives 2 and -2.7 gives -2. Infinity and NaN become 0, because
    // casting them to int is undefined.
    return from == VarKind::Float ? static_cast<int>(std::isfinite(src.f) ? std::trunc(src.f) : 0)
                                  : static_cast<int>(asFloat(src, from));
  } else if constexpr (std::is_same_v<T, bool>) {
    // Any nonzero number is true, including 0.5, which would be 0 as an int.
    return asFloat(src, from) != 0;
  } else if constexpr (std::is_same_v<T, Vector2> || std::is_same_v<T, Vector3> ||
                       std::is_same_v<T, Vector4> || std::is_same_v<T, Color> ||
                       std::is_same_v<T, Quaternion>) {
    // The temporary lets storeVec4 pick the member by kind at run time, while member<T> reads the
    // same one back by type.
    VarValue tmp;
    storeVec4(asVec4(src, from), tmp, to);
    return member<T>(tmp);
  } else if constexpr (std::is_same_v<T, Ref<SceneObject>> || std::is_same_v<T, Ref<Object>> ||
                       std::is_same_v<T, Ref<Material>> || std::is_same_v<T, Ref<Texture2D>>) {
    VarValue tmp;
    storeObject(asObject(src, from), tmp, to);
    return member<T>(tmp);
  } else {
    // Reached for std::string and Rect when the source is of another kind: the result is a default
    // value, not a formatted text.
    return T{};
  }
}

// The target kind is known only at run time, hence the switch. Writing the float 2.7 to an Int
// variable fills src.f, converts with `from` Float and stores 2 in dst.i.
template <class T>
void convertFrom(const T& v, VarValue& dst, VarKind to) {
  constexpr VarKind from = KindOf<T>::value;
  VarValue src;
  member<T>(src) = v;
  switch (to) {
    case VarKind::Float:
      dst.f = convertTo<float>(src, from);
      break;
    case VarKind::Int:
    case VarKind::Enum:
      dst.i = convertTo<int>(src, from);
      break;
    case VarKind::Bool:
      dst.b = convertTo<bool>(src, from);
      break;
    case VarKind::Vector2:
      dst.v2 = convertTo<Vector2>(src, from);
      break;
    case VarKind::Vector3:
      dst.v3 = convertTo<Vector3>(src, from);
      break;
    case VarKind::Vector4:
      dst.v4 = convertTo<Vector4>(src, from);
      break;
    case VarKind::Color:
      dst.color = convertTo<Color>(src, from);
      break;
    case VarKind::Quaternion:
      dst.q = convertTo<Quaternion>(src, from);
      break;
    case VarKind::SceneObject:
      dst.sceneObject = convertTo<Ref<SceneObject>>(src, from);
      break;
    case VarKind::Object:
      dst.object = convertTo<Ref<Object>>(src, from);
      break;
    case VarKind::Material:
      dst.material = convertTo<Ref<Material>>(src, from);
      break;
    case VarKind::Texture:
      dst.texture = convertTo<Ref<Texture2D>>(src, from);
      break;
    // String, Rect and Array targets keep their old value, since no other kind converts to them.
    default:
      break;
  }
}

// The template bodies are visible only in this file, so other files link against these
// instantiations. A new value type needs a KindOf, a member specialization and a line here.
#define SWKIT_CONVERSIONS(T)                         \
  template T convertTo<T>(const VarValue&, VarKind); \
  template void convertFrom<T>(const T&, VarValue&, VarKind);
SWKIT_CONVERSIONS(float)
SWKIT_CONVERSIONS(int)
SWKIT_CONVERSIONS(bool)
SWKIT_CONVERSIONS(std::string)
SWKIT_CONVERSIONS(Vector2)
SWKIT_CONVERSIONS(Vector3)
SWKIT_CONVERSIONS(Vector4)
SWKIT_CONVERSIONS(Color)
SWKIT_CONVERSIONS(Rect)
SWKIT_CONVERSIONS(Quaternion)
SWKIT_CONVERSIONS(Ref<SceneObject>)
SWKIT_CONVERSIONS(Ref<Object>)
SWKIT_CONVERSIONS(Ref<Material>)
SWKIT_CONVERSIONS(Ref<Texture2D>)
#undef SWKIT_CONVERSIONS

Variable& VariableSet::add(std::string name, VarKind kind) {
  // Each variable has its own heap allocation, so the returned reference and the storage pointers
  // held by slots survive growth of the vector. Names are not checked for duplicates.
  vars_.push_back(std::make_unique<Variable>(std::move(name), kind));
  return *vars_.back();
}

// Scans in the order of adding, so the first of two equal names wins; returns null when none
// matches.
Variable* VariableSet::find(std::string_view name) const {
  for (const auto& v : vars_)
    if (v->name() == name) return v.get();
  return nullptr;
}

}  // namespace swkit
