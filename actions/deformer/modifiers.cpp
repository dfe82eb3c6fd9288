#include "actions/deformer/modifiers.hpp"

#include "platform/fsm/catalog.hpp"

namespace swkit {

void registerModifierActions(Catalog& c) {
  c.addComponent<PlicoBend>();
  c.addAction<PlicoActionBend>();
}

}  // namespace swkit
