#include "bridge/connection.h"

#include <sqlite3.h>

#include <climits>

namespace bridge {

void StatementDeleter::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

void DatabaseDeleter::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

PreparedQuery& StatementCache::get(const std::string& sql) {
  if (auto it = index_.find(sql); it != index_.end()) {
    // On a hit the node is moved to the front with splice, which keeps every iterator valid,
    // including the string that the index key views.
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->second;
  }
  if (entries_.size() >= capacity_ && !entries_.empty()) {
    // The index key views the evicted entry's own string, so it is erased before the node goes.
    // The emptiness test lets a zero capacity still keep one entry.
    index_.erase(entries_.back().first);
    entries_.pop_back();
  }
  entries_.emplace_front(sql, PreparedQuery{});
  index_.emplace(entries_.front().first, entries_.begin());
  return entries_.front().second;
}

namespace {

// How often (in virtual machine steps) a running statement looks at its clock.
constexpr int kProgressSteps = 1000;

// SQLite URI filenames: everything but unreserved characters and "/" is escaped.
std::string uri_encode(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                 c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // Example: a space becomes "%20" and "?" becomes "%3F", so neither can end the path part of
      // the URI.
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
  }
  return out;
}

}  // namespace

Connection::Connection(sqlite3* db) : db_(db) {}

int Connection::on_progress(void* data) {
  auto* connection = static_cast<Connection*>(data);
  // A nonzero return makes SQLite abort the running statement. Closing is checked first, so it
  // wins over an expired deadline.
  if (connection->stopping_.load(std::memory_order_relaxed)) {
    connection->stop_reason_ = StopReason::Closing;
    return 1;
  }
  if (std::chrono::steady_clock::now() >= connection->deadline_) {
    connection->stop_reason_ = StopReason::TimeLimit;
    return 1;
  }
  return 0;
}

void Connection::start_clock() {
  stop_reason_ = StopReason::None;
  auto now = std::chrono::steady_clock::now();
  // The deadline is saturated at the latest time point instead of overflowing, so a huge limit
  // means no deadline at all.
  deadline_ = statement_limit_ >= std::chrono::steady_clock::time_point::max() - now
                  ? std::chrono::steady_clock::time_point::max()
                  : now + statement_limit_;
}

void Connection::stop_clock() { deadline_ = std::chrono::steady_clock::time_point::max(); }

void Connection::interrupt() {
  // Nothing here clears the flag, so statements started later also stop at their first progress
  // check, and sqlite3_interrupt aborts the one running now.
  stopping_.store(true, std::memory_order_relaxed);
  sqlite3_interrupt(db_.get());
}

Error Connection::interrupted_error() const {
  switch (stop_reason_) {
    case StopReason::TimeLimit:
      return errors::time_limit(statement_limit_);
    case StopReason::Closing:
      return errors::closing();
    case StopReason::None:
      break;
  }
  // This covers an interrupt that SQLite acted on without the progress handler recording a reason.
  if (stopping_.load(std::memory_order_relaxed)) return errors::closing();
  return errors::database(db_.get());
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(db_.get()) == 0; }

bool Connection::end_transaction() {
  if (!in_transaction()) return true;
  // The rollback itself must not be stopped by the time limit.
  stop_clock();
  // The rollback's own result code is not used; whether it worked is read back from the autocommit
  // state.
  sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
  return !in_transaction();
}

Result<std::unique_ptr<Connection>> Connection::open(const ConnectOptions& options,
                                                     std::chrono::milliseconds busy_timeout,
                                                     std::chrono::milliseconds statement_limit) {
  // Each connection is used by one thread at a time (the pool hands it out),
  // so SQLite's own per-connection mutex is not needed.
  int flags = SQLITE_OPEN_NOMUTEX;
  if (options.read_only) {
    flags |= SQLITE_OPEN_READONLY;
  } else if (options.create_if_missing) {
    flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
  } else {
    flags |= SQLITE_OPEN_READWRITE;
  }
  if (options.in_memory) flags |= SQLITE_OPEN_MEMORY;
  flags |= options.shared_cache ? SQLITE_OPEN_SHAREDCACHE : SQLITE_OPEN_PRIVATECACHE;

  std::string filename = options.filename;
  if (options.immutable) {
    flags |= SQLITE_OPEN_URI;
    // Immutable needs the URI form, so the path is escaped and the parameter appended, e.g. "a
    // b.db" becomes "file:a%20b.db?immutable=true".
    filename = "file:" + uri_encode(filename) + "?immutable=true";
  }
  // c_str() would end the name at an embedded nul and open a different file.
  if (filename.find('\0') != std::string::npos || (options.vfs && options.vfs->find('\0') != std::string::npos)) {
    return errors::io("filename passed to SQLite must not contain nul bytes");
  }

  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(filename.c_str(), &raw, flags, options.vfs ? options.vfs->c_str() : nullptr);
  if (!raw) return errors::database(rc, sqlite3_errstr(rc));
  // The handle is wrapped before rc is checked so that a failed open still gets closed; the error
  // text is read from it before the wrapper is destroyed.
  std::unique_ptr<Connection> connection(new Connection(raw));
  if (rc != SQLITE_OK) return errors::database(raw);

  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, static_cast<int>(busy_timeout.count()));
  connection->statement_limit_ = statement_limit;
  // The Connection lives on the heap, so the pointer the handler receives stays valid when the
  // unique_ptr moves to the caller.
  sqlite3_progress_handler(raw, kProgressSteps, &Connection::on_progress, connection.get());
  if (auto ran = connection->exec_script(pragma_statement(options)); !ran) return Error{ran.error()};
  return connection;
}

Status prepare_next(sqlite3* db, const std::string& query, PreparedQuery& prepared, bool persistent) {
  if (query.size() > static_cast<std::size_t>(INT_MAX)) return errors::database(SQLITE_TOOBIG, "string or blob too big");
  unsigned flags = persistent ? SQLITE_PREPARE_PERSISTENT : 0;
  while (!prepared.complete) {
    const char* start = query.data() + prepared.consumed;
    int remaining = static_cast<int>(query.size() - prepared.consumed);
    // Example: for "SELECT 1; " the first call adds the SELECT, and the second skips the trailing
    // space and then finds nothing left.
    if (remaining == 0) {
      prepared.complete = true;
      break;
    }
    // A nul stops SQLite's reading, so it turns up at the start of a later pass and fails there
    // instead of silently cutting the query short.
    if (*start == '\0') {
      // SQLite would silently ignore everything after it.
      return errors::protocol("query text contains a nul character");
    }
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db, start, remaining, flags, &statement, &tail);
    if (rc != SQLITE_OK) return errors::database(db);
    std::size_t advanced = tail ? static_cast<std::size_t>(tail - start) : static_cast<std::size_t>(remaining);
    prepared.consumed += advanced;
    // Each call prepares at most one statement, so a later one is compiled only after the earlier
    // ones ran. A segment holding only white space or comments yields no statement, and the loop
    // moves past it.
    if (statement) {
      prepared.statements.emplace_back(statement);
      break;
    }
    if (advanced == 0) prepared.complete = true;  // nothing more SQLite can read
  }
  return success();
}

Status Connection::exec_script(std::string_view sql) {
  std::string query(sql);
  PreparedQuery prepared;
  // Preparing and stepping alternate so that each statement sees what earlier ones created. The
  // loop ends when prepare_next adds nothing for index i, and any rows produced are stepped
  // through and dropped.
  for (std::size_t i = 0;; ++i) {
    if (auto ok = prepare_next(db_.get(), query, prepared, false); !ok) return ok;
    if (i >= prepared.statements.size()) break;
    sqlite3_stmt* statement = prepared.statements[i].get();
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) return errors::database(db_.get());
  }
  return success();
}

bool Connection::ping() {
  if (!ping_) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_.get(), "SELECT 1", -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
      sqlite3_finalize(statement);
      return false;
    }
    ping_.reset(statement);
  }
  int rc = sqlite3_step(ping_.get());
  // Resetting after every step keeps the reused statement from staying active between pings.
  sqlite3_reset(ping_.get());
  return rc == SQLITE_ROW;
}

}  // namespace bridge
