#pragma once
// The entry point of a plugin: a shared library that adds actions and components to the catalog
// of the program that loads it (swplay --plugin LIB.so). A plugin exports one C function,
// swkit_plugin_info, written by SWKIT_PLUGIN; it tells the loader which swkit it was built against
// and how to register its types. The loader registers nothing from a plugin of another version.
//
//   SWKIT_PLUGIN("spin", [](swkit::Catalog& c) { c.addAction<Spin>(); })
//
// A plugin links no swkit library: it uses the copy of the runtime in the program that loads it
// (one registry, one set of type information), so it compiles against the headers only.

#include "platform/fsm/fwd.hpp"
#include "platform/version.hpp"

extern "C" {

/// What a plugin tells its loader. `layout` and `swkitVersion` come first in every layout.
struct SwkitPluginInfo {
  unsigned layout;                                 ///< kSwkitPluginLayout of the plugin's build
  const char* swkitVersion;                        ///< SWKIT_VERSION the plugin was built against
  const char* name;                                ///< the plugin's name, for messages
  void (*registerTypes)(swkit::Catalog& catalog);  ///< adds the plugin's actions and components
};

}  // extern "C"

/// The layout of SwkitPluginInfo; changes when its fields do.
inline constexpr unsigned kSwkitPluginLayout = 1;
/// The name of the entry point a loader looks up.
inline constexpr const char* kSwkitPluginEntry = "swkit_plugin_info";

/// Defines the plugin's entry point. NAME is a text, REGISTER anything that converts to
/// void (*)(swkit::Catalog&) (a function or a lambda without captures).
#define SWKIT_PLUGIN(NAME, REGISTER)                                                             \
  extern "C" __attribute__((visibility("default"))) const SwkitPluginInfo* swkit_plugin_info() { \
    static const SwkitPluginInfo info{kSwkitPluginLayout, SWKIT_VERSION, NAME, REGISTER};        \
    return &info;                                                                                \
  }
