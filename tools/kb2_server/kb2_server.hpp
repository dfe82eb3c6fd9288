#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}  // namespace httplib

namespace swkit::kb2 {

class FormFields;
class Kb2Store;

// Settings of the endpoint.
struct Kb2ServerConfig {
  // Address to listen on.
  std::string host = "127.0.0.1";
  // SQLite database file holding the blocks; created when missing. Unused when
  // `postgresConnection` is set.
  std::filesystem::path database = "kb2.sqlite";
  // PostgreSQL database holding the blocks instead, shared with other servers: a libpq URI
  // ("postgresql://USER@HOST:PORT/DBNAME") or keyword/value string. libpq reads the password
  // from PGPASSWORD or a .pgpass file. Each worker thread gets a pooled connection.
  std::string postgresConnection;
  // User name the clients must send.
  std::string userName;
  // Password whose MD5 digest the clients must send; the server keeps only the digest.
  std::string password;
  // Largest request body accepted, in bytes.
  std::size_t maxBodyBytes = std::size_t{32} << 20;
  // Worker threads answering requests.
  int threads = 8;
  // Writes one line per request to stderr (never the password or its digest).
  bool logRequests = false;
};

// What the endpoint answers to one form.
struct Kb2Reply {
  // HTTP status.
  int status = 200;
  // Response body: a two-character code, the stored blocks, or a short text.
  std::string body;
  // Content type of the body.
  std::string contentType = "text/plain";
};

// The reference endpoint of the web transfers: answers form posts at "/KB2.php". An upload
// ("mode" = "upload") stores its "data" block under user, "filename" and "tag", replacing the
// block stored there; a download ("mode" = "download") answers the block of the tag, or with
// "type" = "file" every block of the file, in the save-file layout. Failures are the
// two-character codes: "01" database failure, "02" user name or password digest not as
// configured, "03" upload without data, "04" table missing, "05" nothing stored for the
// request. Data that is not exactly one valid tag block of the form's tag, and a form without
// a known mode, are answered 400.
class Kb2Server {
public:
  // Opens the database (throws Kb2StoreError), creating its table when missing, and remembers
  // the password's digest only.
  explicit Kb2Server(Kb2ServerConfig config);
  ~Kb2Server();
  Kb2Server(const Kb2Server&) = delete;
  Kb2Server& operator=(const Kb2Server&) = delete;

  // Starts listening on the configured host; port 0 lets the system choose a free port.
  // Returns once the server accepts connections. Throws std::runtime_error when the port
  // cannot be bound or the server is already started.
  void start(int port);

  // The port listened on; 0 before start.
  int port() const { return port_; }

  // Stops listening and waits for the worker threads. Does nothing when not started.
  void stop();

  // Answers one form, as the HTTP handler does.
  Kb2Reply handle(const FormFields& form);

private:
  Kb2Reply upload(const FormFields& form, std::string_view user, std::string_view file, std::string_view tag);
  Kb2Reply download(const FormFields& form, std::string_view user, std::string_view file,
                    std::string_view tag);

  Kb2ServerConfig config_;
  std::string passwordDigest_;
  std::unique_ptr<Kb2Store> store_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  std::atomic<bool> listenReturned_{false};
  int port_ = 0;
};

}  // namespace swkit::kb2
