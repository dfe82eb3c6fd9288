#include "tools/kb2_server/kb2_store.hpp"

#include <fmt/format.h>
#include <libpq-fe.h>
#include <poll.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace swkit::kb2 {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Type oids of the statement parameters.
constexpr Oid kTextOid = 25;
constexpr Oid kByteaOid = 17;

// After a failed connect the next attempt waits this long, doubling after each failure up to the
// longest wait.
constexpr Clock::duration kFirstRetry = 50ms;
constexpr Clock::duration kLastRetry = 1s;
// A pooled connection unused this long is closed and opened anew when next needed (a firewall
// on the way may have forgotten it).
constexpr Clock::duration kIdleLimit = 5min;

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

bool succeeded(const PGresult* result) {
  const ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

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

// The value the connection text gives a keyword, empty when none.
std::string optionOf(std::string_view connection, std::string_view keyword) {
  const ParsedOptions parsed(connection);
  for (const PQconninfoOption* option = parsed.options; option != nullptr && option->keyword; ++option) {
    if (option->keyword == keyword && option->val != nullptr) {
      return option->val;
    }
  }
  return {};
}

// How the store reaches its database.
struct Settings {
  std::string connection;
  // The connection for messages, its password masked.
  std::string shown;
  std::chrono::milliseconds timeout;
};

// Waits until the connection's socket is ready for `events`; false when the deadline passes
// first.
bool waitFor(PGconn* conn, short events, Deadline deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      return false;
    }
    pollfd ready{PQsocket(conn), events, 0};
    const int n = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    if (n > 0 || (n < 0 && errno != EINTR)) {
      return true;  // ready, or a fault that libpq reports next
    }
  }
}

// Opens a connection by the deadline, in non-blocking mode.
Connection connect(const Settings& settings, Deadline deadline) {
  const auto millis = std::to_string(settings.timeout.count());
  // libpq's own limit per address tried (it takes whole seconds, two at least).
  const std::string connectTimeout = std::to_string(
      std::max<long long>(2, std::chrono::ceil<std::chrono::seconds>(settings.timeout).count()));
  // The database itself ends a statement, or a transaction left open, that runs past the
  // timeout; options the connection text gives come after, so they win.
  std::string options =
      "-c statement_timeout=" + millis + " -c idle_in_transaction_session_timeout=" + millis;
  if (const std::string theirs = optionOf(settings.connection, "options"); !theirs.empty()) {
    options += " " + theirs;
  }
  // Keywords are applied in order: the connection text (expanded from "dbname") may set its own
  // connect timeout, application name and keepalives, but the names travel as UTF-8 whatever it
  // says. The keepalives notice a peer that vanished while the connection sat idle in the pool;
  // tcp_user_timeout one that stops acknowledging what is sent.
  const char* const keywords[] = {"connect_timeout",
                                  "application_name",
                                  "keepalives",
                                  "keepalives_idle",
                                  "keepalives_interval",
                                  "keepalives_count",
                                  "tcp_user_timeout",
                                  "dbname",
                                  "client_encoding",
                                  "options",
                                  nullptr};
  const char* const values[] = {connectTimeout.c_str(),
                                "kb2-server",
                                "1",
                                "30",
                                "10",
                                "3",
                                millis.c_str(),
                                settings.connection.c_str(),
                                "UTF8",
                                options.c_str(),
                                nullptr};
  Connection conn(PQconnectStartParams(keywords, values, 1));
  if (!conn) {
    throw Kb2StoreError(Kb2StoreError::Kind::Database, "cannot connect to PostgreSQL: out of memory");
  }
  const auto refused = [&](const std::string& why) {
    return Kb2StoreError(
        Kb2StoreError::Kind::Database,
        fmt::format("cannot connect to the PostgreSQL database ({}): {}", settings.shown, why));
  };
  PostgresPollingStatusType state =
      PQstatus(conn.get()) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
  while (state != PGRES_POLLING_OK) {
    if (state == PGRES_POLLING_FAILED) {
      throw refused(oneLine(PQerrorMessage(conn.get())));
    }
    if (!waitFor(conn.get(), state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
      throw refused(fmt::format("no answer within {} ms", settings.timeout.count()));
    }
    state = PQconnectPoll(conn.get());
  }
  // Notices ("already exists, skipping" and the like) are not failures; libpq would print them.
  PQsetNoticeProcessor(
      conn.get(), [](void*, const char*) {}, nullptr);
  PQsetnonblocking(conn.get(), 1);
  return conn;
}

// Sends what was queued on the connection (`sent` says whether queueing worked) and collects the
// statement's result by the deadline. A connection that cannot be used any more (broken, or its
// answer still out at the deadline) is dropped, and the call fails saying `what` failed.
Result exchange(Connection& conn, bool sent, Deadline deadline, const std::string& what,
                std::chrono::milliseconds timeout) {
  PGconn* c = conn.get();
  const auto drop = [&](const std::string& why) {
    conn.reset();
    return Kb2StoreError(Kb2StoreError::Kind::Database, fmt::format("{}: {}", what, why));
  };
  const auto late = [&] {
    return drop(fmt::format("no answer from the database within {} ms", timeout.count()));
  };
  if (!sent) {
    throw drop(oneLine(PQerrorMessage(c)));
  }
  for (;;) {
    const int flushed = PQflush(c);
    if (flushed == 0) {
      break;
    }
    if (flushed < 0) {
      throw drop(oneLine(PQerrorMessage(c)));
    }
    if (!waitFor(c, POLLIN | POLLOUT, deadline)) {
      throw late();
    }
    if (PQconsumeInput(c) == 0) {
      throw drop(oneLine(PQerrorMessage(c)));
    }
  }
  Result first;
  for (;;) {
    while (PQisBusy(c) != 0) {
      if (!waitFor(c, POLLIN, deadline)) {
        throw late();
      }
      if (PQconsumeInput(c) == 0) {
        throw drop(oneLine(PQerrorMessage(c)));
      }
    }
    Result next(PQgetResult(c));
    if (!next) {
      break;
    }
    if (!first) {
      first = std::move(next);
    }
  }
  return first;
}

// Runs a fixed statement (no parameters) of the schema set-up.
Result runFixed(Connection& conn, const char* sql, const Settings& settings) {
  const std::string what =
      fmt::format("cannot set up the kb2 tables in the PostgreSQL database ({})", settings.shown);
  Result result = exchange(conn, PQsendQuery(conn.get(), sql) != 0, Clock::now() + settings.timeout, what,
                           settings.timeout);
  if (!succeeded(result.get())) {
    throw Kb2StoreError(Kb2StoreError::Kind::Database,
                        fmt::format("{}: {}", what, failureText(conn.get(), result.get())));
  }
  return result;
}

// Creates the tables when missing, or checks that they are of the version this server knows.
void prepareSchema(Connection& conn, const Settings& settings) {
  runFixed(conn, "BEGIN", settings);
  runFixed(conn, kLockSchema, settings);
  runFixed(conn, kCreateSchemaTable, settings);
  const Result version = runFixed(conn, "SELECT version FROM kb2_schema", settings);
  if (PQntuples(version.get()) == 0) {
    runFixed(conn, "INSERT INTO kb2_schema (version) VALUES (1)", settings);
  } else {
    const int found = std::atoi(PQgetvalue(version.get(), 0, 0));
    if (found != kPostgresSchemaVersion) {
      throw Kb2StoreError(
          Kb2StoreError::Kind::Database,
          fmt::format("the PostgreSQL database ({}) holds kb2 tables of schema version {}; this "
                      "kb2-server uses version {} and does not change them",
                      settings.shown, found, kPostgresSchemaVersion));
    }
  }
  runFixed(conn, kCreateBlocks, settings);
  runFixed(conn, "COMMIT", settings);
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
  Pool(std::string connection, int size, std::chrono::milliseconds timeout)
      : settings_{connection, maskedConnection(connection), timeout},
        slots_(static_cast<std::size_t>(size > 0 ? size : 1)) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      free_.push_back(i);
    }
    // The first connection sets up the schema and stays in the pool.
    Slot& first = slots_[0];
    first.conn = connect(settings_, Clock::now() + timeout);
    prepareSchema(first.conn, settings_);
    first.lastUsed = Clock::now();
  }

  // Runs a prepared statement with the given parameters on a pooled connection by the deadline;
  // throws Kb2StoreError saying `what` failed.
  Result run(const Statement& statement, std::initializer_list<std::string_view> params, const char* what,
             Deadline deadline) {
    const std::size_t index = take(deadline, what);
    struct GiveBack {
      Pool& pool;
      std::size_t index;
      ~GiveBack() { pool.giveBack(index); }
    } giveBack{*this, index};
    Slot& slot = slots_[index];
    if (slot.conn && (lostWhileIdle(slot.conn.get()) || Clock::now() - slot.lastUsed > kIdleLimit)) {
      slot.conn.reset();
    }
    if (!slot.conn) {
      slot.conn = open(deadline);
      slot.prepared = false;
    }
    if (!slot.prepared) {
      for (const Statement* each : kStatements) {
        const Result prepared = exchange(
            slot.conn,
            PQsendPrepare(slot.conn.get(), each->name, each->sql, each->paramCount, each->types) != 0,
            deadline, what, settings_.timeout);
        if (!succeeded(prepared.get())) {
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
    Result result = exchange(
        slot.conn,
        PQsendQueryPrepared(slot.conn.get(), statement.name, count, values, lengths, formats, 1) != 0,
        deadline, what, settings_.timeout);
    if (!succeeded(result.get())) {
      fail(slot, result.get(), what);
    }
    slot.lastUsed = Clock::now();
    return result;
  }

private:
  struct Slot {
    Connection conn;
    bool prepared = false;
    Clock::time_point lastUsed;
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

  // A new connection by the deadline. While connecting fails, attempts are spaced out: one call
  // at a time makes the next attempt once its time has come, and the calls in between fail at
  // once with the last attempt's error instead of each trying again.
  Connection open(Deadline deadline) {
    bool probe = false;
    {
      std::lock_guard lock(gateMutex_);
      if (failing_) {
        if (probing_ || Clock::now() < nextAttempt_) {
          throw Kb2StoreError(Kb2StoreError::Kind::Database, lastError_);
        }
        probing_ = true;
        probe = true;
      }
    }
    try {
      Connection conn = connect(settings_, deadline);
      settle(probe, {});
      return conn;
    } catch (const Kb2StoreError& failure) {
      settle(probe, failure.what());
      throw;
    } catch (...) {
      settle(probe, "cannot connect to PostgreSQL");
      throw;
    }
  }

  // Records how a connect attempt went and wakes the calls waiting for it.
  void settle(bool probe, const std::string& error) {
    std::lock_guard lock(gateMutex_);
    failing_ = !error.empty();
    if (failing_) {
      retry_ = std::clamp<Clock::duration>(retry_ * 2, kFirstRetry, kLastRetry);
      nextAttempt_ = Clock::now() + retry_;
      lastError_ = error;
    } else {
      retry_ = Clock::duration::zero();
    }
    if (probe) {
      probing_ = false;
    }
  }

  std::size_t take(Deadline deadline, const char* what) {
    std::unique_lock lock(mutex_);
    if (!freed_.wait_until(lock, deadline, [this] { return !free_.empty(); })) {
      throw Kb2StoreError(
          Kb2StoreError::Kind::Database,
          fmt::format("{}: no database connection came free within {} ms", what, settings_.timeout.count()));
    }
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

  const Settings settings_;
  // Each slot is used by one call at a time: the one that took its index from `free_`.
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::size_t> free_;

  // Spacing of connect attempts while they fail.
  std::mutex gateMutex_;
  bool failing_ = false;
  bool probing_ = false;
  Clock::duration retry_ = Clock::duration::zero();
  Clock::time_point nextAttempt_;
  std::string lastError_;
};

Kb2PostgresStore::Kb2PostgresStore(std::string connection, int poolSize, std::chrono::milliseconds timeout)
    : pool_(std::make_unique<Pool>(std::move(connection), poolSize, timeout)) {}

Kb2PostgresStore::~Kb2PostgresStore() = default;

void Kb2PostgresStore::put(std::string_view user, std::string_view file, std::string_view tag,
                           std::string_view block, Deadline deadline) {
  pool_->run(kPut, {user, file, tag, block}, "cannot store the block", deadline);
}

std::optional<std::string> Kb2PostgresStore::getTag(std::string_view user, std::string_view file,
                                                    std::string_view tag, Deadline deadline) {
  const Result result = pool_->run(kGetTag, {user, file, tag}, "cannot read the block", deadline);
  if (PQntuples(result.get()) == 0) {
    return std::nullopt;
  }
  return std::string(PQgetvalue(result.get(), 0, 0),
                     static_cast<std::size_t>(PQgetlength(result.get(), 0, 0)));
}

std::optional<std::string> Kb2PostgresStore::getFile(std::string_view user, std::string_view file,
                                                     Deadline deadline) {
  const Result result = pool_->run(kGetFile, {user, file}, "cannot read the file", deadline);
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
