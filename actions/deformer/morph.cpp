#include "actions/deformer/morph.hpp"

#include "actions/deformer/register.hpp"

#include <algorithm>

#include "platform/engine/scene_object.hpp"
#include "platform/fsm/catalog.hpp"

namespace swkit {

void MorphPercentAction::resetCommon() {
  targetObject.clear();
  // One default row here matches the single index or name row that each reset adds, so the
  // parallel arrays start at equal length.
  percent.assign(1, FloatVar{});
  everyFrame = false;
}

// ---- PlicowareSetMorphPercentByIndex ---------------------------------------------------------------

void PlicowareSetMorphPercentByIndex::reset() {
  resetCommon();
  index.assign(1, IntVar{});
}

void PlicowareSetMorphPercentByIndex::DoSetPercent() {
  PlicoMorph* m = plicoMorph.get();
  // update does no lookup of its own, so the reference is still empty here if no entry has found a
  // morph.
  if (!m) return;  // guard
  // The editor keeps both arrays the same length; a scene file may not, so rows stop at the shorter.
  const size_t rows = std::min(index.size(), percent.size());
  for (size_t i = 0; i < rows; ++i) {
    const int p = index[i].value();
    const float v = percent[i].value();
    if (v != m->GetPercent(p)) m->SetPercent(p, v);
  }
}

void PlicowareSetMorphPercentByIndex::describe(Describe<PlicowareSetMorphPercentByIndex>& d) {
  describeTarget(d);
  d.description("Set PlicoMorph percentage for a number of channels by their index.");
  d.param("index", &PlicowareSetMorphPercentByIndex::index)
      .section("Channels")
      .title("Index")
      .tooltip("Channel position in the bank, counted from 0");
  describeTail(d);
}

// ---- PlicowareSetMorphPercentByName ----------------------------------------------------------------

void PlicowareSetMorphPercentByName::reset() {
  resetCommon();
  name.assign(1, StringVar{});
}

void PlicowareSetMorphPercentByName::DoSetPercent() {
  PlicoMorph* m = plicoMorph.get();
  if (!m) return;  // guard
  // Three names with two percentages give two rows; the third name is ignored.
  const size_t rows = std::min(name.size(), percent.size());
  for (size_t i = 0; i < rows; ++i) {
    // The name is read in place and compared as a view: no text is built per frame.
    PlicoMorphChan* c = m->GetChannel(name[i].value());
    // An unmatched name drops only its own row, since i still pairs later names with their
    // percentages.
    if (!c) continue;
    const float v = percent[i].value();
    // Rows run in order, so if two rows name the same channel with 10 and then 40, Percent ends at
    // 40.
    if (v != c->Percent) c->Percent = v;
  }
}

void PlicowareSetMorphPercentByName::describe(Describe<PlicowareSetMorphPercentByName>& d) {
  describeTarget(d);
  d.description("Set PlicoMorph percentage for a number of channels using their name reference.");
  d.param("name", &PlicowareSetMorphPercentByName::name)
      .section("Channels")
      .title("Name")
      .tooltip("Channel name");
  describeTail(d);
}

}  // namespace swkit

// Defined by its qualified name, so it must match its declaration in actions/deformer/register.hpp.
void swkit::registerMorphActions(Catalog& c) {
  c.addComponent<PlicoMorph>();
  c.addAction<PlicowareSetMorphPercentByIndex>();
  c.addAction<PlicowareSetMorphPercentByName>();
}
