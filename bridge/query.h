#pragma once
// Running a query text (one or more statements) on one connection.
#include <cstdint>
#include <string>
#include <vector>

#include "bridge/connection.h"
#include "bridge/values.h"

namespace bridge {

struct ExecuteOutcome {
  std::uint64_t rows_affected = 0;
  std::int64_t last_insert_id = 0;
};

// Runs every statement to its end, dropping rows; sums SQLite's change count
// of the connection after each statement and keeps its last insert row id.
Result<ExecuteOutcome> run_execute(Connection& connection, const std::string& query,
                                   const std::vector<SqlValue>& values);

// Runs every statement and returns the rows of all of them as JSON text: an
// array of objects, one member per distinct column name in column order.
Result<std::string> run_select(Connection& connection, const std::string& query,
                               const std::vector<SqlValue>& values);

// As run_select, for a caller that may only read: every statement is
// prepared and checked to be read-only before any runs, on a connection
// switched to query_only for the while; ATTACH, DETACH and pragmas that set a
// value are refused. Refusals change nothing.
Result<std::string> run_read_only_select(Connection& connection, const std::string& query,
                                         const std::vector<SqlValue>& values);

// "[rows,id]"
std::string execute_reply(const ExecuteOutcome& outcome);

// Appends the JSON form of column `column` of the current row, by the value's
// own storage class.
void append_column_value(std::string& out, sqlite3_stmt* statement, int column);

}  // namespace bridge
