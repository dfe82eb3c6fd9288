#include "platform/fsm/catalog.hpp"

namespace swkit {

void registerSampleComponents(Catalog& c) {
  (void)c;
}

}  // namespace swkit
