#pragma once
// Shared pieces of the content-pack tests: a temporary folder, a sample pack, a server that serves
// packs by path and counts requests, and stepping an engine until something holds.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "catalog/builtin_catalog.hpp"
#include "platform/engine/content_pack.hpp"
#include "platform/engine/engine.hpp"
#include "tests/support/http_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace swkit::test {

inline void writeFile(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

/// "Crate" (the main asset, with a position and a tag) and "Lamp" (with a child "Bulb").
inline std::string samplePack() {
  return writeContentPack(
      {{"Crate", Json::parse(R"({"name": "Crate", "tag": "Prop", "transform": {"position": [1, 2, 3]}})")},
       {"Lamp", Json::parse(R"({"name": "Lamp", "children": [{"name": "Bulb"}]})")}},
      "Crate");
}

/// Serves pack files by path; any other path is a 404. A path can be given a scripted reply.
class PackServer {
public:
  PackServer() : server_([this](const HttpExchange& ex) { return answer(ex); }) {}
  void put(const std::string& path, std::string bytes) {
    std::lock_guard<std::mutex> l(mutex_);
    files_[path] = std::move(bytes);
  }
  void script(const std::string& path, ScriptedReply r) {
    std::lock_guard<std::mutex> l(mutex_);
    scripted_[path] = std::move(r);
  }
  std::string url(std::string_view path) const { return server_.url(path); }
  int requests() const { return server_.requests(); }
  void stop() { server_.stop(); }

private:
  ScriptedReply answer(const HttpExchange& ex) {
    std::lock_guard<std::mutex> l(mutex_);
    if (auto s = scripted_.find(ex.target); s != scripted_.end()) return s->second;
    if (auto f = files_.find(ex.target); f != files_.end()) return reply(200, f->second);
    return reply(404, "no such pack");
  }
  std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, ScriptedReply> scripted_;
  TestHttpServer server_;  // last: its thread stops before the maps go
};

/// Steps frames of 1/60 s until `done` holds or `seconds` of wall time pass; returns `done()`.
inline bool stepUntil(Engine& e, const std::function<bool()>& done, double seconds = 10) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    e.step(1.0f / 60.0f);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

/// An engine with the built-in catalog and its folders inside `dir`.
inline void useFolders(Engine& e, const TempDir& dir) {
  e.paths.cacheDir = dir / "cache";
  e.paths.sceneDir = dir.path();
  e.paths.saveDir = dir / "save";
  e.paths.resourcesDir = dir / "resources";
}

/// Names of the files in a folder, sorted.
inline std::vector<std::string> filesIn(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& f : std::filesystem::directory_iterator(dir, ec)) out.push_back(f.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace swkit::test
