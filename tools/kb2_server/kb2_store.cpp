/*
 * Keeps tag blocks in a SQLite table with one row per user, file name and tag. All requests share
 * one connection: each operation first takes the timed mutex through take(), which also sets how
 * long SQLite may wait for other processes, then prepares, binds and steps a fresh statement.
 * Errors go through fail(), which turns the connection's state into an exception and so must run
 * while the lock is still held. The name check at the top stands apart from the store and is
 * usable before a database is touched.
 */
#include "tools/kb2_server/kb2_store.hpp"

#include "platform/save/utf8.hpp"

#include <fmt/format.h>
#include <sqlite3.h>
#include <algorithm>

namespace swkit::kb2 {

// Returns a message for the first rule broken, or nothing when the name can be kept. The limit
// counts bytes, not characters: "é" takes two in UTF-8.
std::optional<std::string> nameProblem(std::string_view field, std::string_view value, std::size_t limit) {
  if (value.size() > limit) {
    return fmt::format("the field \"{}\" is {} bytes long; names of at most {} bytes are stored", field,
                       value.size(), limit);
  }
  // NUL is well-formed UTF-8, so it needs a test of its own; PostgreSQL text cannot hold it.
  if (value.find('\0') != std::string_view::npos) {
    return fmt::format("the field \"{}\" holds a NUL byte, which names may not", field);
  }
  if (!save::isValidUtf8(value)) {
    return fmt::format("the field \"{}\" is not valid UTF-8", field);
  }
  return std::nullopt;
}

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kb2_blocks ("
    " username TEXT NOT NULL,"
    " filename TEXT NOT NULL,"
    " tag TEXT NOT NULL,"
    " block BLOB NOT NULL,"
    " PRIMARY KEY (username, filename, tag))";

// A conflict updates the row in place, so it keeps its rowid and its position in kGetFile. After
// storing tags A, B and then A again, the file still reads A, B, with the new A.
constexpr const char* kPut =
    "INSERT INTO kb2_blocks (username, filename, tag, block) VALUES (?1, ?2, ?3, ?4)"
    " ON CONFLICT (username, filename, tag) DO UPDATE SET block = excluded.block";

constexpr const char* kGetTag =
    "SELECT block FROM kb2_blocks WHERE username = ?1 AND filename = ?2 AND tag = ?3";

// No statement here deletes rows, so rowid order is the order in which the tags were first stored.
constexpr const char* kGetFile =
    "SELECT block FROM kb2_blocks WHERE username = ?1 AND filename = ?2 ORDER BY rowid";

constexpr const char* kHasTable = "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'kb2_blocks'";

// Finalizes a statement it owns.
class Statement {
public:
  Statement() = default;
  // Finalizing a null pointer does nothing, so a statement that was never prepared is fine here.
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt** out() { return &stmt_; }
  sqlite3_stmt* get() const { return stmt_; }

private:
  sqlite3_stmt* stmt_ = nullptr;
};

bool bindText(sqlite3_stmt* stmt, int index, std::string_view text) {
  // The length is passed explicitly, so the view needs no terminator, and SQLITE_TRANSIENT makes
  // SQLite take its own copy.
  return sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) ==
         SQLITE_OK;
}

// SQLite binds a null pointer as NULL, which the NOT NULL block column would reject.
bool bindBlob(sqlite3_stmt* stmt, int index, std::string_view bytes) {
  // A zero-length blob must still be a blob, not NULL.
  return sqlite3_bind_blob64(stmt, index, bytes.empty() ? "" : bytes.data(), bytes.size(),
                             SQLITE_TRANSIENT) == SQLITE_OK;
}

std::string columnBytes(sqlite3_stmt* stmt, int column) {
  // Fetch the blob before its size, so that the size belongs to that form of the value. The
  // pointer lasts only until the next step or finalize, hence the copy; a zero-length blob comes
  // back as null and becomes an empty string.
  const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, column));
  const int size = sqlite3_column_bytes(stmt, column);
  return data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

Kb2SqliteStore::Kb2SqliteStore(const std::filesystem::path& file) {
  const int rc = sqlite3_open_v2(file.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // The handle is null when SQLite could not allocate it. Otherwise it exists even after a
    // failed open and must be closed, and the message has to be copied before that.
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw Kb2StoreError(Kb2StoreError::Kind::Database,
                        fmt::format("cannot open the database '{}': {}", file.string(), message));
  }
  // Covers the setup statements below, which have no request deadline; take() replaces the value
  // for each operation.
  sqlite3_busy_timeout(db_, static_cast<int>(kDefaultDatabaseTimeout.count()));
  for (const char* sql : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", kSchema}) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      const std::string message = sqlite3_errmsg(db_);
      // A constructor that throws gets no destructor call, so the connection is closed here.
      sqlite3_close(db_);
      db_ = nullptr;
      throw Kb2StoreError(Kb2StoreError::Kind::Database,
                          fmt::format("cannot prepare the database '{}': {}", file.string(), message));
    }
  }
}

Kb2SqliteStore::~Kb2SqliteStore() { sqlite3_close(db_); }

void Kb2SqliteStore::fail(const char* what) {
  // Copied first, because the probe below overwrites the connection's last error.
  const std::string message = sqlite3_errmsg(db_);
  Statement probe;
  // Stays true when the probe cannot even be prepared, so the original error is then reported
  // instead of a missing table.
  bool hasTable = true;
  if (sqlite3_prepare_v2(db_, kHasTable, -1, probe.out(), nullptr) == SQLITE_OK) {
    hasTable = sqlite3_step(probe.get()) == SQLITE_ROW;
  }
  if (!hasTable) {
    throw Kb2StoreError(Kb2StoreError::Kind::MissingTable,
                        "the table kb2_blocks is missing from the database");
  }
  // Both paths throw, so callers need no return after calling fail().
  throw Kb2StoreError(Kb2StoreError::Kind::Database, fmt::format("{}: {}", what, message));
}

std::unique_lock<std::timed_mutex> Kb2SqliteStore::take(Deadline deadline) {
  // Waits for the mutex until the deadline at most; the lock is handed to the caller, who holds it
  // for the whole operation.
  std::unique_lock lock(mutex_, deadline);
  if (!lock.owns_lock()) {
    throw Kb2StoreError(Kb2StoreError::Kind::Database, "the database was busy past the request's deadline");
  }
  // Another process writing the file: wait for it no longer than the deadline either.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // A timeout of 0 or less would turn waiting off, so the least is 1, even if the deadline has
  // just passed. The upper bound of one hour keeps the value within int.
  sqlite3_busy_timeout(db_, static_cast<int>(std::clamp<long long>(left.count(), 1, 3'600'000)));
  return lock;
}

void Kb2SqliteStore::put(std::string_view user, std::string_view file, std::string_view tag,
                         std::string_view block, Deadline deadline) {
  const auto lock = take(deadline);
  // Declared after the lock, so it is finalized before the mutex is released; the other operations
  // keep the same order.
  Statement stmt;
  // The chain stops at the first failure, so a later call cannot replace the error that fail()
  // reads.
  if (sqlite3_prepare_v2(db_, kPut, -1, stmt.out(), nullptr) != SQLITE_OK || !bindText(stmt.get(), 1, user) ||
      !bindText(stmt.get(), 2, file) || !bindText(stmt.get(), 3, tag) || !bindBlob(stmt.get(), 4, block) ||
      sqlite3_step(stmt.get()) != SQLITE_DONE) {
    fail("cannot store the block");
  }
}

std::optional<std::string> Kb2SqliteStore::getTag(std::string_view user, std::string_view file,
                                                  std::string_view tag, Deadline deadline) {
  const auto lock = take(deadline);
  Statement stmt;
  if (sqlite3_prepare_v2(db_, kGetTag, -1, stmt.out(), nullptr) != SQLITE_OK ||
      !bindText(stmt.get(), 1, user) || !bindText(stmt.get(), 2, file) || !bindText(stmt.get(), 3, tag)) {
    fail("cannot read the block");
  }
  const int rc = sqlite3_step(stmt.get());
  // No row means nothing is stored, which differs from a stored empty block: that returns an empty
  // string.
  if (rc == SQLITE_DONE) {
    return std::nullopt;
  }
  if (rc != SQLITE_ROW) {
    fail("cannot read the block");
  }
  return columnBytes(stmt.get(), 0);
}

std::optional<std::string> Kb2SqliteStore::getFile(std::string_view user, std::string_view file,
                                                   Deadline deadline) {
  // Held over the whole loop, so no put() on this store can change the file between two rows.
  const auto lock = take(deadline);
  Statement stmt;
  if (sqlite3_prepare_v2(db_, kGetFile, -1, stmt.out(), nullptr) != SQLITE_OK ||
      !bindText(stmt.get(), 1, user) || !bindText(stmt.get(), 2, file)) {
    fail("cannot read the file");
  }
  std::string blocks;
  bool any = false;
  for (;;) {
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) {
      break;
    }
    if (rc != SQLITE_ROW) {
      fail("cannot read the file");
    }
    blocks += columnBytes(stmt.get(), 0);
    any = true;
  }
  // Tests for rows rather than for text, since rows with empty blocks would also leave `blocks`
  // empty.
  if (!any) {
    return std::nullopt;
  }
  return blocks;
}

}  // namespace swkit::kb2
