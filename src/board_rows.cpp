#include "src/board_rows.h"

#include <sqlite3.h>

namespace scorinda {

namespace board {

Db::~Db() { sqlite3_close_v2(handle); }

Result<std::unique_ptr<Db>> open_db(const std::string& file, bool query_only) {
  auto db = std::make_unique<Db>();
  int flags = (query_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db->handle, flags, nullptr) != SQLITE_OK)
    return Error{"cannot open the database for the board server: " +
                 std::string(db->handle ? sqlite3_errmsg(db->handle) : "out of memory")};
  sqlite3_busy_timeout(db->handle, 1000);
  if (query_only) sqlite3_exec(db->handle, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
  return db;
}

Result<nlohmann::json> rows_of(sqlite3* db, const char* sql, std::initializer_list<std::string> params) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return Error{sqlite3_errmsg(db)};
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  int index = 1;
  for (const std::string& param : params)
    sqlite3_bind_text(raw, index++, param.data(), static_cast<int>(param.size()), SQLITE_TRANSIENT);
  nlohmann::json rows = nlohmann::json::array();
  int step;
  while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
    nlohmann::json row = nlohmann::json::object();
    for (int c = 0; c < sqlite3_column_count(raw); c++) {
      const char* name = sqlite3_column_name(raw, c);
      switch (sqlite3_column_type(raw, c)) {
        case SQLITE_INTEGER: row[name] = sqlite3_column_int64(raw, c); break;
        case SQLITE_FLOAT: row[name] = sqlite3_column_double(raw, c); break;
        case SQLITE_NULL: row[name] = nullptr; break;
        default: {
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
          row[name] = std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(raw, c)));
        }
      }
    }
    rows.push_back(std::move(row));
  }
  if (step != SQLITE_DONE) return Error{sqlite3_errmsg(db)};
  return rows;
}

Status exec(sqlite3* db, const char* sql, std::initializer_list<std::string> params) {
  auto done = rows_of(db, sql, params);
  if (!done) return Error{done.error()};
  return success();
}

}  // namespace board

namespace {

// The board statement of the display windows, for one rule: each player's counting score, players
// who are deleted, banned or off the roster's list left out, highest first, earlier score first on
// a tie. Its only parameter is the game.
std::string board_statement(bool best) {
  const std::string counting =
      best ? "select id, player, amount from (select id, player, amount, row_number() over (partition by player "
             "order by amount desc, id) as n from scores where game = ?1) where n = 1"
           : "select max(id) as id, player, amount from scores where game = ?1 group by player";
  auto list = [](const char* column) {
    return std::string("select value from json_each((select case when json_valid(l) then (case when json_type(l) = "
                       "'array' then l end) end from (select (select ") +
           column +
           " from rosters where snowflake = (select roster from games where snowflake = ?1 order by id limit 1) "
           "order by id limit 1) as l))) where type = 'text'";
  };
  const std::string eligible = "exists (select 1 from players where snowflake = k.player) and k.player not in (" +
                               list("deny") + ") and (not exists (" + list("allow") + ") or k.player in (" +
                               list("allow") + "))";
  return "select s.id, s.snowflake, s.player, s.game, s.unit, s.amount, s.created_at, s.updated_at, p.name, "
         "b.position from scores s join (select k.id as id, row_number() over (order by amount desc, id) as position "
         "from (" +
         counting + ") k where " + eligible +
         ") b on s.id = b.id join players p on p.id = (select min(id) from players where snowflake = s.player) "
         "order by b.position limit 1000";
}

}  // namespace

Result<std::string> read_board_rows(sqlite3* db, const std::string& game) {
  // One read transaction, so the game and its board agree.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  auto finish = [db] { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); };
  auto games = board::rows_of(db, "SELECT id, snowflake, name, data, roster FROM games WHERE snowflake = ?1 ORDER BY id LIMIT 1", {game});
  if (!games) return finish(), Error{games.error()};
  bool best = false;
  if (!games->empty() && (*games)[0]["data"].is_string()) {
    auto data = nlohmann::json::parse((*games)[0]["data"].get<std::string>(), nullptr, false);
    best = data.is_object() && data.value("rank", nlohmann::json()) == "best";
  }
  static const std::string by_best = board_statement(true), by_latest = board_statement(false);
  auto rows = board::rows_of(db, (best ? by_best : by_latest).c_str(), {game});
  finish();
  if (!rows) return Error{rows.error()};
  // Positional, in the statement's column order, as the pages read a board.
  nlohmann::json board = nlohmann::json::array();
  for (auto& row : *rows) {
    nlohmann::json values = nlohmann::json::array();
    for (const char* column : {"id", "snowflake", "player", "game", "unit", "amount", "created_at", "updated_at", "name", "position"})
      values.push_back(row[column]);
    board.push_back(std::move(values));
  }
  return nlohmann::json{{"games", *games}, {"rule", best ? "best" : "latest"}, {"board", board}}.dump(
      -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace scorinda
