/*
 * Reads a texture field of a scene file into a new engine texture, and writes a texture back as
 * the same three keys. Loading goes through the keys in whatever order they come and checks them
 * all before it creates the asset.
 */
#include "platform/deformer/texture_ref.hpp"

#include "platform/engine/engine.hpp"

namespace swkit::detail {

Ref<Texture2D> loadTexture(const Json& j, LoadContext& c) {
  if (j.is_null()) return nullptr;
  if (!j.is_object()) c.fail("null or a texture { \"name\": text, \"width\": w, \"height\": h }");
  std::string name;
  int size[2] = {0, 0};
  bool given[2] = {false, false};
  for (auto& [key, v] : j.items()) {
    LoadContext::Scope s(c, key);
    if (key == "name") {
      name = detail::readString(v, c);
    } else if (key == "width" || key == "height") {
      int i = key == "width" ? 0 : 1;
      size[i] = detail::readInt(v, c);
      given[i] = true;
      if (size[i] < 1 || size[i] > kMaxTextureSide)
        c.fail("a size from 1 to " + std::to_string(kMaxTextureSide) + " pixels");
    } else {
      c.fail("unknown key \"" + key + "\" (expected name, width or height)");
    }
  }
  // Only the sizes are required: {"width": 64, "height": 64} loads with an empty name.
  if (!given[0] || !given[1]) c.fail("a texture with both width and height");
  Texture2D* t = c.engine.createAsset<Texture2D>(size[0], size[1]);
  t->setName(std::move(name));
  return Ref<Texture2D>(t);
}

Json dumpTexture(const Texture2D* t) {
  if (!t) return nullptr;
  return Json{{"name", t->name()}, {"width", t->width()}, {"height", t->height()}};
}

}  // namespace swkit::detail
