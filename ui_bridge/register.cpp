#include "platform/fsm/catalog.hpp"

namespace swkit {

void registerUiBridge(Catalog& c) {
  (void)c;
}

}  // namespace swkit
