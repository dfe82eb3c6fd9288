// swplay's command line: the README's synopsis is the one the options make, a word that is not a
// subcommand is named with the nearest one, each subcommand's help is its own, and every
// subcommand that loads a scene takes --plugin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "catalog/builtin_catalog.hpp"
#include "platform/fsm/catalog.hpp"
#include "player/core/command_line.hpp"
#include "player/core/plugins.hpp"

namespace swkit {
namespace {

// The fixture builds swplay's whole command line over a catalog of the built-in families, and most
// tests then question the CLI::App without parsing anything. Help texts, synopsis and option
// lookups all come from that one app, so they follow the options as registered. The plugin set
// stands before the catalog and so is destroyed after it, and the app, which is handed both, goes
// before either.
struct CommandLine : ::testing::Test {
  PluginSet plugins;
  Catalog catalog;
  CLI::App app{"swplay"};
  int exitCode = 0;
  CommandLine() {
    registerBuiltinFamilies(catalog);
    addSwplayCommands(app, catalog, plugins, exitCode);
  }
};

/// The first fenced block after the "## swplay" heading of README.md.
std::string readmeSynopsis() {
  // Without SWKIT_SOURCE_DIR the README is sought in the working directory; one that cannot be
  // opened gives an empty block.
  const char* src = std::getenv("SWKIT_SOURCE_DIR");
  std::ifstream in(std::filesystem::path(src ? src : ".") / "README.md");
  std::string line, block;
  bool section = false, inside = false;
  while (std::getline(in, line)) {
    // Every second-level heading sets the flag again, so the next one ends the section. A "### "
    // heading does not match the prefix and stays inside it.
    if (line.starts_with("## ")) section = line == "## swplay";
    if (!section) continue;
    if (line.starts_with("```")) {
      if (inside) return block;
      inside = true;
      continue;
    }
    // getline drops the newline, so it is put back; the synopsis has to end in one as well.
    if (inside) block += line + '\n';
  }
  return block;
}

TEST_F(CommandLine, TheReadmeSynopsisIsTheOneTheOptionsMake) {
  EXPECT_EQ(readmeSynopsis(), synopsis(app))
      << "README.md's synopsis (the block after \"## swplay\") differs from the options; it should read:\n"
      << synopsis(app);
}

TEST_F(CommandLine, AWordThatIsNoSubcommandIsNamedWithTheNearestOne) {
  struct Case {
    const char* word;
    const char* says;  // nullptr: not an unknown subcommand
  };
  for (const Case& c :
       {Case{"runn", "unknown subcommand \"runn\"; did you mean \"run\"?"},
        Case{"tset", "did you mean \"test\"?"}, Case{"chek", "did you mean \"check\"?"},
        Case{"grpah", "did you mean \"graph\"?"}, Case{"inpsect", "did you mean \"inspect\"?"},
        Case{"action", "did you mean \"actions\"?"},
        Case{"bogus", "unknown subcommand \"bogus\" (subcommands: run, inspect,"}, Case{"run", nullptr},
        Case{"pack", nullptr}, Case{"--help", nullptr}, Case{"--version", nullptr}}) {
    std::string said = unknownSubcommand(app, c.word);
    if (!c.says) {
      EXPECT_EQ(said, "") << c.word;
      continue;
    }
    EXPECT_NE(said.find(c.says), std::string::npos) << c.word << ": " << said;
  }
  // The table only proves that a text is present, so the absence of a guess needs its own check.
  EXPECT_EQ(unknownSubcommand(app, "bogus").find("did you mean"), std::string::npos)
      << "a word like no subcommand gets no guess";
}

TEST_F(CommandLine, EachSubcommandHasItsOwnHelp) {
  // With a filter CLI11 returns the registered subcommands; without one it would return only those
  // parsed, here none.
  for (const CLI::App* cmd : app.get_subcommands([](const CLI::App*) { return true; })) {
    std::string help = cmd->help();
    EXPECT_NE(help.find(cmd->get_description()), std::string::npos) << cmd->get_name() << ":\n" << help;
    EXPECT_NE(help.find("Usage: " + cmd->get_name()), std::string::npos) << help;
  }
  std::string inspect = app.get_subcommand("inspect")->help();
  // The space after "--inspect" matters: without it the search would hit "--inspect-bind", which
  // inspect does have.
  for (const char* runOnly : {"--until", "--fail-on", "--watch", "--timeout", "--inspect ", "--realtime"})
    EXPECT_EQ(inspect.find(runOnly), std::string::npos) << runOnly << " is no option of inspect:\n"
                                                        << inspect;
  for (const char* own : {"--port", "--inspect-bind", "--trace-vars", "--dump"})
    EXPECT_NE(inspect.find(own), std::string::npos) << own;
  // What does not go together is in run's help, not only in the docs.
  std::string run = app.get_subcommand("run")->help();
  EXPECT_NE(run.find("Excludes: --until --fail-on --watch"), std::string::npos) << run;
}

TEST_F(CommandLine, EverySubcommandThatLoadsASceneTakesPlugins) {
  for (std::string_view name : kPluginSubcommands)
    EXPECT_NE(app.get_subcommand(std::string(name))->get_option_no_throw("--plugin"), nullptr) << name;
}

TEST_F(CommandLine, OptionsThatDoNotGoTogetherAreAUsageError) {
  for (const char* line : {"run x.json --until frame:3 --realtime", "run x.json --fail-on frame:3 --inspect",
                           "run x.json --watch --trace-vars", "run x.json --fail-on nonsense"}) {
    // A new app for each line keeps one parse from affecting the next.
    CLI::App fresh{"swplay"};
    PluginSet p;
    Catalog c;
    int code = -1;
    addSwplayCommands(fresh, c, p, code);
    // The false tells CLI11 that the line does not begin with the program's name.
    EXPECT_THROW(fresh.parse(line, false), CLI::ParseError) << line;
    EXPECT_EQ(code, -1) << line << ": nothing ran";
  }
}

}  // namespace
}  // namespace swkit
