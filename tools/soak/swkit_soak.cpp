// swkit_soak: runs the soak scene (tools/soak/soak_scene.hpp) and prints its figures. Exit
// status: 0 memory stayed flat and every machine did what it should, 1 it did not, 2 usage error.
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>

#include <CLI/CLI.hpp>

#include "catalog/builtin_catalog.hpp"
#include "tools/soak/soak_run.hpp"

// Binds the command-line options to a SoakConfig, then takes one of two paths: it writes the built
// scene out as a file, or runs the soak and prints its report. Both paths go through one wrapper
// that turns exceptions into a message on stderr and an exit status. The settings dt, restSeconds
// and network have no option here and keep their defaults.
int main(int argc, char** argv) {
  // The options hold references to these fields, and capture_default_str() reads them at
  // registration, so the defaults shown in the help are the struct's own initial values.
  swkit::soak::SoakConfig config;
  CLI::App app{"swkit_soak: thousands of state machines for thousands of frames; memory must stay flat"};
  app.add_option("--machines", config.machines, "State machines in the scene")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--frames", config.frames, "Frames to run")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--warmup", config.warmup, "Frame of the first memory reading; allocations count after it")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_option("--sample-every", config.sampleEvery, "Frames between memory readings (0: only the two)")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_option("--periodic", config.periodicCopies, "Machines of each periodic kind (0: none)")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_option("--movers", config.movers, "MoveTargetDemo samples")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  app.add_option("--threads", config.threads,
                 "Threads that run the machines (1: every machine on one thread)")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  app.add_flag(
      "--compressed-unload", config.compressedUnload,
      "Every pack machine unloads only the packs' data, keeping the loaded assets (otherwise half do)");
  std::string sceneFile;
  app.add_option("--write-scene", sceneFile,
                 "Write the scene as a scene file and exit (a big scene for `swplay run`; with --periodic 0 "
                 "--movers 0 it needs no servers)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 also throws for --help, where exit() prints the text and returns 0; its various error
    // codes all become 2.
    return app.exit(e) == 0 ? 0 : 2;
  }
  // A bad setting is a usage error (2); any other failure is 1.
  auto reported = [](auto&& job) {
    // std::invalid_argument derives from std::exception, so its handler has to come first or bad
    // settings would return 1. The job must return int to match the other returns.
    try {
      return job();
    } catch (const std::invalid_argument& e) {
      std::fprintf(stderr, "swkit_soak: %s\n", e.what());
      return 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "swkit_soak: %s\n", e.what());
      return 1;
    }
  };
  if (!sceneFile.empty()) {
    return reported([&] {
      const swkit::soak::SoakScene scene = swkit::soak::buildSoakScene(config, swkit::builtinCatalog(), {});
      std::ofstream out(sceneFile, std::ios::trunc);
      out << scene.doc.dump() << '\n';
      // A failed open leaves the stream in a failed state, so this one test after the flush covers
      // opening as well as writing.
      if (!out.flush()) throw std::runtime_error("cannot write " + sceneFile);
      return 0;
    });
  }
  // Checked only for a run, after the scene-writing path has returned. Equal values are refused
  // too: --frames 500 with the default warm-up of 1000 ends here, as does --frames 1000.
  if (config.warmup >= config.frames) {
    std::fprintf(stderr, "swkit_soak: --warmup (%d) must be below --frames (%d)\n", config.warmup,
                 config.frames);
    return 2;
  }
  return reported([&] {
    const swkit::soak::SoakReport report = swkit::soak::runSoak(config);
    std::fputs(swkit::soak::formatReport(report).c_str(), stdout);
    // The report is printed before the verdict is taken, so a failing run still shows its figures.
    return report.ok() ? 0 : 1;
  });
}
