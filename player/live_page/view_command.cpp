// `swplay view TRACE.jsonl`: the live page over a recorded trace.
#include <stdlib.h>

#include <filesystem>
#include <iostream>

#include "platform/engine/bounded_json.hpp"
#include "platform/engine/text_file.hpp"
#include "platform/fsm/catalog.hpp"
#include "platform/fsm/scene_loader.hpp"
#include "player/core/scene_at_frame.hpp"
#include "player/live_page/live_page.hpp"
#include "player/live_page/session.hpp"

namespace swkit {

namespace {

/// The records of a trace file as one JSON array; nullopt (with the error written) when a line
/// is not a trace record.
std::optional<std::string> traceRecords(const std::string& tracePath, std::ostream& err) {
  std::optional<std::string> text = readTextFile(tracePath);
  if (!text) {
    err << "error: " << tracePath << ": cannot open the file\n";
    return std::nullopt;
  }
  std::string records = "[";
  size_t line = 0, start = 0, count = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    std::string_view l(text->data() + start, end - start);
    ++line;
    start = end + 1;
    if (l.find_first_not_of(" \t\r") == std::string_view::npos) continue;
    // Bounded as scenes are: a line nested past reason is refused before anything walks it.
    Json j(Json::value_t::discarded);
    try {
      j = parseBoundedJson(l);
    } catch (const JsonNestingError& e) {
      err << "error: " << tracePath << ": line " << line << ": " << e.what() << '\n';
      return std::nullopt;
    } catch (const Json::exception&) {}
    if (j.is_discarded() || !j.is_object() || !j.contains("frame") || !j["frame"].is_number_integer()) {
      err << "error: " << tracePath << ": line " << line
          << ": expected a trace record (a JSON object with \"frame\")\n";
      return std::nullopt;
    }
    records += (count++ ? "," : "") + live_page::jsonText(j);
  }
  records += "]";
  return records;
}

/// A folder of its own for the files a replayed scene writes (its saves and downloads), so that
/// scrubbing never touches the user's; removed with it.
class ScratchFolder {
public:
  ScratchFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "swplay-view-XXXXXX").string();
    if (::mkdtemp(t.data())) path_ = t;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

}  // namespace

int viewTrace(const Catalog& catalog, const std::string& tracePath, const std::string& scene,
              const LiveOptions& opt, std::ostream& out, std::ostream& err) {
  return viewTrace(catalog, tracePath, scene, SceneRoots{}, opt, out, err);
}

int viewTrace(const Catalog& catalog, const std::string& tracePath, const std::string& scene,
              const SceneRoots& roots, const LiveOptions& opt, std::ostream& out, std::ostream& err) {
  std::optional<std::string> records = traceRecords(tracePath, err);
  if (!records) return 1;
  Engine engine(&catalog);
  if (!scene.empty()) {
    try {
      loadSceneFile(engine, catalog, scene);
    } catch (const LoadError& e) {
      err << "error: " << e.what() << '\n';
      return 1;
    }
  }
  live_page::StopSignals stop;
  // The 3D view runs the scene again to the frame scrubbed to; what the run logs was in the
  // trace already, and its files go to a scratch folder unless the command names folders.
  ScratchFolder scratch;
  std::ostream quiet(nullptr);
  live_page::Session session(engine, false, std::move(*records));
  if (!scene.empty())
    session.setReplay([&catalog, &scene, &quiet, &scratch, roots] {
      SceneRoots r = roots;
      if (r.saveDir.empty()) r.saveDir = (scratch.path() / "save").string();
      if (r.cacheDir.empty()) r.cacheDir = (scratch.path() / "cache").string();
      auto replay = std::make_unique<SceneAtFrame>(catalog, quiet);
      replay->load(scene, r);
      return replay;
    });
  try {
    session.serve(opt.bind, opt.port);
  } catch (const std::exception& e) {
    err << "error: " << e.what() << '\n';
    return 1;
  }
  out << "inspector: " << session.url() << std::endl;
  session.runTrace(stop);
  session.stop();
  return 0;
}

void addViewCommand(CLI::App& app, const Catalog& catalog, int& exitCode) {
  auto* cmd =
      app.add_subcommand("view", "Serve the inspector page over a recorded trace (until interrupted)");
  auto trace = std::make_shared<std::string>();
  auto scene = std::make_shared<std::string>();
  auto opt = std::make_shared<LiveOptions>();
  auto roots = std::make_shared<SceneRoots>();
  cmd->add_option("trace", *trace, "Trace file (JSON lines, from swplay run --trace)")->required();
  cmd->add_option("--scene", *scene,
                  "The scene the trace was recorded from (for graphs and starting values)");
  cmd->add_option("--port", opt->port, "Port (default 0: a free one, printed on start)")
      ->check(CLI::Range(0, 65535));
  cmd->add_option("--inspect-bind", opt->bind, "Address to listen on (default 127.0.0.1, loopback only)");
  // The folders of the scene as the 3D view runs it again (saves and downloads: a scratch folder).
  roots->addOptions(*cmd);
  cmd->callback([=, &catalog, &exitCode] {
    exitCode = viewTrace(catalog, *trace, *scene, *roots, *opt, std::cout, std::cerr);
  });
}

}  // namespace swkit
