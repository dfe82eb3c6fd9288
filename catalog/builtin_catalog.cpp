/*
 * Builds a catalog by passing one object through each family's registration function in turn, and
 * keeps one finished copy for the whole process.
 */
#include "catalog/builtin_catalog.hpp"

#include "actions/deformer/modifiers.hpp"

namespace swkit {

// Each family registers its actions, components and timeline keys.
void registerWarpActions(Catalog& c);
void registerPathSurfaceActions(Catalog& c);
void registerMorphActions(Catalog& c);
void registerCameraActions(Catalog& c);
void registerPersistenceActions(Catalog& c);
void registerContentPackActions(Catalog& c);
void registerSampleComponents(Catalog& c);
void registerUiBridge(Catalog& c);
void registerFilePickerActions(Catalog& c);

// A new family needs a declaration above and a call here; a declaration alone registers nothing.
void registerBuiltinFamilies(Catalog& c) {
  registerModifierActions(c);
  registerWarpActions(c);
  registerPathSurfaceActions(c);
  registerMorphActions(c);
  registerCameraActions(c);
  registerPersistenceActions(c);
  registerContentPackActions(c);
  registerSampleComponents(c);
  registerUiBridge(c);
  registerFilePickerActions(c);
}

namespace {
Catalog makeCatalog() {
  Catalog c;
  registerBuiltinFamilies(c);
  return c;
}
}  // namespace

const Catalog& builtinCatalog() {
  // Initialized once even if several threads make the first call; the reference dangles once
  // statics are destroyed at exit.
  static const Catalog catalog = makeCatalog();
  return catalog;
}

}  // namespace swkit
