// A plugin that says it was built against an older swkit. Loaders refuse it before registering
// anything: its registration ends the process if it is ever called.
#include <cstdlib>

#include "platform/fsm/plugin.hpp"

namespace {
void registerTypes(swkit::Catalog&) { std::abort(); }
}  // namespace

extern "C" __attribute__((visibility("default"))) const SwkitPluginInfo* swkit_plugin_info() {
  static const SwkitPluginInfo info{kSwkitPluginLayout, "0.1.0", "old", registerTypes};
  return &info;
}
