#pragma once
// Scenarios: a scene run headless with expectations at given frames, checked by `swplay test`.
//
// Expectations live in a scene's input timeline ("expect" in an entry, checked at the end of
// that entry's frame), in a top-level "expect" list, in the scene's "scenarios", or in a scenario
// file that names a scene: { "scene": "../bend.json", "input": [...], "expect": [...],
// "scenarios": [...] }. Each expectation is one of: a machine's active state, a variable's value,
// a component field's value, an event sent or a log line written since the previous expectation,
// a log line not written. docs/scenarios.md describes the format.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/engine/reflect.hpp"
#include "player/core/player.hpp"

namespace swkit {

class Catalog;

/// The result of one expectation.
struct ExpectationOutcome {
  std::string path;  ///< JSON path of the expectation in its file
  int frame = 0;     ///< frame at whose end it was checked
  std::string what;  ///< what was expected, in words
  std::string seen;  ///< what was seen instead (failures)
  bool passed = false;
};

/// The results of one scenario.
struct ScenarioReport {
  std::string file;  ///< file the scenario is written in
  std::string name;
  std::string error;  ///< why the scenario could not run (a load error), else empty
  std::vector<ExpectationOutcome> outcomes;
  int passed() const;
  /// Failed expectations; a scenario that could not run counts every expectation it has (at least 1).
  int failed() const;
};

/// Runs every scenario of a parsed document: a scenario file (it has "scene", resolved from
/// `dir`) or a scene file with expectations. `roots` gives the file roots and settings.
std::vector<ScenarioReport> runScenarioDocument(const Catalog& catalog, const Json& doc,
                                                const std::string& fileName, const std::filesystem::path& dir,
                                                const RunOptions& roots);
/// Reads a file and runs its scenarios (an unreadable file is a report with an error).
std::vector<ScenarioReport> runScenarioFile(const Catalog& catalog, const std::filesystem::path& path,
                                            const RunOptions& roots);

/// Prints one line per failed expectation and the closing line "N passed, N failed"; returns
/// the number of failures.
int printReports(const std::vector<ScenarioReport>& reports, std::ostream& out);
/// A JUnit XML report of the results.
std::string junitReport(const std::vector<ScenarioReport>& reports);

/// `swplay test SCENARIO... [--junit FILE]`.
void addTestCommand(CLI::App& app, const Catalog& catalog, int& exitCode);

}  // namespace swkit
