#pragma once
// A scroll bar: a position within 0 to 1 and a notification when the user finishes dragging it.

#include <functional>
#include <vector>

#include "platform/ui/widget.hpp"

namespace swkit {

class UIScrollBar final : public UIWidget {
public:
  static constexpr const char* kTypeName = "UIScrollBar";
  std::string_view typeName() const override { return kTypeName; }

  float value() const { return value_; }
  /// Sets the position, limited to 0..1 (NaN counts as 0).
  void setValue(float v);

  /// Subscribes `handler` under `key` to the drag-finished notification; a key subscribes once
  /// (subscribing it again replaces its handler). The handler is called only while `owner` lives.
  void addDragFinished(const Component& owner, const void* key, std::function<void()> handler);
  /// Removes the subscription of `key`, if any.
  void removeDragFinished(const void* key);
  bool hasDragFinished(const void* key) const;
  size_t dragFinishedCount() const { return dragFinished_.size(); }
  /// Raises the drag-finished notification: every subscriber of this moment, in subscription order.
  void notifyDragFinished();

  static void describe(Describe<UIScrollBar>& d);

private:
  struct Subscriber {
    Ref<Component> owner;
    const void* key;
    std::function<void()> handler;
  };
  float value_ = 0;
  std::vector<Subscriber> dragFinished_;
};

}  // namespace swkit
