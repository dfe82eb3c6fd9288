// The same action as a plugin for swplay: swplay run|test|check|actions --plugin libspin_plugin.so
#include <swkit/swkit.hpp>

#include "spin.hpp"

SWKIT_PLUGIN("spin", [](swkit::Catalog& c) { c.addAction<game::Spin>(); })
