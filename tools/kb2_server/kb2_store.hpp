#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;

namespace swkit::kb2 {

// The moment by which a store call must be done.
using Deadline = std::chrono::steady_clock::time_point;

// Time a store call may take when nothing else is said: waiting for a connection, connecting,
// and the statement itself.
inline constexpr std::chrono::milliseconds kDefaultDatabaseTimeout{5000};

// The longest names either store keeps, in bytes. PostgreSQL's index holds the user name, file
// name and tag of a block together in at most 2,704 bytes; these leave room for its own fields.
inline constexpr std::size_t kMaxUserNameBytes = 256;
inline constexpr std::size_t kMaxFileNameBytes = 1024;
inline constexpr std::size_t kMaxTagBytes = 1024;

// Why a name cannot be stored, none when it can. Both stores keep a name of at most `limit`
// bytes that is valid UTF-8 without NUL bytes (what PostgreSQL `text` holds). `field` names
// the form field in the message.
std::optional<std::string> nameProblem(std::string_view field, std::string_view value, std::size_t limit);

// A failure of the block database.
class Kb2StoreError : public std::runtime_error {
public:
  // Which failure: the database as a whole, or its table gone.
  enum class Kind { Database, MissingTable };

  Kb2StoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

  // Which failure this is.
  Kind kind() const noexcept { return kind_; }

private:
  Kind kind_;
};

// The server's storage: one tag block per user, server file name and tag. All texts are bound
// as statement parameters, never spliced into SQL. Safe to call from several threads. Every
// call throws Kb2StoreError when the database fails or cannot finish by its deadline. Names
// are expected to pass nameProblem().
class Kb2Store {
public:
  virtual ~Kb2Store() = default;
  Kb2Store(const Kb2Store&) = delete;
  Kb2Store& operator=(const Kb2Store&) = delete;

  // Stores the block under (user, file, tag), replacing the block stored there before. A new
  // tag goes after the file's other tags; a replaced one keeps its place.
  virtual void put(std::string_view user, std::string_view file, std::string_view tag, std::string_view block,
                   Deadline deadline) = 0;

  // The block stored under (user, file, tag), none when there is none.
  virtual std::optional<std::string> getTag(std::string_view user, std::string_view file,
                                            std::string_view tag, Deadline deadline) = 0;

  // Every block of (user, file) back to back in storage order, as a save file holds them, read
  // at one moment; none when the file has no block.
  virtual std::optional<std::string> getFile(std::string_view user, std::string_view file,
                                             Deadline deadline) = 0;

protected:
  Kb2Store() = default;
};

// The blocks in one SQLite database file, for development, tests and a single server. Calls
// are serialized; a call that cannot start by its deadline (another holds the database) fails.
class Kb2SqliteStore final : public Kb2Store {
public:
  // Opens or creates the database and its table. Throws Kb2StoreError.
  explicit Kb2SqliteStore(const std::filesystem::path& file);
  ~Kb2SqliteStore() override;

  void put(std::string_view user, std::string_view file, std::string_view tag, std::string_view block,
           Deadline deadline) override;
  std::optional<std::string> getTag(std::string_view user, std::string_view file, std::string_view tag,
                                    Deadline deadline) override;
  std::optional<std::string> getFile(std::string_view user, std::string_view file,
                                     Deadline deadline) override;

private:
  [[noreturn]] void fail(const char* what);
  // Takes the database for one call, waiting at most until the deadline.
  std::unique_lock<std::timed_mutex> take(Deadline deadline);

  std::timed_mutex mutex_;
  sqlite3* db_ = nullptr;
};

// Version of the table layout a PostgreSQL database is given (kept in the table kb2_schema).
inline constexpr int kPostgresSchemaVersion = 1;

// The blocks in a PostgreSQL database, shared by any number of servers. Each call takes a
// connection from a pool of at most `poolSize` and waits for nothing past its deadline: not for
// a free connection, not for connecting, not for the statement's answer (a connection whose
// statement ran out of time is dropped). The database also ends a statement or an idle
// transaction that runs past `timeout` itself. A connection found lost is dropped, so the call
// that met it fails and the next one connects anew. After a failed connect the next attempt
// waits, 50 ms at first and doubling up to 1 s; the calls in the meantime fail at once with the
// last attempt's error, so a database that is down is not hammered and nobody waits for it.
class Kb2PostgresStore final : public Kb2Store {
public:
  // Connects once to create the schema when it is missing, or to check its version, each step
  // within `timeout`. Throws Kb2StoreError when the database cannot be reached or holds another
  // schema version. `connection` is a libpq URI or keyword/value string; libpq takes the
  // password from PGPASSWORD or a .pgpass file.
  Kb2PostgresStore(std::string connection, int poolSize,
                   std::chrono::milliseconds timeout = kDefaultDatabaseTimeout);
  ~Kb2PostgresStore() override;

  void put(std::string_view user, std::string_view file, std::string_view tag, std::string_view block,
           Deadline deadline) override;
  std::optional<std::string> getTag(std::string_view user, std::string_view file, std::string_view tag,
                                    Deadline deadline) override;
  std::optional<std::string> getFile(std::string_view user, std::string_view file,
                                     Deadline deadline) override;

private:
  class Pool;
  std::unique_ptr<Pool> pool_;
};

// True when a --db text names a PostgreSQL database rather than an SQLite file: a URI that
// starts "postgresql://" or "postgres://", or a keyword/value string ("host=... dbname=...",
// its first word a plain keyword followed by "="). Write "./name" for an SQLite file whose name
// would look like that.
bool isPostgresConnection(std::string_view text);

// True when libpq can read the connection text.
bool connectionParses(std::string_view connection);

// True when the connection text carries a password ("password=..." or "user:password@").
// False for a text libpq cannot parse.
bool connectionHasPassword(std::string_view connection);

// The connection text for messages: its settings as keyword/value pairs with any password
// masked ("****"); "(a connection string that does not parse)" when libpq cannot read it.
std::string maskedConnection(std::string_view connection);

}  // namespace swkit::kb2
