#pragma once
// Registration of the content-pack family into a catalog.

#include "platform/fsm/fwd.hpp"

namespace swkit {

/// Registers the content-pack manager component and its actions.
void registerContentPackActions(Catalog& c);

}  // namespace swkit
