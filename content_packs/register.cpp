#include "platform/fsm/catalog.hpp"

namespace swkit {

void registerContentPackActions(Catalog& c) {
  (void)c;
}

}  // namespace swkit
