#pragma once
// Registration of the widget bridge and the file-browser families into a catalog.

#include "platform/fsm/fwd.hpp"

namespace swkit {

/// Registers the widget toolkit, the widget actions and the widget-notification forwarder.
void registerUiBridge(Catalog& c);
/// Registers the file-browser sample, its actions and their timeline keys.
void registerFilePickerActions(Catalog& c);

}  // namespace swkit
