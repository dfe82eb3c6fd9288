/*
 * Opens shared libraries and lets them register types in the catalog, undoing a registration that
 * throws. The library's entry function yields a record whose layout, version and callback are
 * checked in that order before the callback runs. A local guard owns the handle until the load
 * succeeds; then the set owns it and closes it on destruction. The command-line option feeds its
 * paths through the same load.
 */
#include "player/core/plugins.hpp"

#include <dlfcn.h>

#include <cstring>
#include <exception>
#include <iostream>

#include <fmt/format.h>

#include "platform/fsm/catalog.hpp"
#include "platform/fsm/plugin.hpp"

namespace swkit {

namespace {
// Closes a library on every path that refuses it.
struct Handle {
  void* h = nullptr;
  ~Handle() {
    if (h) dlclose(h);
  }
};
}  // namespace

PluginSet::~PluginSet() {
  for (auto it = handles_.rbegin(); it != handles_.rend(); ++it) dlclose(*it);
}

std::string PluginSet::load(const std::filesystem::path& path, Catalog& catalog) {
  const std::string file = path.string();
  // A name without a slash would be searched for on the library path; a plugin is a file.
  const std::string opened = path.has_parent_path() ? file : "./" + file;
  // RTLD_NOW resolves function symbols here, so a missing one fails the load instead of a later
  // call. RTLD_LOCAL keeps the plugin's symbols from resolving those of libraries loaded after it.
  Handle lib{dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL)};
  if (!lib.h) {
    // Read once into a variable: dlerror clears its message, so a second call would return null.
    const char* why = dlerror();
    throw PluginError(fmt::format("plugin {}: cannot load it: {}", file, why ? why : "unknown error"));
  }
  using Entry = const SwkitPluginInfo* (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(lib.h, kSwkitPluginEntry));
  if (!entry)
    throw PluginError(
        fmt::format("plugin {}: not a swkit plugin (it has no {} function)", file, kSwkitPluginEntry));
  const SwkitPluginInfo* info = entry();
  // The layout comes first because the other fields mean what this program expects only when it
  // matches.
  if (!info || info->layout != kSwkitPluginLayout || !info->swkitVersion)
    throw PluginError(
        fmt::format("plugin {}: built for another swkit plugin interface; rebuild it against swkit {}", file,
                    SWKIT_VERSION));
  if (std::strcmp(info->swkitVersion, SWKIT_VERSION) != 0)
    throw PluginError(
        fmt::format("plugin {}: built against swkit {}, but this program is swkit {}; rebuild it against "
                    "swkit {}",
                    file, info->swkitVersion, SWKIT_VERSION, SWKIT_VERSION));
  const std::string name = info->name ? info->name : path.stem().string();
  if (!info->registerTypes) throw PluginError(fmt::format("plugin {}: registers nothing", file));

  // These sizes mark where the plugin's entries begin: if 40 types grow to 43 before a throw, the
  // rollback cuts back to 40.
  const size_t types = catalog.all().size();
  const size_t keys = catalog.timelineKeys.size();
  try {
    info->registerTypes(catalog);
  } catch (const std::exception& e) {
    // Undo what the plugin registered before it failed, while its code is still loaded.
    catalog.truncate(types);
    catalog.timelineKeys.resize(keys);
    // The message is copied while the library is still open; `lib` closes it only once this throw
    // leaves the function.
    throw PluginError(fmt::format("plugin {}: registering its types failed: {}", file, e.what()));
  } catch (...) {
    catalog.truncate(types);
    catalog.timelineKeys.resize(keys);
    throw PluginError(fmt::format("plugin {}: registering its types failed", file));
  }
  handles_.push_back(lib.h);
  // Without this the guard would close the library that the set now holds.
  lib.h = nullptr;
  return name;
}

void addPluginOption(CLI::App& cmd, PluginSet& plugins, Catalog& catalog) {
  // The callback keeps references, so `plugins` and `catalog` must outlive the parsing.
  cmd.add_option_function<std::vector<std::string>>(
         "--plugin",
         [&plugins, &catalog](const std::vector<std::string>& paths) {
           for (const std::string& p : paths) {
             try {
               plugins.load(p, catalog);
             } catch (const PluginError& e) {
               std::cerr << "error: " << e.what() << '\n';
               throw CLI::RuntimeError(1);
             }
           }
         },
         "Load a shared library that adds actions and components (repeatable)")
      ->type_name("LIB.so")
      ->allow_extra_args(false);
}

}  // namespace swkit
