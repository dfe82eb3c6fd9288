#pragma once
// The catalogue as a Markdown page (docs/actions.md), from the same declarations the scene
// loader reads: every action and component by category, with its description and its
// parameters in declaration order (kind, default on reset, required flag, component check,
// tooltip).

#include <string>

namespace swkit {

class Catalog;

std::string catalogMarkdown(const Catalog& catalog);

}  // namespace swkit
