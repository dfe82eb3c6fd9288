#pragma once
// Where swplay keeps what a run writes when no option names a folder: the user's data and cache
// folders (XDG base directories), never the working folder, so a run inside a checkout leaves it
// as it was.
//
//   save folder   $XDG_DATA_HOME/swkit/save   (default ~/.local/share/swkit/save)
//   cache folder  $XDG_CACHE_HOME/swkit       (default ~/.cache/swkit)
//
// A relative XDG_* value is ignored, as the base-directory rules say. Without HOME either, the
// folders fall back to ./save and ./cache.

#include <filesystem>

namespace swkit {

/// The default save folder.
std::filesystem::path defaultSaveDir();
/// The default download-cache folder.
std::filesystem::path defaultCacheDir();

}  // namespace swkit
