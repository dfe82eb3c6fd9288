#pragma once
// The device preference store: small integer, float and text entries by key that persist across
// runs. Entries live in an SQLite database in the save folder ("prefs.sqlite"), opened on first
// use. Every set or delete is its own transaction in write-ahead-log mode, so an entry survives a
// crash of the app as soon as the call returns; flush() also folds the log into the database
// file (swplay calls it at the end of a run).
//
// An entry has one kind. Reading a key as another kind, or a missing key, gives the fallback
// (0, 0 and the empty text by default); hasKey is true whatever the kind.

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/engine/engine.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace swkit {

class Preferences final : public EngineService {
public:
  /// Name of the database file in the save folder.
  static constexpr const char* kFileName = "prefs.sqlite";

  explicit Preferences(Engine& e);
  ~Preferences() override;

  int getInt(std::string_view key, int fallback = 0);
  float getFloat(std::string_view key, float fallback = 0);
  std::string getString(std::string_view key, std::string_view fallback = {});
  /// Each set replaces the entry of the key, whatever its kind. Throws std::runtime_error when
  /// the database refuses the write (disk full, read-only folder).
  void setInt(std::string_view key, int value);
  void setFloat(std::string_view key, float value);
  void setString(std::string_view key, std::string_view value);
  bool hasKey(std::string_view key);
  void deleteKey(std::string_view key);
  void deleteAll();
  /// Writes everything to the database file itself (checkpoint of the write-ahead log).
  void flush();

  /// The database file (in the save folder; empty when it could not be opened and the entries
  /// are kept in memory for this run).
  const std::filesystem::path& databasePath();
  /// Why the database could not be opened ("cannot set up 'prefs.sqlite' in the save folder: file
  /// is not a database"), so that entries live in memory for this run; empty when it is open.
  const std::string& problem();

  void shutdown() override;

private:
  enum class Kind : int { Int = 0, Float = 1, String = 2 };
  void open();
  void close();
  sqlite3_stmt* prepare(sqlite3_stmt*& slot, const char* sql);
  // Steps the statement for a row of the key of the given kind; true when one was found.
  bool fetch(std::string_view key, Kind kind, sqlite3_stmt*& stmt);
  void put(std::string_view key, Kind kind, sqlite3_stmt* bound);
  [[noreturn]] void fail(const char* what);

  sqlite3* db_ = nullptr;
  bool opened_ = false;
  std::filesystem::path path_;
  std::string problem_;
  sqlite3_stmt* get_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* has_ = nullptr;
  sqlite3_stmt* del_ = nullptr;
};

}  // namespace swkit
