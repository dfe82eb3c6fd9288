#include "tools/kb2_server/kb2_store.hpp"

#include <fmt/format.h>
#include <libpq-fe.h>
#include <poll.h>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace swkit::kb2 {
namespace {

// Type oids of the statement parameters.
constexpr Oid kTextOid = 25;
constexpr Oid kByteaOid = 17;

// Key of the advisory lock under which one server at a time creates or checks the schema, so
// servers started together do not race on CREATE TABLE.
constexpr const char* kLockSchema = "SELECT pg_advisory_xact_lock(7037762)";

// One row at most: the version of the table layout, for a later layout to migrate from.
constexpr const char* kCreateSchemaTable =
    "CREATE TABLE IF NOT EXISTS kb2_schema ("
    " single boolean PRIMARY KEY DEFAULT true CHECK (single),"
    " version integer NOT NULL)";

// The blocks; `seq` keeps the order in which a file's tags were first stored (a replacement
// keeps its row and so its place).
constexpr const char* kCreateBlocks =
    "CREATE TABLE IF NOT EXISTS kb2_blocks ("
    " username text NOT NULL,"
    " filename text NOT NULL,"
    " tag text NOT NULL,"
    " block bytea NOT NULL,"
    " seq bigint GENERATED ALWAYS AS IDENTITY,"
    " PRIMARY KEY (username, filename, tag))";

// A statement prepared on every pooled connection.
struct Statement {
  const char* name;
  const char* sql;
  int paramCount;
  Oid types[4];
};

constexpr Statement kPut{"kb2_put",
                         "INSERT INTO kb2_blocks (username, filename, tag, block) VALUES ($1, $2, $3, $4)"
                         " ON CONFLICT (username, filename, tag) DO UPDATE SET block = EXCLUDED.block",
                         4,
                         {kTextOid, kTextOid, kTextOid, kByteaOid}};

constexpr Statement kGetTag{"kb2_get_tag",
                            "SELECT block FROM kb2_blocks WHERE username = $1 AND filename = $2 AND tag = $3",
                            3,
                            {kTextOid, kTextOid, kTextOid, 0}};

// One statement, so one snapshot: every tag of the file as of one moment.
constexpr Statement kGetFile{
    "kb2_get_file",
    "SELECT block FROM kb2_blocks WHERE username = $1 AND filename = $2 ORDER BY seq",
    2,
    {kTextOid, kTextOid, 0, 0}};

constexpr const Statement* kStatements[] = {&kPut, &kGetTag, &kGetFile};

struct ResultRelease {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultRelease>;

struct ConnectionRelease {
  void operator()(PGconn* conn) const { PQfinish(conn); }
};
using Connection = std::unique_ptr<PGconn, ConnectionRelease>;

// libpq's messages end in a newline and may span lines; a log line wants one line.
std::string oneLine(const char* message) {
  std::string out;
  for (const char* c = message != nullptr ? message : ""; *c != '\0'; ++c) {
    if (*c == '\n' || *c == '\r' || *c == '\t') {
      if (!out.empty() && out.back() != ' ') {
        out.push_back(' ');
      }
    } else {
      out.push_back(*c);
    }
  }
  while (!out.empty() && out.back() == ' ') {
    out.pop_back();
  }
  return out;
}

// The primary message of a failed result (no detail lines, which may quote stored values), else
// the connection's message.
std::string failureText(PGconn* conn, const PGresult* result) {
  const char* primary = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  return oneLine(primary != nullptr ? primary : PQerrorMessage(conn));
}

bool isMissingTable(const PGresult* result) {
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  return state != nullptr && std::string_view(state) == "42P01";
}

Connection connect(const std::string& connection, const std::string& shown) {
  // Keywords are applied in order: the connection text may set its own connect_timeout and
  // application_name, but the names travel as UTF-8 whatever it says.
  const char* const keywords[] = {"connect_timeout", "application_name", "dbname", "client_encoding",
                                  nullptr};
  const char* const values[] = {"10", "kb2-server", connection.c_str(), "UTF8", nullptr};
  Connection conn(PQconnectdbParams(keywords, values, 1));
  if (!conn) {
    throw Kb2StoreError(Kb2StoreError::Kind::Database, "cannot connect to PostgreSQL: out of memory");
  }
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    throw Kb2StoreError(Kb2StoreError::Kind::Database,
                        fmt::format("cannot connect to the PostgreSQL database ({}): {}", shown,
                                    oneLine(PQerrorMessage(conn.get()))));
  }
  // Notices ("already exists, skipping" and the like) are not failures; libpq would print them.
  PQsetNoticeProcessor(
      conn.get(), [](void*, const char*) {}, nullptr);
  return conn;
}

// Runs a fixed statement (no parameters) of the schema set-up.
Result runFixed(PGconn* conn, const char* sql, const std::string& shown) {
  Result result(PQexec(conn, sql));
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw Kb2StoreError(Kb2StoreError::Kind::Database,
                        fmt::format("cannot set up the kb2 tables in the PostgreSQL database "
                                    "({}): {}",
                                    shown, failureText(conn, result.get())));
  }
  return result;
}

// Creates the tables when missing, or checks that they are of the version this server knows.
void prepareSchema(PGconn* conn, const std::string& shown) {
  runFixed(conn, "BEGIN", shown);
  runFixed(conn, kLockSchema, shown);
  runFixed(conn, kCreateSchemaTable, shown);
  const Result version = runFixed(conn, "SELECT version FROM kb2_schema", shown);
  if (PQntuples(version.get()) == 0) {
    runFixed(conn, "INSERT INTO kb2_schema (version) VALUES (1)", shown);
  } else {
    const int found = std::atoi(PQgetvalue(version.get(), 0, 0));
    if (found != kPostgresSchemaVersion) {
      throw Kb2StoreError(
          Kb2StoreError::Kind::Database,
          fmt::format("the PostgreSQL database ({}) holds kb2 tables of schema version {}; this "
                      "kb2-server uses version {} and does not change them",
                      shown, found, kPostgresSchemaVersion));
    }
  }
  runFixed(conn, kCreateBlocks, shown);
  runFixed(conn, "COMMIT", shown);
}

// True when an idle connection can no longer be used: libpq knows it is broken, or the server
// sent something while nothing was asked (on an idle session that is the server ending it).
bool lostWhileIdle(PGconn* conn) {
  if (PQstatus(conn) != CONNECTION_OK) {
    return true;
  }
  pollfd ready{PQsocket(conn), POLLIN, 0};
  return ::poll(&ready, 1, 0) != 0;
}

}  // namespace

class Kb2PostgresStore::Pool {
public:
  Pool(std::string connection, int size)
      : connection_(std::move(connection)),
        shown_(maskedConnection(connection_)),
        slots_(static_cast<std::size_t>(size > 0 ? size : 1)) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      free_.push_back(i);
    }
    // The first connection sets up the schema and stays in the pool.
    slots_[0].conn = connect(connection_, shown_);
    prepareSchema(slots_[0].conn.get(), shown_);
  }

  // Runs a prepared statement with the given parameters on a pooled connection; throws
  // Kb2StoreError saying `what` failed.
  Result run(const Statement& statement, std::initializer_list<std::string_view> params, const char* what) {
    const std::size_t index = take();
    struct GiveBack {
      Pool& pool;
      std::size_t index;
      ~GiveBack() { pool.giveBack(index); }
    } giveBack{*this, index};
    Slot& slot = slots_[index];
    if (slot.conn && lostWhileIdle(slot.conn.get())) {
      slot.conn.reset();
    }
    if (!slot.conn) {
      slot.conn = connect(connection_, shown_);
      slot.prepared = false;
    }
    PGconn* conn = slot.conn.get();
    if (!slot.prepared) {
      for (const Statement* each : kStatements) {
        const Result prepared(PQprepare(conn, each->name, each->sql, each->paramCount, each->types));
        if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
          fail(slot, prepared.get(), what);
        }
      }
      slot.prepared = true;
    }

    // Every parameter goes in binary form with its length: bytes exactly as given, and an
    // empty text is an empty text (a null pointer would be SQL NULL).
    const char* values[4];
    int lengths[4];
    int formats[4];
    int count = 0;
    for (const std::string_view param : params) {
      values[count] = param.empty() ? "" : param.data();
      lengths[count] = static_cast<int>(param.size());
      formats[count] = 1;
      ++count;
    }
    Result result(PQexecPrepared(conn, statement.name, count, values, lengths, formats, 1));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
      fail(slot, result.get(), what);
    }
    return result;
  }

private:
  struct Slot {
    Connection conn;
    bool prepared = false;
  };

  [[noreturn]] void fail(Slot& slot, const PGresult* result, const char* what) {
    const std::string message = fmt::format("{}: {}", what, failureText(slot.conn.get(), result));
    const bool missingTable = isMissingTable(result);
    // A broken connection is dropped here and opened again by the next call on this slot.
    if (PQstatus(slot.conn.get()) != CONNECTION_OK || PQtransactionStatus(slot.conn.get()) != PQTRANS_IDLE) {
      slot.conn.reset();
    }
    if (missingTable) {
      throw Kb2StoreError(Kb2StoreError::Kind::MissingTable,
                          "the table kb2_blocks is missing from the database");
    }
    throw Kb2StoreError(Kb2StoreError::Kind::Database, message);
  }

  std::size_t take() {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [this] { return !free_.empty(); });
    const std::size_t index = free_.back();
    free_.pop_back();
    return index;
  }

  void giveBack(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      free_.push_back(index);
    }
    freed_.notify_one();
  }

  const std::string connection_;
  const std::string shown_;
  // Each slot is used by one call at a time: the one that took its index from `free_`.
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::size_t> free_;
};

Kb2PostgresStore::Kb2PostgresStore(std::string connection, int poolSize)
    : pool_(std::make_unique<Pool>(std::move(connection), poolSize)) {}

Kb2PostgresStore::~Kb2PostgresStore() = default;

void Kb2PostgresStore::put(std::string_view user, std::string_view file, std::string_view tag,
                           std::string_view block) {
  pool_->run(kPut, {user, file, tag, block}, "cannot store the block");
}

std::optional<std::string> Kb2PostgresStore::getTag(std::string_view user, std::string_view file,
                                                    std::string_view tag) {
  const Result result = pool_->run(kGetTag, {user, file, tag}, "cannot read the block");
  if (PQntuples(result.get()) == 0) {
    return std::nullopt;
  }
  return std::string(PQgetvalue(result.get(), 0, 0),
                     static_cast<std::size_t>(PQgetlength(result.get(), 0, 0)));
}

std::optional<std::string> Kb2PostgresStore::getFile(std::string_view user, std::string_view file) {
  const Result result = pool_->run(kGetFile, {user, file}, "cannot read the file");
  const int rows = PQntuples(result.get());
  if (rows == 0) {
    return std::nullopt;
  }
  std::string blocks;
  for (int row = 0; row < rows; ++row) {
    blocks.append(PQgetvalue(result.get(), row, 0),
                  static_cast<std::size_t>(PQgetlength(result.get(), row, 0)));
  }
  return blocks;
}

bool isPostgresConnection(std::string_view text) {
  if (text.starts_with("postgresql://") || text.starts_with("postgres://")) {
    return true;
  }
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
    ++at;
  }
  const std::size_t keyStart = at;
  while (at < text.size() && (std::isalpha(static_cast<unsigned char>(text[at])) != 0 || text[at] == '_')) {
    ++at;
  }
  if (at == keyStart) {
    return false;
  }
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])) != 0) {
    ++at;
  }
  return at < text.size() && text[at] == '=';
}

namespace {

struct ParsedOptions {
  PQconninfoOption* options = nullptr;
  explicit ParsedOptions(std::string_view text) {
    const std::string owned(text);
    char* error = nullptr;
    options = PQconninfoParse(owned.c_str(), &error);
    PQfreemem(error);
  }
  ~ParsedOptions() { PQconninfoFree(options); }
  ParsedOptions(const ParsedOptions&) = delete;
  ParsedOptions& operator=(const ParsedOptions&) = delete;
};

bool isSecret(std::string_view keyword) { return keyword == "password" || keyword == "sslpassword"; }

}  // namespace

bool connectionParses(std::string_view connection) { return ParsedOptions(connection).options != nullptr; }

bool connectionHasPassword(std::string_view connection) {
  const ParsedOptions parsed(connection);
  for (const PQconninfoOption* option = parsed.options; option != nullptr && option->keyword; ++option) {
    if (isSecret(option->keyword) && option->val != nullptr && *option->val != '\0') {
      return true;
    }
  }
  return false;
}

std::string maskedConnection(std::string_view connection) {
  const ParsedOptions parsed(connection);
  if (parsed.options == nullptr) {
    return "a connection string that does not parse";
  }
  std::string out;
  for (const PQconninfoOption* option = parsed.options; option->keyword; ++option) {
    if (option->val == nullptr) {
      continue;
    }
    std::string value = isSecret(option->keyword) ? "****" : option->val;
    const bool plain = !value.empty() && value.find_first_of(" '\\") == std::string::npos;
    if (!plain) {
      std::string quoted = "'";
      for (const char c : value) {
        if (c == '\'' || c == '\\') {
          quoted.push_back('\\');
        }
        quoted.push_back(c);
      }
      value = quoted + "'";
    }
    if (!out.empty()) {
      out.push_back(' ');
    }
    out += fmt::format("{}={}", option->keyword, value);
  }
  return out;
}

}  // namespace swkit::kb2
