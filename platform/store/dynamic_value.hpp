#pragma once
// Dynamic values: what hashtable and array-list stores hold. A value is none or exactly one of
// the kinds below; the value text format writes the first group and treats the rest as kinds it
// does not support.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/engine/scene_object.hpp"
#include "platform/engine/texture.hpp"

namespace swkit {

/// A value of a kind this platform does not model, known only by its type name.
struct UnsupportedValue {
  std::string typeName;
  bool operator==(const UnsupportedValue&) const = default;
};

/// None (std::monostate), a text, a boolean, a 32-bit float, a 32-bit integer, the vectors, a
/// quaternion, a rectangle, a colour, a 2D texture, a scene object; then the kinds that travel
/// in stores but have no text form: 64-bit integers, doubles, other engine objects (materials)
/// and values known only by their type name.
using DynamicValue = std::variant<std::monostate, std::string, bool, float, int, Vector2, Vector3, Vector4,
                                  Quaternion, Rect, Color, Ref<Texture2D>, Ref<SceneObject>, std::int64_t,
                                  double, Ref<Object>, UnsupportedValue>;

/// True for none, and for a reference to an engine object that has been destroyed (a destroyed
/// object counts as no object).
bool isNone(const DynamicValue& v);

/// The value's type name for messages: "string", "int64", "Material"...
std::string dynamicTypeName(const DynamicValue& v);

/// Equality as the stores see it: same kind and equal content; references by identity (two
/// references to destroyed objects are equal, as both are none).
bool sameValue(const DynamicValue& a, const DynamicValue& b);

/// Reads a value of a scene file: null, or an object with one key naming the kind:
///   {"string": "a"}  {"bool": true}  {"float": 1.5}  {"int": 5}  {"vector2": [1, 2]}
///   {"vector3": [1, 2, 3]}  {"vector4": [1, 2, 3, 4]}  {"quaternion": [x, y, z, w]}
///   {"rect": [x, y, width, height]}  {"color": [r, g, b, a]}  {"scenePiece": "Path/To/Object"}
///   {"texture": {"width": 2, "height": 2, "fill": [r, g, b, a], "pixels": "<Base64 RGBA>"}}
///   {"int64": 9000000000}  {"double": 0.1}  {"material": {"color": [r, g, b, a]}}
///   {"unsupported": "TypeName"}
/// Scene objects are resolved once every object of the file exists: `locate` then gives the place
/// the value lives in (it may have moved since).
DynamicValue loadDynamicValue(const Json& j, LoadContext& c, std::function<DynamicValue*()> locate);

/// The scene-file form of a value (textures with their pixels, objects by path).
Json dumpDynamicValue(const DynamicValue& v);

}  // namespace swkit
