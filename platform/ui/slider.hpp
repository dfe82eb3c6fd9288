#pragma once
// A slider or progress bar: a value kept within 0 to 1.

#include "platform/ui/widget.hpp"

namespace swkit {

class UISlider final : public UIWidget {
public:
  static constexpr const char* kTypeName = "UISlider";
  std::string_view typeName() const override { return kTypeName; }

  float value() const { return value_; }
  /// Sets the value, limited to 0..1 (NaN counts as 0).
  void setValue(float v);

  static void describe(Describe<UISlider>& d);

private:
  float value_ = 0;
};

/// A value limited to 0..1, NaN as 0: the range of sliders and scroll bars.
inline float unitValue(float v) { return v > 0 ? (v < 1 ? v : 1.0f) : 0.0f; }

}  // namespace swkit
