#include "bridge/query.h"

#include <sqlite3.h>

#include <cmath>
#include <string_view>

#include "bridge/json_text.h"

namespace bridge {

namespace {

// Leaves a cached statement ready for its next use and drops references to
// this command's values.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementUse() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  sqlite3_stmt* statement_;
};

// Runs the statements of `query` in order, preparing those not yet in
// `prepared` as they are reached. The sink sees each statement before its rows
// (begin), each row, and the statement's end (done).
template <class Sink>
Status run_query(Connection& connection, const std::string& query, PreparedQuery& prepared,
                 const std::vector<SqlValue>& values, Sink& sink) {
  sqlite3* db = connection.handle();
  std::size_t next_unnumbered = 0;
  for (std::size_t i = 0;; ++i) {
    if (i >= prepared.statements.size()) {
      if (auto ok = prepare_next(db, query, prepared, true); !ok) return ok;
      if (i >= prepared.statements.size()) break;
    }
    sqlite3_stmt* statement = prepared.statements[i].get();
    StatementUse use(statement);
    auto bound = bind_parameters(statement, values, next_unnumbered);
    if (!bound) return Error{bound.error()};
    next_unnumbered = *bound;
    sink.begin(statement);
    connection.start_clock();
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) sink.row(statement);
    connection.stop_clock();
    if (rc == SQLITE_INTERRUPT) return connection.interrupted_error();
    if (rc != SQLITE_DONE) return errors::database(db);
    sink.done(db);
  }
  return success();
}

struct ExecuteSink {
  ExecuteOutcome outcome;
  void begin(sqlite3_stmt*) {}
  void row(sqlite3_stmt*) {}
  void done(sqlite3* db) {
    outcome.rows_affected += static_cast<std::uint64_t>(sqlite3_changes64(db));
    outcome.last_insert_id = sqlite3_last_insert_rowid(db);
  }
};

struct SelectSink {
  std::string out = "[";
  bool first_row = true;
  // Per distinct column name, in order of first appearance: the member text
  // (`"name":`) and the last column that carries that name.
  struct Member {
    std::string key;
    int column;
  };
  std::vector<Member> members;
  bool columns_read = false;

  void begin(sqlite3_stmt*) { columns_read = false; }

  // Read once the statement has stepped: a cached statement is prepared again
  // by SQLite on its first step after a schema change.
  void read_columns(sqlite3_stmt* statement) {
    members.clear();
    int count = sqlite3_column_count(statement);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c) {
      const char* raw = sqlite3_column_name(statement, c);
      std::string name = raw ? raw : "";
      if (!is_valid_utf8(name)) name = to_valid_utf8(name);
      bool seen = false;
      for (std::size_t m = 0; m < names.size(); ++m) {
        if (names[m] == name) {
          members[m].column = c;
          seen = true;
          break;
        }
      }
      if (seen) continue;
      std::string key;
      append_json_string(key, name);
      key.push_back(':');
      names.push_back(std::move(name));
      members.push_back({std::move(key), c});
    }
  }

  void row(sqlite3_stmt* statement) {
    if (!columns_read) {
      read_columns(statement);
      columns_read = true;
    }
    if (!first_row) out.push_back(',');
    first_row = false;
    out.push_back('{');
    for (std::size_t m = 0; m < members.size(); ++m) {
      if (m) out.push_back(',');
      out += members[m].key;
      append_column_value(out, statement, members[m].column);
    }
    out.push_back('}');
  }

  void done(sqlite3*) {}
};

}  // namespace

void append_column_value(std::string& out, sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
      append_json_integer(out, sqlite3_column_int64(statement, column));
      return;
    case SQLITE_FLOAT: {
      double value = sqlite3_column_double(statement, column);
      if (std::isfinite(value)) {
        append_json_double(out, value);
      } else {
        out += "null";
      }
      return;
    }
    case SQLITE_TEXT: {
      auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      std::string_view text(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
      // Text another program wrote may hold bytes that are not UTF-8: shown with replacement
      // characters rather than lost, so the record can still be found and mended.
      if (is_valid_utf8(text)) {
        append_json_string(out, text);
      } else {
        append_json_string(out, to_valid_utf8(text));
      }
      return;
    }
    case SQLITE_BLOB: {
      auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(statement, column));
      int size = sqlite3_column_bytes(statement, column);
      out.push_back('[');
      for (int b = 0; b < size; ++b) {
        if (b) out.push_back(',');
        append_json_unsigned(out, data[b]);
      }
      out.push_back(']');
      return;
    }
    default:
      out += "null";
  }
}

Result<ExecuteOutcome> run_execute(Connection& connection, const std::string& query,
                                   const std::vector<SqlValue>& values) {
  ExecuteSink sink;
  if (auto ran = run_query(connection, query, connection.cache().get(query), values, sink); !ran) {
    return Error{ran.error()};
  }
  return sink.outcome;
}

Result<std::string> run_select(Connection& connection, const std::string& query,
                               const std::vector<SqlValue>& values) {
  SelectSink sink;
  if (auto ran = run_query(connection, query, connection.cache().get(query), values, sink); !ran) {
    return Error{ran.error()};
  }
  sink.out.push_back(']');
  return std::move(sink.out);
}

namespace {

// Pragmas that take an argument only to name what they describe.
bool describing_pragma(std::string_view name) {
  for (std::string_view known : {"table_info", "table_xinfo", "index_info", "index_xinfo", "index_list",
                                 "foreign_key_list"}) {
    if (sqlite3_stricmp(std::string(name).c_str(), std::string(known).c_str()) == 0) return true;
  }
  return false;
}

// Refuses, while statements are prepared, what sqlite3_stmt_readonly lets
// through but still reaches outside the file or changes the connection:
// ATTACH (it creates files), DETACH and pragmas that set a value.
class ReadOnlyGuard {
 public:
  explicit ReadOnlyGuard(sqlite3* db) : db_(db) { sqlite3_set_authorizer(db_, &ReadOnlyGuard::check, this); }
  ~ReadOnlyGuard() { sqlite3_set_authorizer(db_, nullptr, nullptr); }
  ReadOnlyGuard(const ReadOnlyGuard&) = delete;
  ReadOnlyGuard& operator=(const ReadOnlyGuard&) = delete;

  const std::string& refusal() const { return refusal_; }

 private:
  static int check(void* data, int action, const char* first, const char* second, const char*, const char*) {
    auto* guard = static_cast<ReadOnlyGuard*>(data);
    switch (action) {
      case SQLITE_ATTACH:
        guard->refusal_ = "ATTACH is not allowed";
        return SQLITE_DENY;
      case SQLITE_DETACH:
        guard->refusal_ = "DETACH is not allowed";
        return SQLITE_DENY;
      case SQLITE_PRAGMA:
        if (second && !describing_pragma(first ? first : "")) {
          guard->refusal_ = "PRAGMA " + std::string(first ? first : "") + " may not be set";
          return SQLITE_DENY;
        }
        return SQLITE_OK;
      default:
        return SQLITE_OK;
    }
  }

  sqlite3* db_;
  std::string refusal_;
};

// The connection answers only reads while it lives.
class QueryOnly {
 public:
  explicit QueryOnly(Connection& connection) : connection_(connection) {
    ok_ = static_cast<bool>(connection_.exec_script("PRAGMA query_only = 1"));
  }
  ~QueryOnly() {
    // A connection that stays query_only must not serve the next command.
    if (!connection_.exec_script("PRAGMA query_only = 0")) connection_.discard();
  }
  QueryOnly(const QueryOnly&) = delete;
  QueryOnly& operator=(const QueryOnly&) = delete;
  bool ok() const { return ok_; }

 private:
  Connection& connection_;
  bool ok_ = false;
};

}  // namespace

Result<std::string> run_read_only_select(Connection& connection, const std::string& query,
                                         const std::vector<SqlValue>& values) {
  sqlite3* db = connection.handle();
  QueryOnly query_only(connection);
  if (!query_only.ok()) return errors::database(db);
  ReadOnlyGuard guard(db);
  // Every statement is prepared and checked before the first one runs. These
  // are not cached: a cached statement may have been prepared without the guard.
  PreparedQuery prepared;
  while (!prepared.complete) {
    const std::size_t before = prepared.statements.size();
    if (auto ok = prepare_next(db, query, prepared, false); !ok) {
      if (!guard.refusal().empty()) return errors::read_only(guard.refusal());
      return Error{ok.error()};
    }
    if (prepared.statements.size() > before && !sqlite3_stmt_readonly(prepared.statements.back().get())) {
      return errors::read_only("statement " + std::to_string(prepared.statements.size()) +
                               " of the query would change it");
    }
  }
  SelectSink sink;
  if (auto ran = run_query(connection, query, prepared, values, sink); !ran) {
    if (!guard.refusal().empty()) return errors::read_only(guard.refusal());
    return Error{ran.error()};
  }
  sink.out.push_back(']');
  return std::move(sink.out);
}

std::string execute_reply(const ExecuteOutcome& outcome) {
  std::string out = "[";
  append_json_unsigned(out, outcome.rows_affected);
  out.push_back(',');
  append_json_integer(out, outcome.last_insert_id);
  out.push_back(']');
  return out;
}

}  // namespace bridge
