#pragma once
// Registration of the camera action family into a catalog.

#include "platform/fsm/fwd.hpp"

namespace swkit {

/// Registers the camera actions and the camera component.
void registerCameraActions(Catalog& c);

}  // namespace swkit
