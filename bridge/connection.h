#pragma once
// One SQLite connection with the bridge's settings and its statement cache.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/connect_options.h"
#include "bridge/errors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace bridge {

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const;
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

struct DatabaseDeleter {
  void operator()(sqlite3* db) const;
};
using DatabasePtr = std::unique_ptr<sqlite3, DatabaseDeleter>;

// The statements of one query text, prepared one after another as they are
// reached (a later statement may name a table an earlier one creates).
struct PreparedQuery {
  std::vector<StatementPtr> statements;
  std::size_t consumed = 0;  // bytes of the text already prepared
  bool complete = false;     // every statement of the text is in `statements`
};

// Least recently used statements go first once the cache is full.
class StatementCache {
 public:
  explicit StatementCache(std::size_t capacity) : capacity_(capacity) {}
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;

  PreparedQuery& get(const std::string& sql);
  std::size_t size() const { return entries_.size(); }

 private:
  using Entry = std::pair<std::string, PreparedQuery>;
  std::size_t capacity_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

// Why a running statement was stopped.
enum class StopReason { None, TimeLimit, Closing };

class Connection {
 public:
  static constexpr std::size_t kStatementCacheCapacity = 100;
  static constexpr std::chrono::milliseconds kDefaultStatementLimit{30'000};

  // Opens with the options' flags, switches on extended result codes, sets the
  // busy timeout and runs the pragma statement. A statement of a command that
  // runs longer than `statement_limit` is interrupted.
  static Result<std::unique_ptr<Connection>> open(const ConnectOptions& options,
                                                  std::chrono::milliseconds busy_timeout,
                                                  std::chrono::milliseconds statement_limit = kDefaultStatementLimit);
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_.get(); }
  StatementCache& cache() { return cache_; }
  std::chrono::steady_clock::time_point opened_at() const { return opened_at_; }

  // Runs every statement of `sql` without parameters or caching.
  Status exec_script(std::string_view sql);
  // Whether the connection still answers a trivial statement.
  bool ping();

  // The time limit applies between these two calls (one command's statement).
  void start_clock();
  void stop_clock();
  // Stops whatever runs now or later on this connection; safe from any thread
  // while the connection is open.
  void interrupt();
  // What stopped the last interrupted statement, and its text for the caller.
  StopReason stop_reason() const { return stop_reason_; }
  Error interrupted_error() const;

  // Whether a transaction is open.
  bool in_transaction() const;
  // Rolls back an open transaction; false if the connection is still inside one.
  bool end_transaction();
  // Marks the connection as not to be used again: the pool closes it.
  void discard() { discarded_ = true; }
  bool discarded() const { return discarded_; }

 private:
  explicit Connection(sqlite3* db);
  static int on_progress(void* connection);

  DatabasePtr db_;  // declared first: closed after every statement is finalized
  StatementCache cache_{kStatementCacheCapacity};
  StatementPtr ping_;
  std::chrono::steady_clock::time_point opened_at_ = std::chrono::steady_clock::now();
  std::chrono::milliseconds statement_limit_ = kDefaultStatementLimit;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
  std::atomic<bool> stopping_{false};
  StopReason stop_reason_ = StopReason::None;
  bool discarded_ = false;
};

// Prepares the next statement of `query` into `prepared`; sets `complete` when
// only white space or comments remain.
Status prepare_next(sqlite3* db, const std::string& query, PreparedQuery& prepared, bool persistent);

}  // namespace bridge
