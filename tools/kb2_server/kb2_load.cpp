// kb2-load: measures how many uploads and then downloads per second one or two kb2-server
// instances on one store answer. The instances run in this process on loopback ports; clients
// post the same forms as the web transfers, one request per connection, each table uploaded
// through one instance and downloaded through the next. The load is bounded: a fixed number of
// requests from a fixed number of client threads.

#include "platform/save/block_writer.hpp"
#include "platform/save/identifier.hpp"
#include "platform/save/web_form.hpp"
#include "tools/kb2_server/kb2_server.hpp"
#include "tools/kb2_server/kb2_store.hpp"

#include <fmt/format.h>
#include <httplib.h>
#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using namespace swkit;
using Clock = std::chrono::steady_clock;

struct Load {
  std::vector<int> ports;
  std::string user;
  std::string password;
  int clients = 16;
  int requests = 4000;
};

std::string tagOf(int client, int n) { return fmt::format("Load{}/Save/hashTable/t{}", client, n); }

save::TextDictionary entriesOf(int client, int n) {
  return {{"client", fmt::format("int({})", client)},
          {"n", fmt::format("int({})", n)},
          {"name", fmt::format("string(player {} table {})", client, n)},
          {"pos", "vector3(1.5,2,-3.25)"},
          {"alive", "bool(1)"}};
}

httplib::Result post(int port, const save::WebRequest& request) {
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(30);
  client.set_read_timeout(30);
  httplib::MultipartFormDataItems items;
  for (const save::FormField& field : request.fields) {
    items.push_back({field.name, field.value, field.binary ? "data" : "",
                     field.binary ? "application/octet-stream" : ""});
  }
  return client.Post("/KB2.php", items);
}

// Runs one phase: every client thread sends its share of the requests; gives requests per
// second and counts the answers that were not the expected ones.
double runPhase(const Load& load, bool uploading, std::atomic<int>& wrong) {
  std::vector<std::thread> threads;
  const auto began = Clock::now();
  for (int client = 0; client < load.clients; ++client) {
    threads.emplace_back([&, client] {
      for (int n = client; n < load.requests; n += load.clients) {
        const int via = (client + n + (uploading ? 0 : 1)) % static_cast<int>(load.ports.size());
        const int port = load.ports[static_cast<std::size_t>(via)];
        const save::WebIdentifier id{fmt::format("http://127.0.0.1:{}/KB2.php", port), tagOf(client, n),
                                     "load.txt", load.password, load.user};
        const save::WebRequest request =
            uploading ? save::buildUploadRequest(id, entriesOf(client, n)) : save::buildDownloadRequest(id);
        const httplib::Result result = post(port, request);
        bool right = result && result->status == 200;
        if (right && uploading) {
          right = result->body == "stored";
        } else if (right) {
          const save::Bytes block = save::encodeDictionaryBlock(tagOf(client, n), entriesOf(client, n));
          right = result->body == std::string(block.begin(), block.end());
        }
        if (!right) {
          ++wrong;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  return load.requests / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  std::string db;
  int instances = 1;
  int threads = 8;
  Load load;
  CLI::App app("kb2-load: uploads and downloads per second of kb2-server instances on one store", "kb2-load");
  app.add_option("--db", db,
                 "Store, as kb2-server's --db: an SQLite file (should not exist yet) or a "
                 "PostgreSQL connection with an empty database")
      ->required();
  app.add_option("--instances", instances, "Server instances on the store")
      ->check(CLI::Range(1, 8))
      ->capture_default_str();
  app.add_option("--threads", threads, "Worker threads (and pooled connections) per instance")
      ->check(CLI::Range(1, 256))
      ->capture_default_str();
  app.add_option("--clients", load.clients, "Client threads")
      ->check(CLI::Range(1, 256))
      ->capture_default_str();
  app.add_option("--requests", load.requests, "Uploads, then as many downloads")
      ->check(CLI::Range(1, 1000000))
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);

  // The clients are in this process: a password of the run's own.
  std::random_device random;
  load.user = "kb2-load";
  load.password = fmt::format("{:08x}{:08x}", random(), random());

  try {
    std::vector<std::unique_ptr<kb2::Kb2Server>> servers;
    for (int i = 0; i < instances; ++i) {
      kb2::Kb2ServerConfig config;
      if (kb2::isPostgresConnection(db)) {
        config.postgresConnection = db;
      } else {
        config.database = db;
      }
      config.userName = load.user;
      config.password = load.password;
      config.threads = threads;
      servers.push_back(std::make_unique<kb2::Kb2Server>(config));
      servers.back()->start(0);
      load.ports.push_back(servers.back()->port());
    }
    std::atomic<int> wrong{0};
    const double uploads = runPhase(load, true, wrong);
    const double downloads = runPhase(load, false, wrong);
    std::printf(
        "store=%s instances=%d threads=%d clients=%d requests=%d uploads/s=%.0f "
        "downloads/s=%.0f wrong=%d\n",
        kb2::isPostgresConnection(db) ? "postgresql" : "sqlite", instances, threads, load.clients,
        load.requests, uploads, downloads, wrong.load());
    return wrong.load() == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "kb2-load: %s\n", error.what());
    return 1;
  }
}
