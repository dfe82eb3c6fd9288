#pragma once

#include <filesystem>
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

  Kb2StoreError(Kind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}

  // Which failure this is.
  Kind kind() const noexcept { return kind_; }

private:
  Kind kind_;
};

// The server's storage: one tag block per user, server file name and tag, in an SQLite
// database. All texts are bound as statement parameters, never spliced into SQL. Safe to call
// from several threads: calls are serialized.
class Kb2Store {
public:
  // Opens or creates the database and its table. Throws Kb2StoreError.
  explicit Kb2Store(const std::filesystem::path& file);
  ~Kb2Store();
  Kb2Store(const Kb2Store&) = delete;
  Kb2Store& operator=(const Kb2Store&) = delete;

  // Stores the block under (user, file, tag), replacing the block stored there before. A new
  // tag goes after the file's other tags; a replaced one keeps its place.
  void put(std::string_view user, std::string_view file, std::string_view tag,
           std::string_view block);

  // The block stored under (user, file, tag), none when there is none.
  std::optional<std::string> getTag(std::string_view user, std::string_view file,
                                    std::string_view tag);

  // Every block of (user, file) back to back in storage order, as a save file holds them; none
  // when the file has no block.
  std::optional<std::string> getFile(std::string_view user, std::string_view file);

private:
  [[noreturn]] void fail(const char* what);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

} // namespace swkit::kb2
