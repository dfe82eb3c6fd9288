/*
 * Keeps preference entries as rows of one SQLite table, key to kind and value. The first call that
 * needs the database opens it through open(); if that fails, an in-memory database with the same
 * table takes its place, so the other methods work unchanged. Four statements are compiled on
 * first use, reset after use so they can be bound again, and kept until close(). Typed reads go
 * through fetch() and writes through put(), which report database errors by throwing from fail().
 */
#include "platform/engine/prefs.hpp"

#include <sqlite3.h>

#include <stdexcept>
#include <system_error>

namespace swkit {

namespace {
// Resets a statement when the scope ends, so it never holds a read lock between calls.
struct StatementScope {
  sqlite3_stmt* stmt;
  ~StatementScope() {
    sqlite3_reset(stmt);
    // A reset alone keeps the bound values, so they are cleared too and cannot carry over into the
    // next call.
    sqlite3_clear_bindings(stmt);
  }
};

void bindKey(sqlite3_stmt* s, std::string_view key) {
  sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}
}  // namespace

Preferences::Preferences(Engine& e) : EngineService(e) {}

Preferences::~Preferences() { close(); }

void Preferences::shutdown() {
  if (db_) flush();
  close();
}

void Preferences::open() {
  if (opened_) return;
  // Set before the attempt, so a failed open is not repeated on each call; close() clears it.
  opened_ = true;
  problem_.clear();
  std::filesystem::path folder = engine_.paths.saveDir;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::filesystem::path file = folder / kFileName;
  // Messages name the file as it lies in the save folder, never where the folder is.
  const std::string shown = std::string("'") + kFileName + "' in the save folder";
  std::string problem;
  if (ec) {
    problem = "cannot create the save folder: " + ec.message();
  } else if (sqlite3_open_v2(
                 file.c_str(), &db_,
                 // NOFOLLOW: a link planted under the name could lead out of the folder.
                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                 nullptr) != SQLITE_OK) {
    // A failed open normally still leaves a handle, which holds the message and is closed below;
    // it is null when SQLite had no memory for one.
    problem = "cannot open " + shown + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
  } else {
    sqlite3_busy_timeout(db_, 2000);
    // Write-ahead log with normal syncing: a committed entry survives a crash of the app.
    const char* setup =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
        "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)"
        " WITHOUT ROWID;";
    char* err = nullptr;
    if (sqlite3_exec(db_, setup, nullptr, nullptr, &err) != SQLITE_OK) {
      problem = "cannot set up " + shown + ": " + (err ? err : "unknown error");
    }
    sqlite3_free(err);
  }
  if (problem.empty()) {
    // Set for a database on disk alone; flush() takes an empty path_ to mean there is no file.
    path_ = file;
    return;
  }
  problem_ = problem;
  engine_.logError("Preferences: " + problem + "; preferences are kept for this run only");
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  sqlite3_open(":memory:", &db_);
  sqlite3_exec(
      db_, "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT ROWID;",
      nullptr, nullptr, nullptr);
}

// Statements are finalised first, since sqlite3_close refuses a connection that still has some.
// Nulling the slots and clearing opened_ lets a later call open and compile afresh.
void Preferences::close() {
  for (sqlite3_stmt** s : {&get_, &put_, &has_, &del_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  opened_ = false;
}

const std::filesystem::path& Preferences::databasePath() {
  open();
  return path_;
}

const std::string& Preferences::problem() {
  open();
  return problem_;
}

void Preferences::fail(const char* what) {
  throw std::runtime_error(std::string("Preferences: cannot ") + what + ": " + sqlite3_errmsg(db_));
}

sqlite3_stmt* Preferences::prepare(sqlite3_stmt*& slot, const char* sql) {
  open();
  if (!slot && sqlite3_prepare_v2(db_, sql, -1, &slot, nullptr) != SQLITE_OK) fail("prepare a statement");
  return slot;
}

// On a row the statement stays on it, so the caller can read column 1 before its StatementScope
// resets it. An entry of another kind also counts as not found.
bool Preferences::fetch(std::string_view key, Kind kind, sqlite3_stmt*& stmt) {
  stmt = prepare(get_, "SELECT kind, value FROM prefs WHERE key = ?1");
  bindKey(stmt, key);
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return sqlite3_column_int(stmt, 0) == static_cast<int>(kind);
  if (rc != SQLITE_DONE) {
    // The throw leaves before the caller has its StatementScope, so the reset is done here.
    sqlite3_reset(stmt);
    fail("read a preference");
  }
  return false;
}

int Preferences::getInt(std::string_view key, int fallback) {
  sqlite3_stmt* s = nullptr;
  bool found = fetch(key, Kind::Int, s);
  StatementScope scope{s};
  return found ? sqlite3_column_int(s, 1) : fallback;
}

float Preferences::getFloat(std::string_view key, float fallback) {
  sqlite3_stmt* s = nullptr;
  bool found = fetch(key, Kind::Float, s);
  StatementScope scope{s};
  return found ? static_cast<float>(sqlite3_column_double(s, 1)) : fallback;
}

std::string Preferences::getString(std::string_view key, std::string_view fallback) {
  sqlite3_stmt* s = nullptr;
  bool found = fetch(key, Kind::String, s);
  StatementScope scope{s};
  if (!found) return std::string(fallback);
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(s, 1));
  int n = sqlite3_column_bytes(s, 1);
  // SQLite gives a null pointer for an empty blob, so a stored empty text comes back empty, not as
  // the fallback.
  return text ? std::string(text, static_cast<size_t>(n)) : std::string();
}

// Expects parameter 3 to be bound by the caller; the scope here clears all three, also when fail()
// throws.
void Preferences::put(std::string_view key, Kind kind, sqlite3_stmt* s) {
  StatementScope scope{s};
  bindKey(s, key);
  sqlite3_bind_int(s, 2, static_cast<int>(kind));
  if (sqlite3_step(s) != SQLITE_DONE) fail("write a preference");
}

namespace {
// Replaces kind along with value: after setInt and then setString on one key there is one row of
// kind 2, and getInt gives its fallback.
constexpr const char* kPut =
    "INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)"
    " ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value";
}  // namespace

void Preferences::setInt(std::string_view key, int value) {
  sqlite3_stmt* s = prepare(put_, kPut);
  sqlite3_bind_int(s, 3, value);
  put(key, Kind::Int, s);
}

void Preferences::setFloat(std::string_view key, float value) {
  sqlite3_stmt* s = prepare(put_, kPut);
  sqlite3_bind_double(s, 3, static_cast<double>(value));
  put(key, Kind::Float, s);
}

void Preferences::setString(std::string_view key, std::string_view value) {
  sqlite3_stmt* s = prepare(put_, kPut);
  // Bound as a blob so that any bytes come back unchanged.
  sqlite3_bind_blob(s, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  put(key, Kind::String, s);
}

bool Preferences::hasKey(std::string_view key) {
  sqlite3_stmt* s = prepare(has_, "SELECT 1 FROM prefs WHERE key = ?1");
  StatementScope scope{s};
  bindKey(s, key);
  int rc = sqlite3_step(s);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) fail("read a preference");
  return rc == SQLITE_ROW;
}

void Preferences::deleteKey(std::string_view key) {
  sqlite3_stmt* s = prepare(del_, "DELETE FROM prefs WHERE key = ?1");
  StatementScope scope{s};
  bindKey(s, key);
  if (sqlite3_step(s) != SQLITE_DONE) fail("delete a preference");
}

void Preferences::deleteAll() {
  open();
  if (sqlite3_exec(db_, "DELETE FROM prefs", nullptr, nullptr, nullptr) != SQLITE_OK)
    fail("delete the preferences");
}

void Preferences::flush() {
  if (!db_ || path_.empty()) return;
  // TRUNCATE copies the log into the database file and cuts the log to zero length. A failure is
  // logged, not thrown, so shutdown() still goes on to close().
  if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) != SQLITE_OK)
    engine_.logError(std::string("Preferences: cannot flush '") + kFileName +
                     "' in the save folder: " + sqlite3_errmsg(db_));
}

}  // namespace swkit
