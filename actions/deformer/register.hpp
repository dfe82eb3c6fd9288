#pragma once
// Registration of the deformer control families into a catalog: each function registers its
// members and the deformer components they drive.

#include "platform/fsm/fwd.hpp"

namespace swkit {

/// Registers the shape modifier members (modifiers.hpp) and their deformer components.
void registerModifierActions(Catalog& c);
/// Registers the warp members, the warp binding member (warps.hpp) and their deformer components.
void registerWarpActions(Catalog& c);
/// Registers the path, surface, texture and playback members (path_surface.hpp) and their
/// deformer components.
void registerPathSurfaceActions(Catalog& c);
/// Registers the morph channel actions (morph.hpp) and the morph component.
void registerMorphActions(Catalog& c);

}  // namespace swkit
