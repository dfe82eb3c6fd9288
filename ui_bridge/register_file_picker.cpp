#include "platform/fsm/catalog.hpp"

namespace swkit {

void registerFilePickerActions(Catalog& c) {
  (void)c;
}

}  // namespace swkit
