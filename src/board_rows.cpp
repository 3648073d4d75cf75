#include "src/board_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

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

constexpr const char* kDefaultTitle = "High Scores";
constexpr std::int64_t kDefaultRows = 10;
// A board never draws more rows than a list fetch holds.
constexpr std::int64_t kRowLimit = 1000;
constexpr const char* kColorNames[] = {"background", "text",      "primary",  "secondary",
                                       "tertiary",   "tableHeader", "tableRow", "tableAlt"};
constexpr const char* kOptionNames[] = {"ranks", "grouping", "rightAlign", "fitNames", "growText", "markNewest"};

// The board statement of the display windows, for one rule: each player's counting score, players
// who are deleted, banned or off the roster's list left out, highest first, earlier score first on
// a tie; only what a board draws. Its parameters are the game and the row count.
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
  return "select b.position as place, p.name as name, s.amount as score from scores s join (select k.id as id, "
         "row_number() over (order by amount desc, id) as position from (" +
         counting + ") k where " + eligible +
         ") b on s.id = b.id join players p on p.id = (select min(id) from players where snowflake = s.player) "
         "order by b.position limit ?2";
}

// The row count a display asks for: a whole number of at least 0, as a number or as decimal text;
// anything else is the default.
std::int64_t row_count(const nlohmann::json& rows) {
  if (rows.is_number()) {
    const double count = rows.get<double>();
    return count >= 0 && std::floor(count) == count ? static_cast<std::int64_t>(std::min(count, double(kRowLimit)))
                                                     : kDefaultRows;
  }
  if (!rows.is_string()) return kDefaultRows;
  const std::string& text = rows.get_ref<const std::string&>();
  std::size_t start = text.find_first_not_of(" \t\n\r\f\v"), end = text.find_last_not_of(" \t\n\r\f\v");
  if (start == std::string::npos) return kDefaultRows;
  std::int64_t count = 0;
  for (std::size_t i = start; i <= end; i++) {
    if (text[i] < '0' || text[i] > '9') return kDefaultRows;
    count = std::min<std::int64_t>(count * 10 + (text[i] - '0'), kRowLimit);
  }
  return count;
}

// What a board draws of its game's data: title, colours, row count and the look of its rows.
nlohmann::ordered_json board_look(const nlohmann::json& data) {
  const nlohmann::json none = nlohmann::json::object();
  const auto& displays = data.is_object() && data.contains("displays") ? data["displays"] : none;
  const auto& display = displays.is_array() && !displays.empty() && displays[0].is_object() ? displays[0] : none;
  const auto& title = display.contains("title") ? display["title"] : none;
  nlohmann::ordered_json look;
  look["title"] = title.is_string() && !title.get_ref<const std::string&>().empty() ? title : nlohmann::json(kDefaultTitle);
  nlohmann::ordered_json colors = nlohmann::ordered_json::object();
  if (data.is_object() && data.contains("colors") && data["colors"].is_object())
    for (const char* name : kColorNames)
      if (auto it = data["colors"].find(name); it != data["colors"].end() && it->is_string()) colors[name] = *it;
  look["colors"] = colors;
  look["rowCount"] = row_count(display.contains("rows") ? display["rows"] : nlohmann::json());
  const auto& set = display.contains("board") && display["board"].is_object() ? display["board"] : none;
  nlohmann::ordered_json options = nlohmann::ordered_json::object();
  for (const char* name : kOptionNames) options[name] = set.contains(name) && set[name] == true;
  look["options"] = options;
  return look;
}

}  // namespace

Result<std::string> read_board(sqlite3* db, const std::string& game) {
  // One read transaction, so the game and its board agree.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  auto finish = [db] { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); };
  auto games = board::rows_of(db, "SELECT data FROM games WHERE snowflake = ?1 ORDER BY id LIMIT 1", {game});
  if (!games) return finish(), Error{games.error()};
  if (games->empty()) return finish(), std::string("null");
  const nlohmann::json& stored = (*games)[0]["data"];
  const nlohmann::json data = stored.is_string() ? nlohmann::json::parse(stored.get<std::string>(), nullptr, false)
                                                 : nlohmann::json();
  const bool best = data.is_object() && data.value("rank", nlohmann::json()) == "best";
  nlohmann::ordered_json look = board_look(data);
  static const std::string by_best = board_statement(true), by_latest = board_statement(false);
  auto rows = board::rows_of(db, (best ? by_best : by_latest).c_str(),
                             {game, std::to_string(look["rowCount"].get<std::int64_t>())});
  finish();
  if (!rows) return Error{rows.error()};
  nlohmann::ordered_json drawn = nlohmann::ordered_json::array();
  for (auto& row : *rows) {
    const auto& score = row["score"];
    drawn.push_back({{"place", row["place"]},
                     {"name", row["name"]},
                     {"score", score.is_number() ? score : nlohmann::json(0)}});
  }
  look["rows"] = std::move(drawn);
  return look.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace scorinda
