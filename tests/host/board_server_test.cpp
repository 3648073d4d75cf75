#include "src/board_server.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "migrations/schema.h"

namespace scorinda {
namespace {

TEST(BoardPaths, OnlyABoardOrItsEventsWithAWellFormedToken) {
  const std::string token(32, 'a');
  struct Case {
    std::string path;
    bool ok;
    bool events;
  };
  for (const Case& c : std::vector<Case>{
           {"/b/" + token, true, false},
           {"/b/" + token + "/events", true, true},
           {"/b/" + token + "/", false, false},
           {"/b/" + token + "/events/x", false, false},
           {"/b/" + token.substr(1), false, false},
           {"/b/" + token + "a", false, false},
           {"/b/" + std::string(32, 'A'), false, false},
           {"/b/../" + token, false, false},
           {"/b/", false, false},
           {"/", false, false},
           {"/x/" + token, false, false},
       }) {
    auto parsed = parse_board_path(c.path);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.path;
    if (parsed) {
      EXPECT_EQ(parsed->token, token);
      EXPECT_EQ(parsed->events, c.events) << c.path;
    }
  }
}

TEST(BoardTokens, AreFreshHexOf128Bits) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; i++) {
    auto token = new_board_token();
    ASSERT_TRUE(token);
    EXPECT_TRUE(parse_board_path("/b/" + *token)) << *token;
    EXPECT_TRUE(seen.insert(*token).second);
  }
  EXPECT_TRUE(same_token("abc", "abc"));
  EXPECT_FALSE(same_token("abc", "abd"));
  EXPECT_FALSE(same_token("abc", "abcd"));
}

// The rows of one game only: its record and its ranked board, names included, banned players out.
TEST(BoardRows, AreTheGamesRankedBoardOnly) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  for (const auto& migration : app_migrations()) {
    std::string sql = migration.sql;
    for (std::size_t at; (at = sql.find("--> statement-breakpoint")) != std::string::npos;) sql.erase(at, 24);
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  }
  const char* seed =
      "insert into games (snowflake, name, data, roster) values ('g1', 'Pinball', '{\"rank\":\"best\"}', 'r1'), "
      "('g2', 'Other', '{}', null);"
      "insert into rosters (snowflake, name, allow, deny) values ('r1', 'Regulars', '[]', '[\"p3\"]');"
      "insert into players (snowflake, name, data) values ('p1', 'Ève Dubois', '{\"avatar\":\"secret\"}'), "
      "('p2', 'Łukasz Nowak', '{}'), ('p3', 'Tom Müller', '{}');"
      "insert into scores (snowflake, player, game, unit, amount) values ('s1', 'p1', 'g1', 'points', 500), "
      "('s2', 'p1', 'g1', 'points', 100), ('s3', 'p2', 'g1', 'points', 300), ('s4', 'p3', 'g1', 'points', 900), "
      "('s5', 'p2', 'g2', 'points', 7777);";
  ASSERT_EQ(sqlite3_exec(db, seed, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_exec(db, "PRAGMA query_only = 1", nullptr, nullptr, nullptr);
  auto text = read_board_rows(db, "g1");
  ASSERT_TRUE(text) << text.error();
  auto rows = nlohmann::json::parse(*text);
  EXPECT_EQ(rows["games"].size(), 1u);
  EXPECT_EQ(rows["games"][0]["name"], "Pinball");
  EXPECT_EQ(rows["rule"], "best");
  ASSERT_EQ(rows["board"].size(), 2u) << *text;
  EXPECT_EQ(rows["board"][0][8], "Ève Dubois");
  EXPECT_EQ(rows["board"][0][5], 500);
  EXPECT_EQ(rows["board"][1][8], "Łukasz Nowak");
  EXPECT_EQ(text->find("7777"), std::string::npos);
  EXPECT_EQ(text->find("secret"), std::string::npos);
  EXPECT_EQ(text->find("Tom"), std::string::npos);
  auto missing = read_board_rows(db, "nope");
  ASSERT_TRUE(missing);
  EXPECT_EQ(nlohmann::json::parse(*missing)["games"].size(), 0u);
  sqlite3_close(db);
}

}  // namespace
}  // namespace scorinda
