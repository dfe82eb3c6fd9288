#pragma once
// Registration of the sample components into a catalog.

#include "platform/fsm/fwd.hpp"

namespace swkit {

/// Registers the mesh filter, the UV setter action and the sample components.
void registerSampleComponents(Catalog& c);

}  // namespace swkit
