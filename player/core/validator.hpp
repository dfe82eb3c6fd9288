#pragma once
// The scene validator behind `swplay check` and `swplay run --strict`: loads a scene without
// running a frame and reports silent misconfiguration, each finding with its JSON path.
//
// Errors: transitions to unknown states, bindings to unknown variables or of the wrong kind,
// required parameters left out, targets that lack the component an action needs, failed
// configuration checks of a type (TypeInfo::check), events an action sends that no state
// handles, timeline events to a machine that does not exist, and any other load error.
// Warnings: events handled only in other states than the sender's, timeline events nobody
// handles, transitions on events nothing sends, FINISHED transitions on states whose every
// action repeats every frame, and states that cannot be reached.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/engine/reflect.hpp"

namespace swkit {

class Catalog;
class StateMachine;

struct CheckIssue {
  enum class Level { Error, Warning };
  Level level = Level::Error;
  std::string file;
  std::string path;  ///< JSON path of what the finding is about ("" for the whole file)
  std::string message;
  bool isError() const { return level == Level::Error; }
};

/// Indexes of the states of a loaded machine that no chain of transitions from its start state
/// (or a global transition) reaches, in state order.
std::vector<size_t> unreachableStates(const StateMachine& m);

/// "error: FILE: /json/path: message" (the format of load errors), or "warning: ...".
std::string formatIssue(const CheckIssue& i);

/// Checks a scene document; `fileName` names it in the findings.
std::vector<CheckIssue> checkScene(const Catalog& catalog, const Json& doc, const std::string& fileName);
/// The same, with the folder the scene's relative names resolve from (the scene file's folder).
std::vector<CheckIssue> checkScene(const Catalog& catalog, const Json& doc, const std::string& fileName,
                                   const std::filesystem::path& sceneDir);
/// The variable kind ("float", "sceneObject") a parameter of a declared kind ("FloatVar",
/// "OwnerDefault") reads when it is bound to a variable; "" when it takes none.
std::string boundKindName(std::string_view declaredKind);
/// Reads and checks a scene file (an unreadable file or malformed JSON is an error).
std::vector<CheckIssue> checkSceneFile(const Catalog& catalog, const std::filesystem::path& path);
/// Prints the findings and the closing line "N errors, N warnings"; returns the error count.
int printIssues(const std::vector<CheckIssue>& issues, std::ostream& out);

/// `swplay check SCENE...`.
void addCheckCommand(CLI::App& app, const Catalog& catalog, int& exitCode);
/// Adds `--strict` to the run subcommand: the scene is checked first and not run on an error.
void addStrictOption(CLI::App& run, const Catalog& catalog);

}  // namespace swkit
