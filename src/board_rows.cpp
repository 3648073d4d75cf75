#include "src/board_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

namespace scorinda {

namespace embedded {
// src/sql/board.sql, embedded at build time.
extern const char board_sql[];
extern const std::size_t board_sql_size;
}  // namespace embedded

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

// A lone surrogate escape ("\ud800") reads in the pages as a character of its own, while the JSON
// reader here would refuse the whole text: each becomes U+FFFD, which is what a page draws for it.
// `text` is valid JSON, so every backslash stands in a string.
std::string lone_surrogates_replaced(std::string text) {
  auto unit = [&text](std::size_t at) {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    int value = 0;
    for (std::size_t i = at + 2; i < at + 6; i++) {
      const char c = text[i];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  };
  for (std::size_t i = 0; i < text.size(); i++) {
    if (text[i] != '\\') continue;
    const int first = unit(i);
    if (first < 0) {
      i++;  // another escape, an escaped backslash included
      continue;
    }
    const int second = first >= 0xD800 && first <= 0xDBFF ? unit(i + 6) : -1;
    if (second >= 0xDC00 && second <= 0xDFFF) {
      i += 11;
      continue;
    }
    if (first >= 0xD800 && first <= 0xDFFF) text.replace(i + 2, 4, "fffd");
    i += 5;
  }
  return text;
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

// The game's board rows as the board draws them (place, name, score), ranked by the statement the
// display windows run too, under the game's own rule.
Result<nlohmann::ordered_json> board_rows(sqlite3* db, const std::string& game, std::int64_t limit) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, embedded::board_sql, static_cast<int>(embedded::board_sql_size), &raw, nullptr) != SQLITE_OK)
    return Error{sqlite3_errmsg(db)};
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement(raw, sqlite3_finalize);
  sqlite3_bind_text(raw, sqlite3_bind_parameter_index(raw, ":game_id"), game.data(), static_cast<int>(game.size()),
                    SQLITE_TRANSIENT);
  sqlite3_bind_null(raw, sqlite3_bind_parameter_index(raw, ":rule"));
  sqlite3_bind_int64(raw, sqlite3_bind_parameter_index(raw, ":limit"), limit);
  nlohmann::ordered_json drawn = nlohmann::ordered_json::array();
  int step;
  while ((step = sqlite3_step(raw)) == SQLITE_ROW) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(raw, 8));
    nlohmann::ordered_json row;
    row["place"] = sqlite3_column_int64(raw, 9);
    row["name"] = name ? nlohmann::ordered_json(std::string(name, static_cast<std::size_t>(sqlite3_column_bytes(raw, 8))))
                       : nlohmann::ordered_json(nullptr);
    row["score"] = sqlite3_column_type(raw, 5) == SQLITE_FLOAT ? nlohmann::ordered_json(sqlite3_column_double(raw, 5))
                   : sqlite3_column_type(raw, 5) == SQLITE_INTEGER ? nlohmann::ordered_json(sqlite3_column_int64(raw, 5))
                                                                   : nlohmann::ordered_json(0);
    drawn.push_back(std::move(row));
  }
  if (step != SQLITE_DONE) return Error{sqlite3_errmsg(db)};
  return drawn;
}

}  // namespace

Result<std::string> read_board(sqlite3* db, const std::string& game) {
  // One read transaction, so the game and its board agree.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  auto finish = [db] { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); };
  // SQLite judges whether the data is JSON, as it does for the board's rule: a text the pages cannot
  // read either (a byte-order mark) draws the defaults on every board.
  auto games = board::rows_of(
      db, "SELECT CASE WHEN json_valid(data) THEN data END AS data FROM games WHERE snowflake = ?1 ORDER BY id LIMIT 1",
      {game});
  if (!games) return finish(), Error{games.error()};
  if (games->empty()) return finish(), std::string("null");
  const nlohmann::json& stored = (*games)[0]["data"];
  const nlohmann::json data = stored.is_string()
                                  ? nlohmann::json::parse(lone_surrogates_replaced(stored.get<std::string>()), nullptr, false)
                                  : nlohmann::json();
  nlohmann::ordered_json look = board_look(data);
  auto rows = board_rows(db, game, look["rowCount"].get<std::int64_t>());
  finish();
  if (!rows) return Error{rows.error()};
  look["rows"] = std::move(*rows);
  return look.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace scorinda
