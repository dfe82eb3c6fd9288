#pragma once
// The immediate-mode GUI. Components draw from guiPass, which the engine calls in its GUI pass:
//
//   void guiPass() override {
//     Gui& gui = Gui::of(engine());
//     if (gui.button({100, 50, 95, 35}, "Open")) open();
//     gui.label({100, 275, 500, 1000}, message);
//   }
//
// The engine has no window: the GUI records what was drawn in each frame (kind, rectangle, text,
// colour), and a button is pressed by its text, from the input timeline or from code, for the
// frame in which it should report the press. Rectangles are x, y, width, height in GUI pixels,
// with the origin at the top-left of the screen and y growing downwards.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/reflect.hpp"

namespace swkit {

/// One thing drawn in a GUI pass.
struct GuiDraw {
  enum class Kind : uint8_t { Button, Label };
  Kind kind = Kind::Label;
  Rect rect;
  std::string text;
  Color color;           ///< the GUI colour when it was drawn
  bool pressed = false;  ///< buttons: whether this call reported a press
};

class Gui final : public EngineService {
public:
  using EngineService::EngineService;
  static Gui& of(Engine& e) { return e.service<Gui>(); }

  /// Tint of everything drawn after it is set; white at the start of each frame.
  Color color = Color::white();

  /// Draws a button; true in the frame in which it is pressed.
  bool button(const Rect& r, std::string_view text);
  /// Draws a text.
  void label(const Rect& r, std::string_view text);

  /// Presses the button with this text in the current frame's GUI pass. The first button drawn
  /// with the text takes the press; a press that no button takes is reported as a warning.
  void press(std::string text);

  /// What the last GUI pass drew, in drawing order (kept until the next frame starts).
  std::span<const GuiDraw> drawn() const { return {draws_.data(), count_}; }
  /// The first drawn item of a kind with this text, or nullptr.
  const GuiDraw* find(GuiDraw::Kind kind, std::string_view text) const;

  void applyInput() override;
  void guiPass() override;

  /// The input timeline's "guiButton" key: a button text or an array of them.
  static std::function<void(Engine&)> parseTimelineKey(const Json& j, LoadContext& c);

private:
  GuiDraw& record(GuiDraw::Kind kind, const Rect& r, std::string_view text);
  // The record reuses its entries (and their text storage) from frame to frame, so a steady GUI
  // draws without allocating.
  std::vector<GuiDraw> draws_;
  size_t count_ = 0;
  std::vector<std::string> presses_;
  std::vector<bool> taken_;
};

}  // namespace swkit
