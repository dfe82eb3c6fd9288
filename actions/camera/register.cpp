#include "platform/fsm/catalog.hpp"

namespace swkit {

void registerCameraActions(Catalog& c) {
  (void)c;
}

}  // namespace swkit
