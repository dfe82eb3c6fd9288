#pragma once
// The base of every widget of the toolkit: a component with a colour.

#include "platform/engine/component.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

class UIWidget : public Component {
public:
  /// Tint the widget is drawn with.
  Color color = Color::white();

protected:
  /// Declares the fields every widget shares; called first by each widget's describe.
  template <class T>
  static void describeWidget(Describe<T>& d) {
    d.field("color", &UIWidget::color).tooltip("Tint the widget is drawn with");
  }
};

}  // namespace swkit
