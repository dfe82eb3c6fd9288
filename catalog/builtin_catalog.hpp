#pragma once
// The catalog of everything swkit ships: the runtime's own actions, every action family and
// every component, by class name.

#include "platform/fsm/catalog.hpp"

namespace swkit {

/// The shared catalog (built on first use, never changed afterwards).
const Catalog& builtinCatalog();

}  // namespace swkit
