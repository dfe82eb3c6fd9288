// Declarations and small operations of the toolkit's components.

#include <algorithm>

#include "platform/ui/button.hpp"
#include "platform/ui/font.hpp"
#include "platform/ui/image_button.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/popup_list.hpp"
#include "platform/ui/scroll_bar.hpp"
#include "platform/ui/slider.hpp"
#include "platform/ui/sprite.hpp"
#include "platform/ui/toolkit.hpp"
#include "platform/ui/ui_root.hpp"

namespace swkit {

namespace {
// Shared by the describe functions below, so the components they declare come under one category.
constexpr const char* kCategory = "Vellum";

/// Declares a 0..1 value held in a private member: loading limits it like the setter does.
template <class T>
void describeUnitValue(Describe<T>& d, float T::*member, const char* tooltip) {
  // The builder is kept in a variable because the fill hook is set on its descriptor, after the
  // tooltip call.
  FieldBuilder f = d.field("value", member).tooltip(tooltip);
  // The hook gets the object as a bare void pointer and casts it back to T, so this descriptor
  // must be used with objects of type T. It writes through the member pointer because the value is
  // private and T's setter is not known here.
  f.desc().fill = [member](void* o) {
    float& v = static_cast<T*>(o)->*member;
    v = unitValue(v);
  };
}
}  // namespace

// Unlike the widgets below, a font does not call describeWidget, so it declares no colour field.
void UIFont::describe(Describe<UIFont>& d) {
  d.category(kCategory).description("A bitmap font that labels draw their text with.");
  d.field("fontName", &UIFont::fontName).tooltip("Name of the font's glyph atlas");
}

void UILabel::describe(Describe<UILabel>& d) {
  d.category(kCategory).description("A text label drawn with a bitmap font.");
  describeWidget(d);
  d.field("text", &UILabel::text).tooltip("Text shown");
  d.field("bitmapFont", &UILabel::bitmapFont).tooltip("Font the text is drawn with");
}

void UISprite::describe(Describe<UISprite>& d) {
  d.category(kCategory).description("Shows one named sprite of an atlas.");
  describeWidget(d);
  d.field("spriteName", &UISprite::spriteName).tooltip("Name of the sprite shown");
}

// Goes through the same unitValue as the fill hook, so a value set from code and one loaded from a
// scene obey one range.
void UISlider::setValue(float v) { value_ = unitValue(v); }

void UISlider::describe(Describe<UISlider>& d) {
  d.category(kCategory).description("A slider or progress bar with a value from 0 to 1.");
  describeWidget(d);
  describeUnitValue(d, &UISlider::value_, "Value from 0 to 1");
}

void UIScrollBar::setValue(float v) { value_ = unitValue(v); }

// The key identifies a subscription and the owner decides how long it may be called. Adding a key
// that is already present replaces its owner and handler in place, so the list keeps one entry per
// key and the entry keeps its turn in the calling order.
void UIScrollBar::addDragFinished(const Component& owner, const void* key, std::function<void()> handler) {
  for (Subscriber& s : dragFinished_)
    if (s.key == key) {
      s.owner = Ref<Component>(const_cast<Component*>(&owner));
      s.handler = std::move(handler);
      return;
    }
  dragFinished_.push_back({Ref<Component>(const_cast<Component*>(&owner)), key, std::move(handler)});
}

// Also works from inside a handler: notifyDragFinished looks each key up again before its call, so
// an entry removed during the pass is not called. An unknown key changes nothing.
void UIScrollBar::removeDragFinished(const void* key) {
  std::erase_if(dragFinished_, [key](const Subscriber& s) { return s.key == key; });
}

bool UIScrollBar::hasDragFinished(const void* key) const {
  return std::any_of(dragFinished_.begin(), dragFinished_.end(),
                     [key](const Subscriber& s) { return s.key == key; });
}

// A handler added during the pass is not in the copy and waits for the next notification. If the
// first handler removes the second one's key, the second is still in the copy but hasDragFinished
// no longer finds it, so it is skipped.
void UIScrollBar::notifyDragFinished() {
  // Subscribers whose owner is gone can no longer be called.
  std::erase_if(dragFinished_, [](const Subscriber& s) { return !s.owner; });
  // Handlers may subscribe and unsubscribe, and may destroy this scroll bar: call a copy, and
  // only while both the scroll bar and the subscriber's owner live.
  std::vector<Subscriber> now = dragFinished_;
  Ref<UIScrollBar> self(this);
  for (Subscriber& s : now) {
    // Must come before hasDragFinished, which reads a member of this object and would touch freed
    // memory if the previous handler destroyed the scroll bar.
    if (!self) return;
    if (s.owner && hasDragFinished(s.key)) s.handler();
  }
}

void UIScrollBar::describe(Describe<UIScrollBar>& d) {
  d.category(kCategory).description("A scroll bar with a position from 0 to 1.");
  describeWidget(d);
  describeUnitValue(d, &UIScrollBar::value_, "Position from 0 to 1");
}

void UIPopupList::describe(Describe<UIPopupList>& d) {
  d.category(kCategory).description("A popup list or menu of text items.");
  describeWidget(d);
  d.field("items", &UIPopupList::items).tooltip("Items in menu order");
}

void UIButton::describe(Describe<UIButton>& d) {
  d.category(kCategory).description("A button; a disabled one ignores the user.");
  describeWidget(d);
  d.field("isEnabled", &UIButton::isEnabled).tooltip("Whether the button reacts to the user");
}

void UIImageButton::describe(Describe<UIImageButton>& d) {
  d.category(kCategory).description("A button drawn with one sprite per state.");
  describeWidget(d);
  d.field("isEnabled", &UIImageButton::isEnabled).tooltip("Whether the button reacts to the user");
}

void UIRoot::describe(Describe<UIRoot>& d) {
  d.category(kCategory).description("The root of a UI: scales a virtual screen to the real one.");
  d.field("manualHeight", &UIRoot::manualHeight).tooltip("Height of the virtual screen in UI units");
}

namespace ui {
// A null object is accepted and ignored, so callers may pass a lookup result unchecked.
void setActive(SceneObject* o, bool active) {
  if (o) o->setActive(active);
}
}  // namespace ui

// A new toolkit component needs a line here as well as its describe function.
void registerUiToolkit(TypeRegistry& r) {
  r.addComponent<UIRoot>();
  r.addComponent<UIFont>();
  r.addComponent<UILabel>();
  r.addComponent<UISprite>();
  r.addComponent<UISlider>();
  r.addComponent<UIScrollBar>();
  r.addComponent<UIPopupList>();
  r.addComponent<UIButton>();
  r.addComponent<UIImageButton>();
}

}  // namespace swkit
