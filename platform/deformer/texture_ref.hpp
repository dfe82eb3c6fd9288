#pragma once
// Texture references in scene files. Scene files carry no texture assets of their own, so a
// texture field either holds no texture (null) or describes a new blank texture that the load
// creates as an engine asset:  "map": { "name": "ripples", "width": 64, "height": 64 }
// A dump writes the same description of the texture referenced, or null.

#include "platform/engine/reflect.hpp"
#include "platform/engine/texture.hpp"

namespace swkit {

namespace detail {
/// Largest width or height a scene file may ask for (keeps a bad file from exhausting memory).
inline constexpr int kMaxTextureSide = 4096;
Ref<Texture2D> loadTexture(const Json& j, LoadContext& c);
Json dumpTexture(const Texture2D* t);
}  // namespace detail

template <>
struct FieldTraits<Ref<Texture2D>> {
  static std::string_view kind() { return "Texture2D"; }
  static void load(Ref<Texture2D>& v, const Json& j, LoadContext& c) { v = detail::loadTexture(j, c); }
  static Json dump(const Ref<Texture2D>& v) { return detail::dumpTexture(v.get()); }
};

}  // namespace swkit
