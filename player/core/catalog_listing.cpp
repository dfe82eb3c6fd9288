#include <iostream>

#include "platform/fsm/catalog.hpp"
#include "player/core/catalog_markdown.hpp"
#include "player/core/player.hpp"

namespace swkit {

namespace {
Json listing(const Catalog& catalog) {
  Json all = Json::array();
  for (const auto& t : catalog.all()) {
    if (t->internal) continue;
    Json params = Json::array();
    for (const FieldDesc& f : t->fields) {
      if (f.hidden) continue;
      Json p{{"name", f.name}, {"kind", f.kind}, {"tooltip", f.tooltip}, {"required", f.required}};
      if (!f.mustCarry.empty()) p["mustCarry"] = f.mustCarry;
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
}  // namespace

void addActionsCommand(CLI::App& app, const Catalog& catalog, int& exitCode) {
  auto* cmd = app.add_subcommand("actions", "List every registered action and component with its parameters");
  auto json = std::make_shared<bool>(false);
  auto markdown = std::make_shared<bool>(false);
  auto* jf = cmd->add_flag("--json", *json, "Print the listing as JSON");
  cmd->add_flag("--markdown", *markdown, "Print the whole catalogue as Markdown (docs/actions.md)")
      ->excludes(jf);
  cmd->callback([=, &catalog, &exitCode] {
    Json all = listing(catalog);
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
