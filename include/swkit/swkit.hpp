#pragma once
// swkit's one public include: everything an action, a component, a plugin or a host program needs.
//
//   #include <swkit/swkit.hpp>
//
// - An action: StateAction and its hooks, the slots (FloatVar, Vector3Var, ...) with the traits
//   that load them from scene files, OwnerDefault, StateEvent, Key, Describe for the one
//   declaration of its parameters.
// - A component: Component, SceneObject and its transform, the math types, the log, routines.
// - A plugin: SWKIT_PLUGIN and the Catalog it registers into.
// - A host program: Engine, the built-in catalog, scene loading and dumping, StateMachine.
//
// The headers of the built-in families (deformer components, widgets, stores, ...) stay one include
// each, by their folder in the tree ("platform/deformer/plico_bend.hpp"), for code that uses a
// family's types directly; the installed package puts them under include/swkit/ in the same folders.
// Headers named *_internal.hpp and names in namespace swkit::detail are not part of the surface.

#include "platform/version.hpp"

#include "platform/engine/camera.hpp"
#include "platform/engine/component.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/mesh.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/reflect.hpp"
#include "platform/engine/routine.hpp"
#include "platform/engine/scene_object.hpp"
#include "platform/engine/texture.hpp"

#include "platform/fsm/action.hpp"
#include "platform/fsm/basic_actions.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/component_cache.hpp"
#include "platform/fsm/fsm_traits.hpp"
#include "platform/fsm/plugin.hpp"
#include "platform/fsm/runtime.hpp"
#include "platform/fsm/scene_dump.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/fsm/slots.hpp"
#include "platform/fsm/state_machine.hpp"
#include "platform/fsm/variable.hpp"

#include "catalog/builtin_catalog.hpp"
