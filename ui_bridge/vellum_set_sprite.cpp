/*
 * Writes a sprite name into the sprite widget of the target object on the first update after
 * entry, then finishes whether or not there was anything to write to.
 */
#include "ui_bridge/vellum_set_sprite.hpp"

#include "platform/ui/sprite.hpp"

namespace swkit {

void VellumSetSprite::reset() {
  VellumSprite.clear();
  NewSpriteName.makeCleared();
}

// An empty name counts as nothing to set, so this action cannot blank a sprite. A target without
// an object or sprite widget is passed over silently.
void VellumSetSprite::DoSetSprite() {
  if (VellumSprite.mode == OwnerDefault::Mode::Cleared || NewSpriteName.isCleared() ||
      NewSpriteName.value().empty())
    return;
  SceneObject* o = resolve(VellumSprite);
  if (!o) return;
  if (UISprite* s = o->component<UISprite>()) s->spriteName = NewSpriteName.value();
}

void VellumSetSprite::update() {
  DoSetSprite();
  finish();
}

void VellumSetSprite::describe(Describe<VellumSetSprite>& d) {
  d.touches(Access::Home);
  d.category("Vellum").description("Sets the sprite value of a Vellum sprite widget");
  d.param("VellumSprite", &VellumSetSprite::VellumSprite).required().tooltip("Vellum Sprite to set");
  d.param("NewSpriteName", &VellumSetSprite::NewSpriteName).required().tooltip("The name of the new sprite");
}

}  // namespace swkit
