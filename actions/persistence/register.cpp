#include "platform/fsm/catalog.hpp"

namespace swkit {

void registerPersistenceActions(Catalog& c) {
  (void)c;
}

}  // namespace swkit
