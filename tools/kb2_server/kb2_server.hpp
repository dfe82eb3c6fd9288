#pragma once

#include "tools/kb2_server/form_endpoint.hpp"
#include "tools/kb2_server/form_fields.hpp"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace swkit::kb2 {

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
  // User name the clients must send (at most kMaxUserNameBytes of UTF-8).
  std::string userName;
  // Password whose MD5 digest the clients must send; the server keeps only the digest.
  std::string password;
  // What clients can make the server hold: body and header sizes, the time a request may take
  // to arrive, connections in all and per address.
  HttpLimits limits;
  // Time a request that reaches the database may take there, counted from the moment it had
  // fully arrived; past it the answer is "01".
  std::chrono::milliseconds databaseTimeout{5000};
  // Worker threads answering the forms that need the database.
  int threads = 8;
  // Writes one line per request to stderr (never the password or its digest), and one per
  // client refused for a bound.
  bool logRequests = false;
};

// The reference endpoint of the web transfers: answers form posts at "/KB2.php". An upload
// ("mode" = "upload") stores its "data" block under user, "filename" and "tag", replacing the
// block stored there; a download ("mode" = "download") answers the block of the tag, or with
// "type" = "file" every block of the file, in the save-file layout. Failures are the
// two-character codes: "01" database failure (or no answer in time), "02" user name or password
// digest not as configured, "03" upload without data, "04" table missing, "05" nothing stored
// for the request. Data that is not exactly one valid tag block of the form's tag, a file name
// or tag that the stores cannot keep, and a form without a known mode are answered 400.
class Kb2Server {
public:
  // Opens the database (throws Kb2StoreError), creating its table when missing, and remembers
  // the password's digest only. Throws std::invalid_argument for a user name the stores cannot
  // keep.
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

  // Connections open now; 0 when not started.
  std::size_t openConnections() const;

  // Stops accepting connections, finishes and answers the requests in flight (bounded by the
  // request and database timeouts), then stops. Does nothing when not started.
  void stop();

  // Answers one form, as the HTTP side does.
  Kb2Reply handle(const FormFields& form);

  // The answer to a form that needs no database (a wrong login, a bad field), none when the
  // form goes to the database.
  std::optional<Kb2Reply> answerAtOnce(const FormFields& form);

  // The answer to a form that answerAtOnce() passed on, from the database; `received` is when
  // the request had fully arrived, from which the database timeout counts.
  Kb2Reply answerFromStore(const FormFields& form, FormEndpoint::Clock::time_point received);

private:
  std::optional<Kb2Reply> refusal(const FormFields& form) const;

  Kb2ServerConfig config_;
  std::string passwordDigest_;
  std::unique_ptr<Kb2Store> store_;
  std::unique_ptr<FormEndpoint> endpoint_;
  int port_ = 0;
};

}  // namespace swkit::kb2
