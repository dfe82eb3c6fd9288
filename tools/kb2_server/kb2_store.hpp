#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;

namespace swkit::kb2 {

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
// call throws Kb2StoreError when the database fails.
class Kb2Store {
public:
  virtual ~Kb2Store() = default;
  Kb2Store(const Kb2Store&) = delete;
  Kb2Store& operator=(const Kb2Store&) = delete;

  // Stores the block under (user, file, tag), replacing the block stored there before. A new
  // tag goes after the file's other tags; a replaced one keeps its place.
  virtual void put(std::string_view user, std::string_view file, std::string_view tag,
                   std::string_view block) = 0;

  // The block stored under (user, file, tag), none when there is none.
  virtual std::optional<std::string> getTag(std::string_view user, std::string_view file,
                                            std::string_view tag) = 0;

  // Every block of (user, file) back to back in storage order, as a save file holds them, read
  // at one moment; none when the file has no block.
  virtual std::optional<std::string> getFile(std::string_view user, std::string_view file) = 0;

protected:
  Kb2Store() = default;
};

// The blocks in one SQLite database file, for development, tests and a single server. Calls
// are serialized.
class Kb2SqliteStore final : public Kb2Store {
public:
  // Opens or creates the database and its table. Throws Kb2StoreError.
  explicit Kb2SqliteStore(const std::filesystem::path& file);
  ~Kb2SqliteStore() override;

  void put(std::string_view user, std::string_view file, std::string_view tag,
           std::string_view block) override;
  std::optional<std::string> getTag(std::string_view user, std::string_view file,
                                    std::string_view tag) override;
  std::optional<std::string> getFile(std::string_view user, std::string_view file) override;

private:
  [[noreturn]] void fail(const char* what);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

// Version of the table layout a PostgreSQL database is given (kept in the table kb2_schema).
inline constexpr int kPostgresSchemaVersion = 1;

// The blocks in a PostgreSQL database, shared by any number of servers. Each call takes a
// connection from a pool of at most `poolSize`; a connection found lost is dropped, so the call
// that met it fails and the next one connects anew. Names are PostgreSQL text: valid UTF-8
// without NUL bytes (others fail the call).
class Kb2PostgresStore final : public Kb2Store {
public:
  // Connects once to create the schema when it is missing, or to check its version. Throws
  // Kb2StoreError when the database cannot be reached or holds another schema version.
  // `connection` is a libpq URI or keyword/value string; libpq takes the password from
  // PGPASSWORD or a .pgpass file.
  Kb2PostgresStore(std::string connection, int poolSize);
  ~Kb2PostgresStore() override;

  void put(std::string_view user, std::string_view file, std::string_view tag,
           std::string_view block) override;
  std::optional<std::string> getTag(std::string_view user, std::string_view file,
                                    std::string_view tag) override;
  std::optional<std::string> getFile(std::string_view user, std::string_view file) override;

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
