#include "catalog/builtin_catalog.hpp"

#include "actions/deformer/modifiers.hpp"

namespace swkit {

namespace {
Catalog makeCatalog() {
  Catalog c;
  registerModifierActions(c);
  return c;
}
}  // namespace

const Catalog& builtinCatalog() {
  static const Catalog catalog = makeCatalog();
  return catalog;
}

}  // namespace swkit
