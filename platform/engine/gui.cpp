/*
 * Keeps a per-frame record of drawn items and a queue of button presses, matched by text.
 * applyInput empties the record and resets the tint before anything is drawn. Presses queued by
 * code or a timeline action wait until a matching button call takes them. guiPass has to run after
 * the drawing, because it warns about presses left over and drops the whole queue.
 */
#include "platform/engine/gui.hpp"

namespace swkit {

// The returned reference holds only until the next call, which may grow the vector and move its
// entries.
GuiDraw& Gui::record(GuiDraw::Kind kind, const Rect& r, std::string_view text) {
  if (count_ == draws_.size()) draws_.emplace_back();
  GuiDraw& d = draws_[count_++];
  d.kind = kind;
  d.rect = r;
  d.text.assign(text);
  d.color = color;
  d.pressed = false;
  return d;
}

bool Gui::button(const Rect& r, std::string_view text) {
  GuiDraw& d = record(GuiDraw::Kind::Button, r, text);
  for (size_t i = 0; i < presses_.size(); ++i) {
    // Each press serves one button: with "Open" queued twice, the first two "Open" buttons drawn
    // take one each.
    if (!taken_[i] && presses_[i] == text) {
      taken_[i] = true;
      d.pressed = true;
      break;
    }
  }
  return d.pressed;
}

void Gui::label(const Rect& r, std::string_view text) { record(GuiDraw::Kind::Label, r, text); }

void Gui::press(std::string text) {
  presses_.push_back(std::move(text));
  taken_.push_back(false);
}

const GuiDraw* Gui::find(GuiDraw::Kind kind, std::string_view text) const {
  for (const GuiDraw& d : drawn())
    if (d.kind == kind && d.text == text) return &d;
  return nullptr;
}

void Gui::applyInput() {
  count_ = 0;
  color = Color::white();
}

void Gui::guiPass() {
  if (presses_.empty()) return;
  for (size_t i = 0; i < presses_.size(); ++i)
    if (!taken_[i]) engine_.logWarning("GUI: no button \"" + presses_[i] + "\" was drawn to take the press");
  presses_.clear();
  taken_.clear();
}

std::function<void(Engine&)> Gui::parseTimelineKey(const Json& j, LoadContext& c) {
  std::vector<std::string> texts;
  if (j.is_string()) {
    texts.push_back(j.get<std::string>());
  } else if (j.is_array() && !j.empty()) {
    for (size_t i = 0; i < j.size(); ++i) {
      LoadContext::Scope s(c, i);
      texts.push_back(detail::readString(j[i], c));
    }
  } else {
    c.fail("a button text or a non-empty array of button texts, got " + std::string(jsonTypeName(j)));
  }
  return [texts](Engine& e) {
    Gui& gui = Gui::of(e);
    for (const std::string& t : texts) gui.press(t);
  };
}

}  // namespace swkit
