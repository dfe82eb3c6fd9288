// swplay pack SRC.json OUT: builds a content pack from a source file of named object trees.
//
//   { "main": "Crate",                       (optional: the first asset)
//     "assets": { "Crate": { "name": "Crate", "components": [...], "children": [...] },
//                 "Lamp":  { "name": "Lamp", ... } } }
//
// Every asset is loaded into a scratch engine first, so a tree that would not instantiate is
// reported with its JSON path and no pack is written. Assets are self-contained: object paths in
// an asset name objects of that asset.

#include <cstdint>
#include <iostream>
#include <span>

#include <fmt/format.h>

#include "platform/engine/content_pack.hpp"
#include "platform/engine/text_file.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "platform/save/save_error.hpp"
#include "platform/save/save_file.hpp"
#include "player/core/player.hpp"

namespace swkit {

namespace {

// The pack is written as the save library writes save files: a temporary file in the same
// folder, flushed to disk (fsync), renamed over OUT, then the folder flushed, so a crash leaves
// either the old pack or the new one. The folder must exist: the pack goes where it is asked to.
void writeAtomically(const std::filesystem::path& out, const std::string& bytes) {
  std::error_code ec;
  const std::filesystem::path folder = out.has_parent_path() ? out.parent_path() : std::filesystem::path(".");
  if (!std::filesystem::is_directory(folder, ec)) throw LoadError(out.string(), "", "cannot write the file");
  try {
    save::writeFileAtomically(out,
                              std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  } catch (const save::SaveError& e) {
    throw LoadError(out.string(), "", std::string("cannot write the file: ") + e.what());
  }
}

}  // namespace

int buildPack(const Catalog& catalog, const std::filesystem::path& source,
              const std::filesystem::path& output, std::ostream& out, std::ostream& err) {
  try {
    const std::string file = source.string();
    Json doc = parseJson(readSceneText(source, sceneMaxBytes()), file);
    if (!doc.is_object()) throw LoadError(file, "", "expected an object with \"assets\" (and \"main\")");
    for (auto& [key, v] : doc.items())
      if (key != "assets" && key != "main" && key != "comment")
        throw LoadError(file, "/" + key, "unknown key (expected \"assets\", \"main\" or \"comment\")");
    auto assets = doc.find("assets");
    if (assets == doc.end() || !assets->is_object() || assets->empty())
      throw LoadError(file, "/assets", "expected an object of one or more assets by name");
    std::string main = assets->begin().key();
    if (auto m = doc.find("main"); m != doc.end()) {
      if (!m->is_string()) throw LoadError(file, "/main", "expected the name of an asset");
      main = m->get<std::string>();
      if (!assets->contains(main)) throw LoadError(file, "/main", "no asset is named \"" + main + "\"");
    }

    std::vector<PackSource> sources;
    for (auto& [name, tree] : assets->items()) {
      const std::string path = "/assets/" + name;
      if (!tree.is_object()) throw LoadError(file, path, "expected an object tree (a JSON object)");
      Engine scratch(&catalog);
      try {
        loadObjectTree(scratch, catalog, tree, nullptr, file);
      } catch (const LoadError& e) {
        throw LoadError(file, path + e.jsonPath, e.message);
      }
      sources.push_back({name, tree});
    }
    std::string bytes;
    try {
      bytes = writeContentPack(sources, main);
    } catch (const PackError& e) {
      throw LoadError(file, "/assets", e.what());
    }
    writeAtomically(output, bytes);
    out << fmt::format("wrote {}: {} asset{}, main asset \"{}\", {} bytes\n", output.string(), sources.size(),
                       sources.size() == 1 ? "" : "s", main, bytes.size());
    return 0;
  } catch (const LoadError& e) {
    err << "error: " << e.what() << '\n';
    return 1;
  }
}

void addPackCommand(CLI::App& app, const Catalog& catalog, int& exitCode) {
  auto* cmd = app.add_subcommand("pack", "Build a content pack from a JSON file of named object trees");
  auto source = std::make_shared<std::string>();
  auto output = std::make_shared<std::string>();
  cmd->add_option("source", *source,
                  "Source file: { \"main\": NAME, \"assets\": { NAME: object tree, ... } }")
      ->required()
      ->type_name("SRC.json");
  cmd->add_option("output", *output, "Pack file to write")->required()->type_name("OUT");
  cmd->callback(
      [=, &catalog, &exitCode] { exitCode = buildPack(catalog, *source, *output, std::cout, std::cerr); });
}

}  // namespace swkit
