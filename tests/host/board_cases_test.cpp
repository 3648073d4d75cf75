// The table of boards the page tests draw too (tests/board_cases.json), here as the network board
// draws them: read_board on the same data, through the same board statement.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "migrations/schema.h"
#include "src/board_rows.h"

namespace scorinda {
namespace {

// Parses the shared case table at the path the build passes as SCORINDA_BOARD_CASES; a missing
// file leaves the text empty, and parsing empty text throws.
nlohmann::json board_cases() {
  std::ifstream file(SCORINDA_BOARD_CASES);
  std::stringstream text;
  text << file.rdbuf();
  return nlohmann::json::parse(text.str());
}

// Runs one statement with its values bound in order (text, number or null).
void run(sqlite3* db, const std::string& sql, const nlohmann::json& values = nlohmann::json::array()) {
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db) << sql;
  // SQLite numbers placeholders from one; values that are neither text nor number are not bound
  // but still advance the index, so that parameter stays NULL.
  int index = 1;
  for (const auto& value : values) {
    if (value.is_string())
      sqlite3_bind_text(statement, index, value.get_ref<const std::string&>().c_str(), -1, SQLITE_TRANSIENT);
    else if (value.is_number())
      sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
    index++;
  }
  // Only statements that finish in one step pass; a query that returns a row fails the
  // expectation.
  EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db) << sql;
  sqlite3_finalize(statement);
}

TEST(BoardStatement, DrawsEveryBoardOfTheSharedCases) {
  const nlohmann::json table = board_cases();
  ASSERT_FALSE(table["cases"].empty());
  for (const auto& c : table["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    for (const auto& migration : app_migrations()) {
      std::string sql = migration.sql;
      // The migration marker is removed so sqlite3_exec runs each migration as one batch; 24 is
      // the marker's length.
      for (std::size_t at; (at = sql.find("--> statement-breakpoint")) != std::string::npos;) sql.erase(at, 24);
      ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    }
    for (const auto& player : table["players"])
      run(db, "insert into players (snowflake, name) values (?, ?)", player);
    const nlohmann::json roster = c.value("roster", nlohmann::json());
    // An object roster is stored as r and linked to the game; without one the game's roster column
    // is NULL.
    if (roster.is_object())
      run(db, "insert into rosters (snowflake, name, allow, deny) values ('r', 'Regulars', ?, ?)",
          {roster["allow"], roster["deny"]});
    run(db, "insert into games (snowflake, name, data, roster) values ('g', 'Pinball', ?, ?)",
        {c["data"], roster.is_null() ? nlohmann::json() : nlohmann::json("r")});
    int index = 0;
    // Each score is a pair of player and amount, stored under the keys s0, s1 and so on in order.
    for (const auto& score : table["scores"])
      run(db, "insert into scores (snowflake, player, game, unit, amount) values (?, ?, 'g', 'points', ?)",
          {"s" + std::to_string(index++), score[0], score[1]});
    // A case's extra statements run after the shared seed, to change the data before drawing.
    for (const auto& statement : c.value("sql", nlohmann::json::array())) run(db, statement.get<std::string>());

    // The connection turns query-only before drawing, so any write attempted by read_board would
    // fail.
    sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
    auto text = read_board(db, "g");
    ASSERT_TRUE(text) << text.error();
    const auto board = nlohmann::json::parse(*text);
    std::vector<std::string> rows;
    for (const auto& row : board["rows"])
      rows.push_back(std::to_string(row["place"].get<int>()) + ". " + row["name"].get<std::string>() + " " +
                     std::to_string(row["score"].get<std::int64_t>()));
    EXPECT_EQ(rows, c["rows"].get<std::vector<std::string>>());
    if (c.contains("title")) EXPECT_EQ(board["title"], c["title"]);
    sqlite3_close(db);
  }
}

}  // namespace
}  // namespace scorinda
