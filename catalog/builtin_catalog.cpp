#include "catalog/builtin_catalog.hpp"

// Each family declares its registration function in its own header, beside the file that
// defines it, so a declaration that does not match the definition fails to compile.
#include "actions/camera/register.hpp"
#include "actions/deformer/register.hpp"
#include "actions/persistence/register.hpp"
#include "components/register.hpp"
#include "content_packs/register.hpp"
#include "ui_bridge/register.hpp"

namespace swkit {

// Each family registers its actions, components and timeline keys.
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
