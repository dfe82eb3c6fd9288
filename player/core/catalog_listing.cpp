/*
 * Turns the registered types into a JSON array and prints it for the actions subcommand. The JSON
 * output and the plain text are both made from that array, so they show the same types, parameters
 * and order; the Markdown output is made from the catalog itself by catalogMarkdown. The
 * subcommand is set up first and does its work later, in a callback that CLI11 runs once the
 * arguments are parsed.
 */
#include <iostream>

#include "platform/fsm/catalog.hpp"
#include "player/core/catalog_markdown.hpp"
#include "player/core/player.hpp"
#include "player/core/type_defaults.hpp"

namespace swkit {

Json catalogListing(const Catalog& catalog) {
  TypeDefaults defaults(catalog);
  Json all = Json::array();
  for (const auto& t : catalog.all()) {
    if (t->internal) continue;
    Json params = Json::array();
    // Indexed in step with the type's fields, hidden ones included, so the loop must skip hidden
    // fields without shifting i.
    const std::vector<Json>& values = defaults.of(*t);
    for (size_t i = 0; i < t->fields.size(); ++i) {
      const FieldDesc& f = t->fields[i];
      if (f.hidden) continue;
      // The default as a scene file writes it: a constant, { "var": null } for none, null for a
      // cleared slot (marked "cleared", since a constant holding no object is null too).
      Json p{{"name", f.name},
             {"kind", f.kind},
             {"tooltip", f.tooltip},
             {"required", f.required},
             {"default", values[i]}};
      // The keys from here on are written when they carry something, so a reader has to test for
      // them; the five above are present for each parameter.
      if (defaults.cleared(*t, i)) p["cleared"] = true;
      if (f.output) p["output"] = true;
      if (!f.mustCarry.empty()) p["mustCarry"] = f.mustCarry;
      if (!f.choices.empty()) p["choices"] = f.choices;
      if (!f.section.empty()) p["section"] = f.section;
      if (!f.title.empty()) p["title"] = f.title;
      if (!f.hint.empty()) p["hint"] = f.hint;
      params.push_back(std::move(p));
    }
    all.push_back({{"name", t->name},
                   {"role", t->role == TypeRole::Action ? "action" : "component"},
                   {"category", t->category},
                   {"description", t->description},
                   {"parameters", std::move(params)}});
  }
  return all;
}

void addActionsCommand(CLI::App& app, const Catalog& catalog, int& exitCode) {
  auto* cmd = app.add_subcommand("actions", "List every registered action and component with its parameters");
  // The flags live on the heap because parsing fills them in after this function has returned; the
  // callback's copies of the pointers keep them alive. The catalog and exitCode are captured by
  // reference and must outlive the app's parse.
  auto json = std::make_shared<bool>(false);
  auto markdown = std::make_shared<bool>(false);
  auto* jf = cmd->add_flag("--json", *json, "Print the listing as JSON");
  // Excluding the JSON flag makes CLI11 reject the two together, so the order of the tests in the
  // callback does not matter.
  cmd->add_flag("--markdown", *markdown, "Print the whole catalogue as Markdown (docs/actions.md)")
      ->excludes(jf);
  cmd->callback([=, &catalog, &exitCode] {
    Json all = catalogListing(catalog);
    if (*markdown) {
      std::cout << catalogMarkdown(catalog);
    } else if (*json) {
      std::cout << all.dump(2) << '\n';
    } else {
      for (const Json& t : all) {
        std::cout << t["name"].get<std::string>() << " (" << t["role"].get<std::string>() << ", "
                  << t["category"].get<std::string>() << "): " << t["description"].get<std::string>() << '\n';
        for (const Json& p : t["parameters"]) {
          std::cout << "  " << p["name"].get<std::string>() << " : " << p["kind"].get<std::string>();
          if (p["required"].get<bool>()) std::cout << " (required)";
          // An optional key, hence the contains test; the required flag and the tooltip are read
          // directly because the listing writes them for each parameter.
          if (p.contains("mustCarry"))
            std::cout << " [must carry " << p["mustCarry"].get<std::string>() << "]";
          if (!p["tooltip"].get<std::string>().empty()) std::cout << " - " << p["tooltip"].get<std::string>();
          std::cout << '\n';
        }
      }
    }
    exitCode = 0;
  });
}

}  // namespace swkit
