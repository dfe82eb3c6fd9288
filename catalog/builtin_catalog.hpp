#pragma once
// The catalog of everything swkit ships: the runtime's own actions, every action family and
// every component, by class name.

#include "platform/fsm/catalog.hpp"

namespace swkit {

/// Registers every action family and component swkit ships into `c`, which already holds the
/// runtime's own types (a new Catalog does). A program with types of its own builds its catalog
/// with this, then adds them.
void registerBuiltinFamilies(Catalog& c);

/// The shared catalog (built on first use, never changed afterwards).
const Catalog& builtinCatalog();

}  // namespace swkit
