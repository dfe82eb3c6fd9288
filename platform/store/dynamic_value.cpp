/*
 * Converts dynamic values to and from their scene-file form and answers the stores' questions
 * about emptiness, type name and equality. Each query visits the variant, so a new kind needs a
 * branch in the loader and an overload in both the name and dump visitors. Loading builds textures
 * and materials as engine assets at once, but leaves scene objects as empty references that a
 * deferred callback fills in later. Dumping writes one key naming the kind, or null for none and
 * for dead references.
 */
#include "platform/store/dynamic_value.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/engine/codec/base64.hpp"
#include "platform/engine/codec/codec_error.hpp"
#include "platform/engine/engine.hpp"

namespace swkit {

namespace {

// Largest texture side a scene file may ask for.
constexpr int kMaxSceneTextureSide = 4096;

template <class T>
bool refNone(const Ref<T>& r) {
  return !r;
}

// JSON numbers cannot express NaN or infinity, so these become strings; finite values stay
// numbers.
Json dumpFloat(float f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
  return f;
}

Json dumpFloats(const float* v, size_t n) {
  Json a = Json::array();
  for (size_t i = 0; i < n; ++i) a.push_back(dumpFloat(v[i]));
  return a;
}

// Collects the keys first and builds the texture afterwards, so their order in the file does not
// matter. When pixels are given, the fill colour has no effect.
Ref<Texture2D> loadTexture(const Json& j, LoadContext& c) {
  if (!j.is_object()) c.fail("expected {\"width\": w, \"height\": h, \"fill\": colour, \"pixels\": Base64}");
  int w = 0, h = 0;
  Color fill{};
  std::string pixels;
  for (auto& [key, v] : j.items()) {
    LoadContext::Scope s(c, key);
    if (key == "width")
      w = detail::readInt(v, c);
    else if (key == "height")
      h = detail::readInt(v, c);
    else if (key == "fill")
      fill = detail::readColor(v, c);
    else if (key == "pixels")
      pixels = detail::readString(v, c);
    else
      c.fail("unknown key \"" + key + "\" (expected width, height, fill or pixels)");
  }
  // A missing width or height is still 0 and fails here. The check comes before the asset is
  // created, so an oversized request allocates no pixels; the largest accepted texture, 4096 by
  // 4096, takes 64 MiB at 4 bytes per pixel.
  if (w <= 0 || h <= 0 || w > kMaxSceneTextureSide || h > kMaxSceneTextureSide)
    c.fail("a texture of 1 to 4096 pixels on each side");
  auto* t = c.engine.createAsset<Texture2D>(w, h);
  if (!pixels.empty()) {
    std::vector<std::uint8_t> bytes;
    try {
      bytes = codec::decodeBase64(pixels);
    } catch (const codec::CodecError& e) {
      // The loop's scope for this key has already ended, so it is opened again for the failure to
      // be reported under "pixels".
      LoadContext::Scope s(c, "pixels");
      c.fail(std::string("Base64 RGBA pixels: ") + e.what());
    }
    // The buffer is replaced as a whole below, so its size must match the texture's exactly: 2 by
    // 2 pixels need 16 bytes, and 15 or 17 are refused.
    if (bytes.size() != t->pixels().size()) {
      LoadContext::Scope s(c, "pixels");
      c.fail("width * height * 4 bytes of RGBA pixels, rows bottom to top");
    }
    t->pixels() = std::move(bytes);
  } else {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) t->setPixel(x, y, fill);
  }
  return Ref<Texture2D>(t);
}

// Returns a general object reference because the variant has no alternative of its own for
// materials. Without a "color" key the material keeps the colour it was created with.
Ref<Object> loadMaterial(const Json& j, LoadContext& c) {
  if (!j.is_object()) c.fail("expected {\"color\": colour}");
  auto* m = c.engine.createAsset<Material>();
  for (auto& [key, v] : j.items()) {
    LoadContext::Scope s(c, key);
    if (key == "color")
      m->color = detail::readColor(v, c);
    else
      c.fail("unknown key \"" + key + "\" (expected color)");
  }
  return Ref<Object>(m);
}

}  // namespace

bool isNone(const DynamicValue& v) {
  return std::visit(
      [](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // An empty text, false or zero is still a value; only the empty alternative and references
        // without a live object count as none.
        if constexpr (std::is_same_v<T, std::monostate>)
          return true;
        else if constexpr (std::is_same_v<T, Ref<Texture2D>> || std::is_same_v<T, Ref<SceneObject>> ||
                           std::is_same_v<T, Ref<Object>>)
          return refNone(x);
        else
          return false;
      },
      v);
}

// The name follows the stored alternative, not whether it is empty: a dead texture reference still
// gives the texture type name. A general reference asks the object itself, and falls back to
// "Object" when there is none to ask.
std::string dynamicTypeName(const DynamicValue& v) {
  struct Names {
    std::string operator()(std::monostate) const { return "none"; }
    std::string operator()(const std::string&) const { return "string"; }
    std::string operator()(bool) const { return "bool"; }
    std::string operator()(float) const { return "float"; }
    std::string operator()(int) const { return "int"; }
    std::string operator()(const Vector2&) const { return "vector2"; }
    std::string operator()(const Vector3&) const { return "vector3"; }
    std::string operator()(const Vector4&) const { return "vector4"; }
    std::string operator()(const Quaternion&) const { return "quaternion"; }
    std::string operator()(const Rect&) const { return "rect"; }
    std::string operator()(const Color&) const { return "color"; }
    std::string operator()(const Ref<Texture2D>&) const { return Texture2D::kTypeName; }
    std::string operator()(const Ref<SceneObject>&) const { return SceneObject::kTypeName; }
    std::string operator()(std::int64_t) const { return "int64"; }
    std::string operator()(double) const { return "double"; }
    std::string operator()(const Ref<Object>& r) const { return r ? std::string(r->typeName()) : "Object"; }
    std::string operator()(const UnsupportedValue& u) const { return u.typeName; }
  };
  return std::visit(Names{}, v);
}

bool sameValue(const DynamicValue& a, const DynamicValue& b) {
  // Kinds are compared before content, with no numeric conversion: int 5 differs from int64 5 and
  // from float 5. It also guarantees that the std::get below finds the same alternative in b
  // instead of throwing.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&b](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        const T& y = std::get<T>(b);
        if constexpr (std::is_same_v<T, std::monostate>)
          return true;
        else if constexpr (std::is_same_v<T, Ref<Texture2D>> || std::is_same_v<T, Ref<SceneObject>> ||
                           std::is_same_v<T, Ref<Object>>)
          return x.get() == y.get();
        else
          return x == y;
      },
      a);
}

DynamicValue loadDynamicValue(const Json& j, LoadContext& c, std::function<DynamicValue*()> locate) {
  if (j.is_null()) return std::monostate{};
  // Exactly one key is required, so begin() below is both valid and the whole content; an empty
  // object or one with two kinds is refused.
  if (!j.is_object() || j.size() != 1)
    c.fail("expected null or one kind and its value, such as {\"int\": 5} or {\"vector3\": [1, 2, 3]}");
  const std::string& kind = j.begin().key();
  const Json& v = j.begin().value();
  LoadContext::Scope s(c, kind);
  if (kind == "string") return detail::readString(v, c);
  if (kind == "bool") return detail::readBool(v, c);
  if (kind == "float") return detail::readFloat(v, c);
  if (kind == "int") return detail::readInt(v, c);
  if (kind == "vector2") {
    Vector2 r;
    // Writes through a pointer to the first component, which relies on the vector's floats lying
    // next to each other in the declared order.
    detail::readFloats(v, c, &r.x, 2, "2 numbers");
    return r;
  }
  if (kind == "vector3") {
    Vector3 r;
    detail::readFloats(v, c, &r.x, 3, "3 numbers");
    return r;
  }
  if (kind == "vector4") {
    Vector4 r;
    detail::readFloats(v, c, &r.x, 4, "4 numbers");
    return r;
  }
  if (kind == "quaternion") return detail::readQuaternion(v, c);
  if (kind == "rect") return detail::readRect(v, c);
  if (kind == "color") return detail::readColor(v, c);
  if (kind == "texture") return loadTexture(v, c);
  if (kind == "scenePiece") {
    // The target may come later in the file, so the lookup is deferred and an empty reference is
    // returned for now. The callback asks locate for the address when it runs, because a container
    // that has grown in the meantime would have moved the value. A null answer means there is no
    // place left to write, and the result is dropped.
    detail::deferObject(v, c, [locate = std::move(locate)](SceneObject* o) {
      if (DynamicValue* at = locate()) *at = Ref<SceneObject>(o);
    });
    return Ref<SceneObject>();
  }
  if (kind == "int64") {
    // Stricter than the double branch: 5.0 is a floating-point number in JSON and is refused here,
    // whereas the integer 5 is accepted as a double.
    if (!v.is_number_integer()) c.fail("expected an integer, got " + std::string(jsonTypeName(v)));
    return v.get<std::int64_t>();
  }
  if (kind == "double") {
    if (!v.is_number()) c.fail("expected a number, got " + std::string(jsonTypeName(v)));
    return v.get<double>();
  }
  if (kind == "material") return loadMaterial(v, c);
  if (kind == "unsupported") {
    std::string name = detail::readString(v, c);
    if (name.empty()) c.fail("a type name");
    return UnsupportedValue{std::move(name)};
  }
  // Nothing is returned after this call, so the function depends on fail not coming back.
  c.fail(
      "unknown value kind \"" + kind +
      "\" (expected string, bool, float, int, vector2, vector3, vector4, quaternion, rect, color, texture, "
      "scenePiece, int64, double, material or unsupported)");
}

// Apart from none and dead references, the result is an object with a single key, the shape
// loadDynamicValue expects; int 5 becomes {"int": 5}.
Json dumpDynamicValue(const DynamicValue& v) {
  struct Dump {
    Json operator()(std::monostate) const { return nullptr; }
    Json operator()(const std::string& s) const { return {{"string", s}}; }
    Json operator()(bool b) const { return {{"bool", b}}; }
    Json operator()(float f) const { return {{"float", dumpFloat(f)}}; }
    Json operator()(int i) const { return {{"int", i}}; }
    Json operator()(const Vector2& x) const { return {{"vector2", dumpFloats(&x.x, 2)}}; }
    Json operator()(const Vector3& x) const { return {{"vector3", dumpFloats(&x.x, 3)}}; }
    Json operator()(const Vector4& x) const { return {{"vector4", dumpFloats(&x.x, 4)}}; }
    Json operator()(const Quaternion& q) const {
      // Copied into an array to fix the order x, y, z, w in the file, whatever the order of the
      // members in the type.
      const float f[4] = {q.x, q.y, q.z, q.w};
      return {{"quaternion", dumpFloats(f, 4)}};
    }
    Json operator()(const Rect& r) const {
      const float f[4] = {r.x, r.y, r.width, r.height};
      return {{"rect", dumpFloats(f, 4)}};
    }
    Json operator()(const Color& k) const {
      const float f[4] = {k.r, k.g, k.b, k.a};
      return {{"color", dumpFloats(f, 4)}};
    }
    Json operator()(const Ref<Texture2D>& r) const {
      // The pixels are written out in full and no fill is needed, since the loader takes the
      // pixels over the fill.
      const Texture2D* t = r.get();
      if (!t) return nullptr;
      return {
          {"texture",
           {{"width", t->width()}, {"height", t->height()}, {"pixels", codec::encodeBase64(t->pixels())}}}};
    }
    Json operator()(const Ref<SceneObject>& r) const {
      // Only the path is stored, so the loader finds the object again by where it sits in the
      // scene.
      const SceneObject* o = r.get();
      return o ? Json{{"scenePiece", o->path()}} : Json(nullptr);
    }
    Json operator()(std::int64_t i) const { return {{"int64", i}}; }
    Json operator()(double d) const {
      if (!std::isfinite(d)) return {{"double", nullptr}};
      return {{"double", d}};
    }
    // A general reference may point to an object that has a more specific form, so the concrete
    // types are tried in turn. A texture held this way is written as "texture" and therefore loads
    // back as a texture reference, not a general one.
    Json operator()(const Ref<Object>& r) const {
      const Object* o = r.get();
      if (!o) return nullptr;
      if (auto* t = dynamic_cast<const Texture2D*>(o))
        return (*this)(Ref<Texture2D>(const_cast<Texture2D*>(t)));
      if (auto* so = dynamic_cast<const SceneObject*>(o))
        return (*this)(Ref<SceneObject>(const_cast<SceneObject*>(so)));
      if (auto* m = dynamic_cast<const Material*>(o)) {
        const float f[4] = {m->color.r, m->color.g, m->color.b, m->color.a};
        return {{"material", {{"color", dumpFloats(f, 4)}}}};
      }
      // Other engine objects keep nothing but their type name, so loading this gives an
      // UnsupportedValue and not an object.
      return {{"unsupported", std::string(o->typeName())}};
    }
    Json operator()(const UnsupportedValue& u) const { return {{"unsupported", u.typeName}}; }
  };
  return std::visit(Dump{}, v);
}

}  // namespace swkit
