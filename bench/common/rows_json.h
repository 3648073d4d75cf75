#pragma once
// The floor every select benchmark is judged against: a stepped statement's rows written as the
// bridge writes them ([{"column":value,...},...]) with the bridge's own encoders, appended to `out`.
// Leaves the statement reset.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "bridge/json_text.h"
#include "bridge/query.h"

namespace bench {

inline void append_rows_json(std::string& out, sqlite3_stmt* statement) {
  out.push_back('[');
  std::vector<std::string> keys;
  bool first = true;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    if (keys.empty()) {
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        std::string key;
        bridge::append_json_string(key, sqlite3_column_name(statement, c));
        keys.push_back(key + ":");
      }
    }
    if (!first) out.push_back(',');
    first = false;
    out.push_back('{');
    for (std::size_t c = 0; c < keys.size(); ++c) {
      if (c) out.push_back(',');
      out += keys[c];
      bridge::append_column_value(out, statement, static_cast<int>(c));
    }
    out.push_back('}');
  }
  sqlite3_reset(statement);
  out.push_back(']');
}

}  // namespace bench
