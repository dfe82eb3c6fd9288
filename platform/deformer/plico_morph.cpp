#include "platform/deformer/plico_morph.hpp"

namespace swkit {

PlicoMorphChan* PlicoMorphBase::GetChannel(std::string_view name) {
  // The result points into chanBank, so adding or removing channels can leave it dangling.
  for (PlicoMorphChan& ch : chanBank)
    if (ch.name == name) return &ch;
  return nullptr;
}

float PlicoMorphBase::GetPercent(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= chanBank.size()) return 0;
  return chanBank[static_cast<size_t>(i)].Percent;
}

void PlicoMorphBase::SetPercent(int i, float percent) {
  if (i < 0 || static_cast<size_t>(i) >= chanBank.size()) return;
  chanBank[static_cast<size_t>(i)].Percent = percent;
}

void PlicoMorph::describe(Describe<PlicoMorph>& d) {
  d.category("Deformers").description("Blends the mesh towards morph targets through named channels.");
  describeMorph(d);
}

void FieldTraits<PlicoMorphChan>::load(PlicoMorphChan& ch, const Json& j, LoadContext& c) {
  if (!j.is_object())
    c.fail("a channel { \"name\": text, \"Percent\": number, \"target\": [[x, y, z], ...] }");
  ch = PlicoMorphChan{};
  for (auto& [key, v] : j.items()) {
    LoadContext::Scope s(c, key);
    if (key == "name")
      ch.name = detail::readString(v, c);
    else if (key == "Percent")
      ch.Percent = detail::readFloat(v, c);
    else if (key == "target")
      FieldTraits<std::vector<Vector3>>::load(ch.target, v, c);
    else
      c.fail("unknown key \"" + key + "\" (expected name, Percent or target)");
  }
}

Json FieldTraits<PlicoMorphChan>::dump(const PlicoMorphChan& ch) {
  Json j{{"name", ch.name}, {"Percent", ch.Percent}};
  if (!ch.target.empty()) j["target"] = FieldTraits<std::vector<Vector3>>::dump(ch.target);
  return j;
}

}  // namespace swkit
