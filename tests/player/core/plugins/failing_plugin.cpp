// A plugin whose registration fails half-way: it adds Spin, then Spin again, which the catalog
// refuses. The loader must take the first Spin back out.
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/plugin.hpp"
#include "spin.hpp"

SWKIT_PLUGIN("failing", [](swkit::Catalog& c) {
  c.addAction<game::Spin>();
  c.addAction<game::Spin>();
})
