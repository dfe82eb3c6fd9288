#include "player/core/command_line.hpp"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <vector>

#include <fmt/format.h>

#include "platform/version.hpp"
#include "player/core/graph.hpp"
#include "player/core/player.hpp"
#include "player/core/plugins.hpp"
#include "player/live_page/live_page.hpp"

namespace swkit {

void addSwplayCommands(CLI::App& app, Catalog& catalog, PluginSet& plugins, int& exitCode) {
  app.require_subcommand(1);
  app.set_version_flag("--version", std::string("swplay ") + swkit::kVersion,
                       "Print the swkit version and exit");
  addRunCommand(app, catalog, exitCode);  // run and inspect
  addViewCommand(app, catalog, exitCode);
  addGraphCommand(app, catalog, exitCode);
  addActionsCommand(app, catalog, exitCode);
  addTestCommand(app, catalog, exitCode);
  addCheckCommand(app, catalog, exitCode);
  addPackCommand(app, catalog, exitCode);
  addRenderCommand(app, catalog, exitCode);
  addExportCommand(app, catalog, exitCode);
  for (const char* name : {"run", "inspect", "edit"}) addStrictOption(*app.get_subcommand(name), catalog);
  for (std::string_view name : kPluginSubcommands)
    addPluginOption(*app.get_subcommand(std::string(name)), plugins, catalog);
}

namespace {

/// An option's value as the synopsis writes it: "N", "COND" (CLI11 adds its checks after a ':').
std::string typeWord(const CLI::Option& o) {
  std::string t = o.get_type_name();
  return t.substr(0, t.find(':'));
}

/// How an option is written in a synopsis: "[--frames N]", "[--until COND]...", "[--quiet]".
std::string optionWord(const CLI::Option& o) {
  std::string name = o.get_lnames().empty() ? "-" + o.get_snames().front() : "--" + o.get_lnames().front();
  if (std::string type = typeWord(o); !type.empty() && o.get_type_size_max() > 0) name += " " + type;
  return "[" + name + "]" + (o.get_expected_max() > 1 ? "..." : "");
}

/// A positional: its type name when one was given ("SCENE"), else its name in capitals.
std::string positionalWord(const CLI::Option& o) {
  std::string word = typeWord(o);
  if (word.empty() || word == "TEXT") {
    word = o.get_name();
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::toupper(c); });
  }
  return word + (o.get_expected_max() > 1 ? "..." : "");
}

/// Words after "swplay NAME", wrapped under the first one at 100 columns.
void wrap(std::string& out, const std::string& head, const std::vector<std::string>& words) {
  constexpr size_t kWidth = 100;
  std::string line = head;
  const std::string indent(head.size(), ' ');
  bool empty = true;  // no word on this line yet
  for (const std::string& w : words) {
    if (!empty && line.size() + 1 + w.size() > kWidth) {
      out += line + '\n';
      line = indent;
    }
    line += ' ' + w;
    empty = false;
  }
  out += line + '\n';
}

/// "a, b and c" (with `last` " and ") or "a, b or c".
std::string nameList(const std::vector<std::string>& names, const char* last) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i)
    s += (i == 0 ? "" : i + 1 == names.size() ? last : ", ") + names[i];
  return s;
}

size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string synopsis(const CLI::App& app) {
  std::string out;
  for (const CLI::App* cmd : app.get_subcommands([](const CLI::App*) { return true; })) {
    std::vector<std::string> words;
    std::vector<const CLI::Option*> options = cmd->get_options();
    for (const CLI::Option* o : options)
      if (o->get_positional()) words.push_back(positionalWord(*o));
    // Options that exclude others, each pair once (from the option that comes first), grouped by
    // what they exclude: "--until and --watch do not go with --realtime or --inspect".
    std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> excludes;
    auto position = [&](const CLI::Option* x) { return std::find(options.begin(), options.end(), x); };
    for (const CLI::Option* o : options) {
      if (o->get_positional() || o == cmd->get_help_ptr()) continue;
      words.push_back(optionWord(*o));
      std::vector<const CLI::Option*> later;
      for (const CLI::Option* x : o->get_excludes())
        if (position(x) > position(o)) later.push_back(x);
      std::sort(later.begin(), later.end(), [&](auto* a, auto* b) { return position(a) < position(b); });
      std::vector<std::string> names;
      for (const CLI::Option* x : later) names.push_back(x->get_name());
      if (names.empty()) continue;
      auto same = std::find_if(excludes.begin(), excludes.end(), [&](auto& e) { return e.second == names; });
      if (same == excludes.end())
        excludes.push_back({{o->get_name()}, names});
      else
        same->first.push_back(o->get_name());
    }
    wrap(out, "swplay " + cmd->get_name(), words);
    for (const auto& [first, others] : excludes)
      out += "    # " + nameList(first, " and ") + (first.size() > 1 ? " do" : " does") + " not go with " +
             nameList(others, " or ") + '\n';
  }
  out += "swplay --version\n";
  return out;
}

std::string unknownSubcommand(const CLI::App& app, std::string_view word) {
  if (word.empty() || word.front() == '-') return {};
  std::vector<std::string> names;
  for (const CLI::App* cmd : app.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(cmd->get_name());
  if (std::find(names.begin(), names.end(), word) != names.end()) return {};
  std::string nearest;
  size_t best = std::string::npos;
  for (const std::string& n : names)
    if (size_t d = editDistance(word, n); d < best) {
      best = d;
      nearest = n;
    }
  std::string all;
  for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
  // A near miss (a typo, a letter too many or too few) is named; a word like no subcommand is not.
  if (best <= std::max<size_t>(2, word.size() / 3))
    return fmt::format("unknown subcommand \"{}\"; did you mean \"{}\"? (subcommands: {})", word, nearest,
                       all);
  return fmt::format("unknown subcommand \"{}\" (subcommands: {}; swplay --help describes them)", word, all);
}

}  // namespace swkit
