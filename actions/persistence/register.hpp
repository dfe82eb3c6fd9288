#pragma once
// Registration of the persistence action family into a catalog.

#include "platform/fsm/fwd.hpp"

namespace swkit {

/// Registers the save, load, web-transfer and preference actions and the store components.
void registerPersistenceActions(Catalog& c);

}  // namespace swkit
